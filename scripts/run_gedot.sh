#!/usr/bin/env bash
# Runs the dot-product test program on K processes (default 1): installs what is missing,
# builds the program, and runs `mpiexec -n K kvl_gedot_test` in the folder run/ of the
# repository, where the program writes kvl_gedot_test.log and vectors/. Several processes
# append to an existing log, so for K > 1 an empty log is made there first. Returns the
# program's exit status.
# Usage: scripts/run_gedot.sh [K]
# KVL_JOBS sets the number of parallel build jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
np=${1:-1}
if ! [[ $np =~ ^[1-9][0-9]*$ ]]; then
  echo "run_gedot.sh: the process count must be a positive number, not '$np'" >&2
  exit 2
fi
jobs=${KVL_JOBS:-$(nproc)}
build=$root/build
run=$root/run

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$jobs" --target kvl_gedot_test >/dev/null

mkdir -p "$run"
cd "$run"
if [ "$np" -gt 1 ]; then
  : > kvl_gedot_test.log
fi
# The processes are single-threaded: the program pins OpenBLAS to one thread, and this keeps
# it from starting a thread pool at load time as well.
export OPENBLAS_NUM_THREADS=${OPENBLAS_NUM_THREADS:-1}
status=0
mpiexec -n "$np" "$build/driver/kvl_gedot_test" || status=$?
exit "$status"
