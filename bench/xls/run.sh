#!/usr/bin/env bash
# The exchange library's benchmark: builds kxxls_bench (Release, build-bench/), installs gnumeric,
# python3-xlrd, python3-xlwt and SheetJS (xlsx 0.18.5 from js/package-lock.json) when missing, then
# times one workbook of 65536 rows x 20 columns written and read by each, median of 3 runs of
# `/usr/bin/time -f '%e %M'` (wall seconds, peak RSS), and prints the table with the goals. Against
# xlwt both sides time their writing alone (the figure each prints): the cells are made before.
#   bash bench/xls/run.sh [WORKDIR]     (default: a temporary folder, removed at the end)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../common.sh
source "$root/bench/common.sh"
kx_workdir kxxls-bench "${1:-}"

need=()
command -v ssconvert >/dev/null || need+=(gnumeric)
/usr/bin/python3 -c 'import xlrd' 2>/dev/null || need+=(python3-xlrd)
/usr/bin/python3 -c 'import xlwt' 2>/dev/null || need+=(python3-xlwt)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
kx_install "${need[@]}"
installed=$(node -p 'require(process.argv[1]).version' "$here/js/node_modules/xlsx/package.json" 2>/dev/null || true)
[[ "$installed" == "0.18.5" ]] || (cd "$here/js" && npm ci --no-audit --no-fund --loglevel=error)

cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --parallel "${KX_JOBS:-3}" --target kxxls_bench KxXlsRW >/dev/null
bench="$root/build-bench/bin/kxxls_bench"
node=(node --max-old-space-size=4096 "$here/js/bench_sheetjs.js")
xlrd=(/usr/bin/python3 "$here/bench_xlrd.py")
xlwt=(/usr/bin/python3 "$here/bench_xlwt.py" write)

ours=$work/kxxls.xls
sheetjs=$work/sheetjs.xls
"$bench" write-empty "$work/empty.xls" >/dev/null

w_ours=$(kx_measure "" "$bench" write "$ours")
w_lib=$(kx_measure write "$bench" write "$ours")
w_xlwt=$(kx_measure write "${xlwt[@]}" "$work/xlwt.xls")
w_js=$(kx_measure "" "${node[@]}" write "$sheetjs")
r_ours=$(kx_measure "" "$bench" read "$ours")
r_empty=$(kx_measure "" "$bench" read "$work/empty.xls")
r_xlrd=$(kx_measure "" "${xlrd[@]}" read "$ours")
r_js=$(kx_measure "" "${node[@]}" read "$ours")
c_csv=$(kx_measure "" ssconvert -T Gnumeric_stf:stf_csv "$ours" "$work/ss.csv" 2>/dev/null)
c_xls=$(kx_measure "" ssconvert -T Gnumeric_Excel:excel_biff8 "$work/ss.csv" "$work/ss.xls" 2>/dev/null)

# Cross checks: our reader on SheetJS's file and xlrd on ours give the same sample of cells as
# our reader on ours.
"$bench" sample "$ours" >"$work/s_ours.txt"
"$bench" sample "$sheetjs" >"$work/s_js.txt"
"${xlrd[@]}" sample "$ours" >"$work/s_xlrd.txt"
cross=agree
cmp -s "$work/s_ours.txt" "$work/s_js.txt" || cross="DIFFER (ours on SheetJS's file)"
cmp -s "$work/s_ours.txt" "$work/s_xlrd.txt" || cross="DIFFER (xlrd on ours)"
[[ $(wc -l <"$work/s_ours.txt") -gt 1000 ]] || cross="too few cells sampled"

size_ours=$(stat -c %s "$ours")
size_js=$(stat -c %s "$sheetjs")
celldata=$("$bench" celldata)

awk -v w_ours="$w_ours" -v w_lib="$w_lib" -v w_xlwt="$w_xlwt" -v w_js="$w_js" -v r_ours="$r_ours" -v r_empty="$r_empty" \
    -v r_xlrd="$r_xlrd" -v r_js="$r_js" -v c_csv="$c_csv" -v c_xls="$c_xls" \
    -v size_ours="$size_ours" -v size_js="$size_js" -v celldata="$celldata" -v cross="$cross" '
function t(s) { split(s, a, " "); return a[1] }
function m(s) { split(s, a, " "); return a[2] / 1024 }
function verdict(ok) { return ok ? "met" : "MISSED" }
BEGIN {
  printf "%-44s %9s %10s\n", "65536 x 20 cells", "seconds", "peak MiB"
  printf "%-44s %9.2f %10.1f\n", "write: kxxls_bench write (dlopen)", t(w_ours), m(w_ours)
  printf "%-44s %9.2f %10.1f\n", "write: kxxls_bench, the library alone", t(w_lib), m(w_lib)
  printf "%-44s %9.2f %10.1f\n", "write: xlwt from prepared lists, writing", t(w_xlwt), m(w_xlwt)
  printf "%-44s %9.2f %10.1f\n", "write: SheetJS aoa_to_sheet + writeFile", t(w_js), m(w_js)
  printf "%-44s %9.2f %10.1f\n", "read:  kxxls_bench read (Open + GetCellValue)", t(r_ours), m(r_ours)
  printf "%-44s %9.2f %10.1f\n", "read:  kxxls_bench read, empty one-sheet file", t(r_empty), m(r_empty)
  printf "%-44s %9.2f %10.1f\n", "read:  xlrd open_workbook + cell_value", t(r_xlrd), m(r_xlrd)
  printf "%-44s %9.2f %10.1f\n", "read:  SheetJS readFile + every w", t(r_js), m(r_js)
  printf "%-44s %9.2f %10.1f\n", "ssconvert .xls -> .csv (reported only)", t(c_csv), m(c_csv)
  printf "%-44s %9.2f %10.1f\n", "ssconvert .csv -> .xls (reported only)", t(c_xls), m(c_xls)
  printf "file sizes: ours %.1f MiB, SheetJS %.1f MiB; cell data %.1f MiB\n", size_ours / 1048576, size_js / 1048576, celldata / 1048576
  rx = t(r_xlrd) / t(r_ours); rj = t(r_js) / t(r_ours); wj = t(w_js) / t(w_ours); wx = t(w_xlwt) / t(w_lib)
  rss = m(r_ours) - m(r_empty); limit = (3 * size_ours + celldata) / 1048576
  printf "read vs xlrd:    %6.1fx (goal >= 15x)  %s\n", rx, verdict(rx >= 15)
  printf "read vs SheetJS: %6.1fx (goal >= 3x)   %s\n", rj, verdict(rj >= 3)
  printf "write vs SheetJS:%6.1fx (goal >= 3x)   %s\n", wj, verdict(wj >= 3)
  printf "write vs xlwt:   %6.1fx (goal >= 20x)  %s\n", wx, verdict(wx >= 20)
  printf "read RSS over the empty file: %.1f MiB (goal < 3 x file + cell data = %.1f MiB)  %s\n", rss, limit, verdict(rss < limit)
  printf "cross checks (a sample of every 997th cell): %s\n", cross
  exit (rx >= 15 && rj >= 3 && wj >= 3 && wx >= 20 && rss < limit && cross == "agree") ? 0 : 1
}'
