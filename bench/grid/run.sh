#!/usr/bin/env bash
# The sheet model's benchmark: builds sheet_memory (Release, build-bench/) and runs it. It
# prints memory growths (VmHWM) of a full 256 x 65536 sheet against a naive cell layout and
# the time per one-cell setter call, medians of 3 runs, with the goals; exit 1 when one is missed.
#   bash bench/grid/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --parallel "${KX_JOBS:-3}" --target sheet_memory >/dev/null
"$root/build-bench/bin/sheet_memory"
