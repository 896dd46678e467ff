#!/usr/bin/env bash
# Builds and runs every test: unit tests and the self-test run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
ctest --output-on-failure -j"$(nproc)"
