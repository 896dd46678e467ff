#!/usr/bin/env bash
# Builds and starts Brivane. Arguments are passed on: workspace files to open, or a command-line
# mode such as --selftest <scratch folder>.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/brivane "$@"
