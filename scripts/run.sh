#!/usr/bin/env bash
# Builds and starts Brivane. Until the window is part of the build, this runs the self-test in a
# fresh scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
scratch=$(mktemp -d)
exec ./build/brivane --selftest "$scratch" "$@"
