#!/usr/bin/env bash
# The control's dispatch benchmark: builds kxgrid_dispatch, libKXGrid.so and kxregsvr (Release,
# build-bench/), registers the module into a temporary registry file, reads a 65536 x 20 sheet of
# short texts cell by cell through GetCell + Text by dispatch and straight from the model (medians
# of 3 repetitions), and prints the table with the goals: dispatch <= 5 x direct and under 1 s for
# the sheet. Exits 1 when a goal is missed.
#   bash bench/kxgrid/run.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kxgrid-dispatch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --parallel "${KX_JOBS:-3}" --target kxgrid_dispatch KXGrid kxregsvr >/dev/null
bin=$root/build-bench/bin
export KXCOM_REGISTRY=$work/registry
"$bin/kxregsvr" "$bin/libKXGrid.so" >/dev/null
QT_QPA_PLATFORM=offscreen "$bin/kxgrid_dispatch" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$work/out.json"
/usr/bin/python3 - "$work/out.json" <<'PY'
import json, sys
runs = {b["run_name"].split("/")[0]: b["real_time"] / 1000.0 for b in json.load(open(sys.argv[1]))["benchmarks"]
        if b.get("aggregate_name") == "median"}
direct, dispatch = runs["BM_DirectRead"], runs["BM_DispatchRead"]
ratio = dispatch / direct
met = lambda ok: "met" if ok else "MISSED"
print(f"{'65536 x 20 texts read':<44} {'seconds':>9}")
print(f"{'direct: GetCellText + code page 936 decode':<44} {direct:9.3f}")
print(f"{'dispatch: GetCell + Text through libKXGrid.so':<44} {dispatch:9.3f}")
print(f"dispatch vs direct: {ratio:5.2f}x (goal <= 5x)  {met(ratio <= 5)}")
print(f"dispatch for the sheet: {dispatch:5.3f} s (goal < 1 s)  {met(dispatch < 1)}")
sys.exit(0 if ratio <= 5 and dispatch < 1 else 1)
PY
