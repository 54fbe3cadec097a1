#!/usr/bin/env bash
# The exchange library's benchmark: builds kxxls_bench (Release, build-bench/), installs gnumeric,
# python3-xlrd, python3-xlwt and SheetJS (xlsx 0.18.5 from js/package-lock.json) when missing, then
# compares our library with each peer on workbooks of 20 columns, the two sides run in turn
# (A B A B ..., one warm-up of each first), and prints the median of each side and the median of
# the ratios pair by pair, with the goals:
#   - read, whole processes: kxxls_bench read against xlrd and SheetJS reading the file we wrote;
#   - write, each side's own timer around building and saving (the figure each prints; the cells
#     are made before it starts), the whole process beside it: against xlwt (and SheetJS, whose
#     process makes its cells too, whole processes);
#   - the write cost per cell at 65536 rows against 8192 rows (the library's timer);
# each on two cell sets of bench_cells.h: "bench" (numbers and texts of 4-12 Chinese characters)
# and "mixed" (texts of 1-120 characters, repeated and not, numbers of up to 6 decimals, dates).
# It checks that the files written are byte for byte those the library wrote before these
# figures were taken, and that xlrd and our reader (on SheetJS's file too) agree on a sample.
#   bash bench/xls/run.sh [WORKDIR]     (default: a temporary folder, removed at the end)
# KX_RUNS (default 7) sets the number of pairs against xlrd and xlwt and for the per-cell cost;
# SheetJS and ssconvert take 3. Our side and the single-threaded Python peers run on one processor,
# the least busy over a second before (KX_PIN=N chooses it, KX_PIN=none runs them anywhere): on a
# shared machine our runs of a tenth of a second otherwise spread over twice their time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../common.sh
source "$root/bench/common.sh"
kx_workdir kxxls-bench "${1:-}"
runs=${KX_RUNS:-7}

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
bench_bin="$root/build-bench/bin/kxxls_bench"
node=(node --max-old-space-size=4096 "$here/js/bench_sheetjs.js")
xlrd=(/usr/bin/python3 "$here/bench_xlrd.py")
xlwt=(/usr/bin/python3 "$here/bench_xlwt.py")

# The processor with the least busy time over one second, from /proc/stat.
quietest_cpu() {
  local a b
  a=$(grep '^cpu[0-9]' /proc/stat)
  sleep 1
  b=$(grep '^cpu[0-9]' /proc/stat)
  paste <(echo "$a") <(echo "$b") | awk '{
    n = (NF - 2) / 2; busy = 0
    for (i = 2; i <= 1 + n; i++) if (i != 5 && i != 6) busy += $(i + n + 1) - $i
    if (best == "" || busy < least) { least = busy; best = substr($1, 4) }
  } END { print best }'
}
pin=${KX_PIN:-$(quietest_cpu)}
on_cpu=()
[[ "$pin" == none ]] || on_cpu=(taskset -c "$pin")
bench=("${on_cpu[@]}" "$bench_bin")
xlrd=("${on_cpu[@]}" "${xlrd[@]}")
xlwt=("${on_cpu[@]}" "${xlwt[@]}")

# timed COMMAND...: runs it once; prints "wall-seconds peak-KB own-seconds", the wall time from
# the shell's clock (microseconds), the peak from /usr/bin/time, and the time the command prints
# itself on a line "write SECONDS" (the wall time when it prints none). The files written before
# are flushed first, so that one side's write-back does not fall into the other's time.
timed() {
  local start end wall kb own
  sync
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >"$work/out.txt" 2>"$work/err.txt"
  end=$EPOCHREALTIME
  wall=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f", b - a }')
  kb=$(tail -n 1 "$work/time.txt")
  own=$(awk '$1 == "write" { print $2 }' "$work/out.txt")
  echo "$wall $kb ${own:-$wall}"
}

# pair NAME RUNS A B: the commands in the arrays named A and B in turn, RUNS pairs after one
# warm-up of each; one line a pair in $work/NAME.pairs: A's "wall KB own", then B's.
pair() {
  local -n a_cmd=$3 b_cmd=$4
  local i
  timed "${a_cmd[@]}" >/dev/null
  timed "${b_cmd[@]}" >/dev/null
  : >"$work/$1.pairs"
  for ((i = 0; i < $2; i++)); do
    echo "$(timed "${a_cmd[@]}") $(timed "${b_cmd[@]}")" >>"$work/$1.pairs"
  done
}

# summary NAME FIELD-A FIELD-B SCALE-A SCALE-B: "median-A median-B median-ratio min max" of the
# pairs, the ratio B/A (times faster A is); fields 1 wall, 2 KB, 3 own, each side's figure
# divided by its SCALE first (cells, for a cost per cell).
summary() {
  awk -v fa="$2" -v fb="$(($3 + 3))" -v sa="$4" -v sb="$5" '
  function median(v, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { n++; a[n] = $fa / sa; b[n] = $fb / sb; r[n] = b[n] / a[n]; lo = (n == 1 || r[n] < lo) ? r[n] : lo; hi = r[n] > hi ? r[n] : hi }
  END { printf "%.6g %.6g %.4g %.4g %.4g\n", median(a, n), median(b, n), median(r, n), lo, hi }' "$work/$1.pairs"
}

# The library's files, byte for byte as it wrote them before: the bench and mixed workbooks of
# 65536 rows.
declare -A written=(
  [bench]=2999894e697fd97fa3189e0a6bbbb89c0d8c31ac8f56698c070ef4b632cb46cc
  [mixed]=353dfcc6e457467f3d964ca1258070eeb9b108e968de936f962206732b0f3777
)

"${bench[@]}" write-empty "$work/empty.xls" >/dev/null
report=$work/report.txt
: >"$report"
bytes=same
cross=agree
for set in bench mixed; do
  ours=$work/$set.xls
  "${bench[@]}" write "$ours" 65536 "$set" >/dev/null
  [[ $(sha256sum <"$ours" | cut -d' ' -f1) == "${written[$set]}" ]] || bytes="CHANGED ($set)"
  "${bench[@]}" cells 65536 "$set" >"$work/$set.cells"

  read_ours=("${bench[@]}" read "$ours")
  read_xlrd=("${xlrd[@]}" read "$ours")
  pair "read_$set" "$runs" read_ours read_xlrd
  write_ours=("${bench[@]}" write "$work/w_$set.xls" 65536 "$set")
  write_xlwt=("${xlwt[@]}" write-cells "$work/$set.cells" "$work/xlwt_$set.xls")
  pair "write_$set" "$runs" write_ours write_xlwt
  write_big=("${bench[@]}" write "$work/w64_$set.xls" 65536 "$set")
  write_small=("${bench[@]}" write "$work/w8_$set.xls" 8192 "$set")
  pair "percell_$set" "$runs" write_big write_small

  "${xlrd[@]}" sample "$ours" >"$work/s_xlrd_$set.txt"
  "${bench[@]}" sample "$ours" >"$work/s_ours_$set.txt"
  cmp -s "$work/s_ours_$set.txt" "$work/s_xlrd_$set.txt" || cross="DIFFER (xlrd on our $set file)"
  [[ $(wc -l <"$work/s_ours_$set.txt") -gt 1000 ]] || cross="too few cells sampled"

  {
    echo "$set read $(summary "read_$set" 1 1 1 1) $(summary "read_$set" 2 2 1024 1024)"
    echo "$set write $(summary "write_$set" 3 3 1 1) $(summary "write_$set" 1 1 1 1) $(summary "write_$set" 2 2 1024 1024)"
    echo "$set percell $(summary "percell_$set" 3 3 1310.72 163.84)"
  } >>"$report"
done

# SheetJS (the bench cells only: its script makes them itself) and ssconvert, fewer runs.
sheetjs=$work/sheetjs.xls
read_ours=("${bench[@]}" read "$work/bench.xls")
read_js=("${node[@]}" read "$work/bench.xls")
pair read_js 3 read_ours read_js
write_ours=("${bench[@]}" write "$work/w_bench.xls")
write_js=("${node[@]}" write "$sheetjs")
pair write_js 3 write_ours write_js
empty=("${bench[@]}" read "$work/empty.xls")
pair read_empty 3 read_ours empty
c_csv=$(kx_measure "" ssconvert -T Gnumeric_stf:stf_csv "$work/bench.xls" "$work/ss.csv" 2>/dev/null)
c_xls=$(kx_measure "" ssconvert -T Gnumeric_Excel:excel_biff8 "$work/ss.csv" "$work/ss.xls" 2>/dev/null)
"${bench[@]}" sample "$sheetjs" >"$work/s_js.txt"
cmp -s "$work/s_ours_bench.txt" "$work/s_js.txt" || cross="DIFFER (ours on SheetJS's file)"
{
  echo "js read $(summary read_js 1 1 1 1) $(summary read_js 2 2 1024 1024)"
  echo "js write $(summary write_js 1 1 1 1) $(summary write_js 2 2 1024 1024)"
  echo "empty read $(summary read_empty 2 2 1024 1024)"
} >>"$report"

size_ours=$(stat -c %s "$work/bench.xls")
size_js=$(stat -c %s "$sheetjs")
celldata=$("${bench[@]}" celldata)

echo "machine: $(lscpu | sed -n 's/^Model name: *//p' | head -n 1), $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "pairs: $runs against xlrd and xlwt and for the cost per cell; 3 against SheetJS; processor: ${pin/none/any}"
awk -v c_csv="$c_csv" -v c_xls="$c_xls" -v size_ours="$size_ours" -v size_js="$size_js" -v celldata="$celldata" \
    -v bytes="$bytes" -v cross="$cross" '
function verdict(ok) { return ok ? "met" : "MISSED" }
{ key = $1 " " $2; for (i = 3; i <= NF; i++) f[key, i - 2] = $i }
END {
  ok = 1
  for (s = 0; s < 2; s++) {
    set = s ? "mixed" : "bench"
    printf "%s cells, 65536 x 20 (medians; ratio: pair by pair, min-max)\n", set
    printf "  read, whole processes: ours %.3f s %.1f MiB, xlrd %.3f s %.1f MiB: %.1fx (%.1f-%.1f), goal >= 20x %s\n",
      f[set " read", 1], f[set " read", 6], f[set " read", 2], f[set " read", 7], f[set " read", 3], f[set " read", 4], f[set " read", 5], verdict(f[set " read", 3] >= 20)
    printf "  write, library part: ours %.3f s, xlwt %.3f s: %.1fx (%.1f-%.1f), goal >= 25x %s\n",
      f[set " write", 1], f[set " write", 2], f[set " write", 3], f[set " write", 4], f[set " write", 5], verdict(f[set " write", 3] >= 25)
    printf "  write, whole processes: ours %.3f s %.1f MiB, xlwt %.3f s %.1f MiB: %.1fx\n",
      f[set " write", 6], f[set " write", 11], f[set " write", 7], f[set " write", 12], f[set " write", 8]
    # The ratio is B / A = (8192-row cost) / (65536-row cost); the goal speaks of the inverse.
    printf "  write cost per cell: %.0f ns at 65536 rows, %.0f ns at 8192 rows: %.2fx (%.2f-%.2f), goal <= 1.1x %s\n",
      f[set " percell", 1] * 1e9 / 1000, f[set " percell", 2] * 1e9 / 1000, 1 / f[set " percell", 3], 1 / f[set " percell", 5], 1 / f[set " percell", 4], verdict(1 / f[set " percell", 3] <= 1.1)
    ok = ok && f[set " read", 3] >= 20 && f[set " write", 3] >= 25 && 1 / f[set " percell", 3] <= 1.1
  }
  split(c_csv, cc, " "); split(c_xls, cx, " ")
  printf "SheetJS, bench cells, whole processes\n"
  printf "  read: ours %.3f s, SheetJS %.2f s %.1f MiB: %.1fx, goal >= 3x %s\n", f["js read", 1], f["js read", 2], f["js read", 7], f["js read", 3], verdict(f["js read", 3] >= 3)
  printf "  write: ours %.3f s, SheetJS %.2f s %.1f MiB: %.1fx, goal >= 3x %s\n", f["js write", 1], f["js write", 2], f["js write", 7], f["js write", 3], verdict(f["js write", 3] >= 3)
  printf "ssconvert .xls -> .csv %.2f s %.1f MiB, .csv -> .xls %.2f s %.1f MiB (reported only)\n", cc[1], cc[2] / 1024, cx[1], cx[2] / 1024
  rss = f["empty read", 1] - f["empty read", 2]; limit = (3 * size_ours + celldata) / 1048576
  printf "file sizes: ours %.1f MiB, SheetJS %.1f MiB; cell data %.1f MiB\n", size_ours / 1048576, size_js / 1048576, celldata / 1048576
  printf "read RSS over the empty file: %.1f MiB (goal < 3 x file + cell data = %.1f MiB)  %s\n", rss, limit, verdict(rss < limit)
  printf "files written: %s as before; cross checks (every 997th cell): %s\n", bytes, cross
  ok = ok && f["js read", 3] >= 3 && f["js write", 3] >= 3 && rss < limit && bytes == "same" && cross == "agree"
  exit ok ? 0 : 1
}' "$report"
