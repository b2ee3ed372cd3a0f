#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
# KVL_JOBS sets the number of parallel jobs of the build and of CTest (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
jobs=${KVL_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "test.sh: KVL_JOBS must be a positive number, not '$jobs'" >&2
  exit 2
fi
# A compiler on the largest typed test files takes up to 2.5 GB: no more of them than memory holds.
build_jobs=$jobs
avail_kb=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || true)
if [[ $avail_kb =~ ^[0-9]+$ ]]; then
  by_memory=$((avail_kb / 2500000))
  ((by_memory < 1)) && by_memory=1
  ((by_memory < build_jobs)) && build_jobs=$by_memory
fi
bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" --parallel "$build_jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300
