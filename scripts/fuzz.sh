#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into ./build-fuzz and runs each one for the given number
# of seconds (default 5), as CTest does there. New inputs collect in build-fuzz/fuzz/corpus/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}
bash scripts/setup.sh  # clang and its fuzzer runtime among the rest
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DBRIVANE_FUZZ=ON -DBRIVANE_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build build-fuzz -j"$(nproc)"
cd build-fuzz
ctest --output-on-failure -j"$(nproc)"
