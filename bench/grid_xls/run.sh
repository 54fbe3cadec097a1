#!/usr/bin/env bash
# The grid's Excel exchange benchmark: builds kxgrid_bench and libKxXlsRW.so side by side
# (Release, build-bench/bin/), installs gnumeric, python3-xlrd and python3-xlwt when missing, makes
# one workbook with xlwt (bench/xls/bench_xlwt.py, the cells of bench/xls/bench_cells.h: 65535 rows
# x 20 columns, even columns integers and amounts, odd columns Chinese texts of 4-12 characters),
# and times, median of 3 runs of `/usr/bin/time -f '%e %M'` (wall seconds, peak RSS):
#   import: kxgrid_bench import (LoadSheets) vs ssconvert to gnumeric XML vs xlrd with
#           formatting_info=True, each the whole process;
#   export: kxgrid_bench export (a grid sheet of the same cells, the number format on the even
#           columns, through SaveSheets) vs xlwt writing them from prepared lists; both time their
#           writing alone (the figure each prints), the cells are made before.
# Prints the table with the goals; exits 1 when one is missed. CI never runs it.
#   bash bench/grid_xls/run.sh [WORKDIR]     (default: a temporary folder, removed at the end)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../common.sh
source "$root/bench/common.sh"
kx_workdir kxgrid-bench "${1:-}"

need=()
command -v ssconvert >/dev/null || need+=(gnumeric)
/usr/bin/python3 -c 'import xlrd' 2>/dev/null || need+=(python3-xlrd)
/usr/bin/python3 -c 'import xlwt' 2>/dev/null || need+=(python3-xlwt)
kx_install "${need[@]}"

cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --parallel "${KX_JOBS:-3}" --target kxgrid_bench KxXlsRW >/dev/null
bench="$root/build-bench/bin/kxgrid_bench"
xlwt=(/usr/bin/python3 "$root/bench/xls/bench_xlwt.py" write)
xlrd=(/usr/bin/python3 "$root/bench/xls/bench_xlrd.py" read-styled)

big=$work/big.xls
"${xlwt[@]}" "$big" 65535 >/dev/null

i_ours=$(kx_measure "" "$bench" import "$big")
i_ss=$(kx_measure "" ssconvert -T Gnumeric_XmlIO:sax:0 "$big" "$work/out.gnumeric" 2>/dev/null)
i_xlrd=$(kx_measure "" "${xlrd[@]}" "$big")
e_ours=$(kx_measure save "$bench" export "$work/ours.xls")
e_xlwt=$(kx_measure write "${xlwt[@]}" "$work/xlwt.xls" 65535)

# Cross check: what our import of xlwt's file holds is what our export wrote (same cells).
"$bench" import "$big" | head -1 >"$work/c_big.txt"
"$bench" import "$work/ours.xls" | head -1 >"$work/c_ours.txt"
cross=agree
cmp -s "$work/c_big.txt" "$work/c_ours.txt" || cross="DIFFER ($(cat "$work/c_big.txt") / $(cat "$work/c_ours.txt"))"

awk -v i_ours="$i_ours" -v i_ss="$i_ss" -v i_xlrd="$i_xlrd" -v e_ours="$e_ours" -v e_xlwt="$e_xlwt" \
    -v size="$(stat -c %s "$big")" -v cross="$cross" '
function t(s) { split(s, a, " "); return a[1] }
function m(s) { split(s, a, " "); return a[2] / 1024 }
function verdict(ok) { return ok ? "met" : "MISSED" }
BEGIN {
  printf "%-52s %9s %10s\n", "65535 x 20 cells (xlwt file " sprintf("%.1f MiB", size / 1048576) ")", "seconds", "peak MiB"
  printf "%-52s %9.2f %10.1f\n", "import: kxgrid_bench import (LoadSheets)", t(i_ours), m(i_ours)
  printf "%-52s %9.2f %10.1f\n", "import: ssconvert -T Gnumeric_XmlIO:sax:0", t(i_ss), m(i_ss)
  printf "%-52s %9.2f %10.1f\n", "import: xlrd open_workbook(formatting_info=True)", t(i_xlrd), m(i_xlrd)
  printf "%-52s %9.2f %10.1f\n", "export: kxgrid_bench export, SaveSheets alone", t(e_ours), m(e_ours)
  printf "%-52s %9.2f %10.1f\n", "export: xlwt from prepared lists, writing alone", t(e_xlwt), m(e_xlwt)
  rs = t(i_ss) / t(i_ours); rx = t(i_xlrd) / t(i_ours); mem = m(i_ours) / m(i_ss); rw = t(e_xlwt) / t(e_ours)
  printf "import vs ssconvert: %6.1fx (goal >= 2x)     %s\n", rs, verdict(rs >= 2)
  printf "import vs xlrd:      %6.1fx (goal >= 1x)     %s\n", rx, verdict(rx >= 1)
  printf "import peak RSS:     %6.2f of ssconvert (goal <= 0.6)  %s\n", mem, verdict(mem <= 0.6)
  printf "export vs xlwt:      %6.1fx (goal >= 10x)    %s\n", rw, verdict(rw >= 10)
  printf "cross check (our import of xlwt'"'"'s file and of our export): %s\n", cross
  exit (rs >= 2 && rx >= 1 && mem <= 0.6 && rw >= 10 && cross == "agree") ? 0 : 1
}'
