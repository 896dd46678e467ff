#!/usr/bin/env bash
# Builds and runs every test: unit tests, the self-test run, and the live SSH tests against a
# throw-away sshd on 127.0.0.1 (scripts/test-sshd.sh); meanwhile the fuzz targets (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# Beside the tests, the fuzz targets build with Debian's clang and run 20 s each, so that nothing
# breaks them unnoticed. In a process group of their own, ended with this script if it is stopped.
setsid bash scripts/fuzz.sh 20 >build/fuzz.log 2>&1 &
fuzz=$!
trap 'kill -- -"$fuzz" 2>/dev/null; exit 130' INT TERM
cd build
status=0
bash ../scripts/test-sshd.sh bash ../scripts/test-remote-servers.sh ctest --output-on-failure -j"$(nproc)" || status=$?
if wait "$fuzz"; then
  echo "Fuzz targets: built with clang, each ran 20 s without a finding (build/fuzz.log)."
else
  echo "Fuzz targets FAILED; the end of build/fuzz.log:"
  tail -n 60 fuzz.log
  status=1
fi
exit "$status"
