#!/usr/bin/env bash
# Builds the program in Release and starts it with its default settings.
set -euo pipefail
cd "$(dirname "$0")"
source tools/install_deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"
exec build/release/dazaro "$@"
