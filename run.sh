#!/usr/bin/env bash
# Builds the program in Release and starts it with its default settings.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install_deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
# Only the program and what it needs beside it: the tests and benchmarks are test.sh's.
cmake --build build/release -j "$(nproc)" --target dazaro copy_assets
exec build/release/dazaro "$@"
