#!/usr/bin/env bash
# Batch printing against glabels: builds bathprint-driver, recdb-driver, kxregsvr and both modules
# (Release, build-bench/), installs glabels, python3-xlwt and poppler-utils when missing, registers the
# grid module into a private KXCOM_REGISTRY, writes the input with make_bench_batch.py (fixed seed:
# 1000 rows of 20 texts and a 13-digit code) and times, side by side and median of 3 runs,
#   glabels-3-batch -o g.pdf bench_batch.glabels            (the whole process, wall seconds)
#   bathprint-driver … --map auto --pdf o.pdf --times        (its own "total": from opening the
#                                                            workbook to the stored records)
# Both PDFs must have 1000 pages with page 1 holding the first row's texts; our records must be
# 1000 in the table. Prints the table, our split and whether the goal (5 x glabels' pages/s) is met.
#   bash bench/batch/run.sh [WORKDIR]     (default: a temporary folder, removed at the end)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../common.sh
source "$root/bench/common.sh"
kx_workdir kxbatch-bench "${1:-}"

need=()
command -v glabels-3-batch >/dev/null || need+=(glabels)
/usr/bin/python3 -c 'import xlwt' 2>/dev/null || need+=(python3-xlwt)
command -v pdfinfo >/dev/null || need+=(poppler-utils)
command -v sqlite3 >/dev/null || need+=(sqlite3)
kx_install "${need[@]}"

cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --parallel "${KX_JOBS:-3}" \
  --target bathprint-driver recdb-driver kxregsvr KXGrid KxXlsRW >/dev/null
bin=$root/build-bench/bin

/usr/bin/python3 "$here/make_bench_batch.py" "$work" 1000 >/dev/null
export KXCOM_REGISTRY=$work/registry
(cd "$bin" && ./kxregsvr libKXGrid.so >/dev/null)
export QT_QPA_PLATFORM=offscreen

id=__42454E43484241544348000000000001__
# One run of ours: a fresh root and table (not timed), then the driver, which prints its times.
cat >"$work/ours.sh" <<EOF
#!/usr/bin/env bash
set -euo pipefail
rm -rf "$work/root" && mkdir -p "$work/root"
"$bin/recdb-driver" --root "$work/root" create $id "$work/bench_batch.tpl" >/dev/null
"$bin/bathprint-driver" --root "$work/root" --id $id --name 批量基准 --template "$work/bench_batch.tpl" \
  --xls "$work/rows.xls" --map auto --rows all --today 2008-12-15 --pdf "$work/o.pdf" --times 2>&1
EOF
cd "$work"
t_glabels=$(kx_measure "" glabels-3-batch -o "$work/g.pdf" "$work/bench_batch.glabels" 2>/dev/null)
t_ours=$(kx_measure total bash "$work/ours.sh")
split=$(bash "$work/ours.sh" | awk '$1 ~ /^(read|records|print|store|total)$/ {printf "%s %s  ", $1, $2}')

checks=ok
for pdf in g.pdf o.pdf; do
  pages=$(pdfinfo "$work/$pdf" | awk '/^Pages:/ {print $2}')
  [[ $pages == 1000 ]] || checks="$pdf has $pages pages"
  page1=$(pdftotext -l 1 "$work/$pdf" - | tr -d ' \n')
  while read -r t; do
    [[ $page1 == *"$t"* ]] || checks="$pdf page 1 lacks $t"
  done <"$work/first_row.txt"
done
stored=$(sqlite3 "$work/root/Data/Data.db" "SELECT count(*) FROM \"$id\"")
[[ $stored == 1000 ]] || checks="$stored records stored"

awk -v g="$t_glabels" -v o="$t_ours" -v parts="$split" -v checks="$checks" '
function t(s) { split(s, a, " "); return a[1] }
BEGIN {
  pg = 1000 / t(g); po = 1000 / t(o)
  printf "%-52s %8s %8s\n", "1000 bills: 20 texts + Code 128", "seconds", "pages/s"
  printf "%-52s %8.2f %8.0f\n", "glabels-3-batch -o g.pdf bench_batch.glabels", t(g), pg
  printf "%-52s %8.2f %8.0f\n", "bathprint-driver (workbook opened .. records stored)", t(o), po
  printf "ratio of pages/s: %.1f (goal >= 5: %s)\n", po / pg, (po / pg >= 5 ? "met" : "MISSED")
  printf "our split: %s\n", parts
  printf "checks (1000 pages each, page 1 = row 1, 1000 records): %s\n", checks
}'
