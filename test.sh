#!/usr/bin/env bash
# Builds the program and every test, then runs them all with ctest.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install_deps.sh

# Tests need line tables for their stack traces but not the full debug information, and a
# library at -O1 runs them fast enough: less than half the compile time of -O2 -g. The tests'
# own units compile at -O0 (CMakeLists.txt).
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
cmake --build build/test -j "$(nproc)"

export TZ=Etc/UTC QT_QPA_PLATFORM=offscreen
source tools/null_sink.sh
start_null_sink
trap stop_null_sink EXIT
cd build/test
ctest --output-on-failure -j "$(nproc)" --timeout 600
