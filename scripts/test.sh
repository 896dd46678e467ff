#!/usr/bin/env bash
# Builds and runs every test: unit tests, the self-test run, and the live SSH tests against a
# throw-away sshd on 127.0.0.1 (scripts/test-sshd.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
bash ../scripts/test-sshd.sh bash ../scripts/test-remote-servers.sh ctest --output-on-failure -j"$(nproc)"
