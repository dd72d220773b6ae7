#!/usr/bin/env bash
# What a clean build of everything test.sh builds costs: configured as test.sh does, in a fresh
# folder, with ccache off, so that nothing from an earlier build is reused. Other builds on the
# machine stretch the wall time but hardly the CPU time, so the CPU time (user + system of every
# compiler and linker) is what it reports, with the load average before and after.
# Usage: tools/bench_build.sh [-j N] [build folder]   (default: -j 8, a new temporary folder)
# The folder is kept; ninja's log in it gives each step's time.
set -euo pipefail
source="$(cd "$(dirname "$0")/.." && pwd)"
jobs=8
if [ "${1:-}" = "-j" ]; then jobs=$2; shift 2; fi
build=${1:-$(mktemp -d /tmp/dazaro-bench-build.XXXXXX)}
rm -rf "$build"
mkdir -p "$build"
export CCACHE_DISABLE=1

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
# `time -p` of a child shell gives the CPU time of everything it waited for.
times_file="$build/bench_build_times"
start=$(date +%s)
( TIMEFORMAT='%U %S'; time cmake --build "$build" -j "$jobs" >"$build/bench_build.log" ) 2>"$times_file"
end=$(date +%s)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

read -r user sys <"$times_file"
awk -v u="$user" -v s="$sys" -v w=$((end - start)) -v j="$jobs" -v b="$build" \
    -v lb="$load_before" -v la="$load_after" 'BEGIN {
  printf "clean build, -j %d, ccache off, in %s\n", j, b
  printf "CPU time: %.1f min (user %.1f min, system %.1f min)\n", (u + s) / 60, u / 60, s / 60
  printf "wall time: %.1f min\n", w / 60
  printf "load average before: %s, after: %s (1, 5, 15 min)\n", lb, la
}'
