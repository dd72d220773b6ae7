#!/usr/bin/env bash
# Runs the whole test command with busy loops beside it, as on a machine that is busy with other
# work: no test may depend on the machine's speed, so every test must still pass.
# Usage: tools/loaded_suite.sh [loops]   (default: 8, one busy loop a process)
set -euo pipefail
cd "$(dirname "$0")/.."
loops=${1:-8}
pids=()
stop_loops() { kill "${pids[@]}" 2>/dev/null || true; }
trap stop_loops EXIT
for _ in $(seq "$loops"); do
  bash -c 'while :; do :; done' &
  pids+=($!)
done
echo "load average with $loops busy loops: $(cut -d' ' -f1-3 /proc/loadavg)"
./test.sh
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
