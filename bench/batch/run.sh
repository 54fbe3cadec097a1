#!/usr/bin/env bash
# Batch printing against glabels and a floor: builds bathprint-driver, recdb-driver, kxregsvr, both
# modules and batch_floor (Release, build-bench/), installs glabels, python3-xlwt and poppler-utils when
# missing, registers the grid module into a private KXCOM_REGISTRY and, for each slip (SLIPS, default:
# text 400x250 600x374 559x794 794x559: the text-heavy slip of twenty auto-fit edits, then in template
# units a small slip, the bench slip of 159 x 99 mm, A5 upright and A5 on its side) and each page count
# (PAGES, default: 250 1000), writes the input with make_bench_batch.py (fixed seed: rows of 20 texts
# and a 13-digit code, the layout stretched to the slip) and times the three whole processes in turn,
# A B C A B C (RUNS rounds, default 3, after a warm-up round), under /usr/bin/time:
#   bathprint-driver … --map auto --pdf o.pdf    (start-up, the wizard, the workbook, the records,
#                                                  every page, the stored records, exit)
#   glabels-3-batch -o g.pdf bench_batch.glabels
#   batch_floor floor.txt rows.csv f.pdf          (the same pages drawn with Qt alone)
# The ratio is glabels' time over ours, round by round, and its median is compared with the goal (5).
# Beside it ours over the floor's, whole processes; and once a slip has run at two page counts, the
# time of a page (the difference of the two times over the difference of the pages, start-up left
# out) of ours over the floor's, compared with the goal (2).
# PIN=CPU runs all three on that one processor (taskset). A checked run of ours on a fresh table
# and one of glabels follow each timing: all PDFs must have every page with page 1 holding the
# first row's texts, and the table every record. Exits 1 when a goal or a check fails.
#   bash bench/batch/run.sh [WORKDIR]     (default: a temporary folder, removed at the end)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../common.sh
source "$root/bench/common.sh"
kx_workdir kxbatch-bench "${1:-}"
runs=${RUNS:-3}

need=()
command -v glabels-3-batch >/dev/null || need+=(glabels)
/usr/bin/python3 -c 'import xlwt' 2>/dev/null || need+=(python3-xlwt)
command -v pdfinfo >/dev/null || need+=(poppler-utils)
command -v sqlite3 >/dev/null || need+=(sqlite3)
kx_install "${need[@]}"

cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --parallel "${KX_JOBS:-3}" \
  --target bathprint-driver recdb-driver kxregsvr KXGrid KxXlsRW batch_floor >/dev/null
bin=$root/build-bench/bin

export KXCOM_REGISTRY=$work/registry
(cd "$bin" && ./kxregsvr libKXGrid.so >/dev/null)
export QT_QPA_PLATFORM=offscreen
pin=()
[[ -n "${PIN:-}" ]] && pin=(taskset -c "$PIN")

id=__42454E43484241544348000000000001__
# A fresh root with the template's table.
fresh_root() {
  rm -rf "$1" && mkdir -p "$1"
  "$bin/recdb-driver" --root "$1" create $id "$2/bench_batch.tpl" >/dev/null
}

missed=0
printf '%-9s %6s %10s %10s %7s %12s %9s %10s  %s\n' slip pages glabels ours ratio "ratio range" floor \
  "ours/floor" "goal / checks"
page_lines=()
for slip in ${SLIPS:-text 400x250 600x374 559x794 794x559}; do
  counts=() ours_times=() floor_times=()
  for pages in ${PAGES:-250 1000}; do
    dir=$work/$slip-$pages
    /usr/bin/python3 "$here/make_bench_batch.py" "$dir" "$pages" "$slip" >/dev/null
    # The timed runs share one root: each appends its records to the table.
    fresh_root "$dir/timed" "$dir"
    ours="${pin[*]} $bin/bathprint-driver --root $dir/timed --id $id --name 批量基准 --template $dir/bench_batch.tpl"
    ours+=" --xls $dir/rows.xls --map auto --rows all --today 2008-12-15 --pdf $dir/o.pdf"
    theirs="${pin[*]} glabels-3-batch -o $dir/g.pdf $dir/bench_batch.glabels"
    floor="${pin[*]} $bin/batch_floor $dir/floor.txt $dir/rows.csv $dir/f.pdf"
    read -r t_ours _ t_glabels _ ratio lo hi t_floor _ over_floor _ _ < <(kx_paired "$runs" "$ours" "$theirs" "$floor")
    counts+=("$pages") ours_times+=("$t_ours") floor_times+=("$t_floor")

    checks=ok
    fresh_root "$dir/checked" "$dir"
    "$bin/bathprint-driver" --root "$dir/checked" --id $id --name 批量基准 --template "$dir/bench_batch.tpl" \
      --xls "$dir/rows.xls" --map auto --rows all --today 2008-12-15 --pdf "$dir/o.pdf" >/dev/null 2>&1 ||
      checks="our run failed"
    glabels-3-batch -o "$dir/g.pdf" "$dir/bench_batch.glabels" >/dev/null 2>&1 || checks="glabels failed"
    "$bin/batch_floor" "$dir/floor.txt" "$dir/rows.csv" "$dir/f.pdf" >/dev/null 2>&1 || checks="the floor failed"
    for pdf in g.pdf o.pdf f.pdf; do
      n=$(pdfinfo "$dir/$pdf" | awk '/^Pages:/ {print $2}')
      [[ $n == "$pages" ]] || checks="$pdf has $n pages"
      page1=$(pdftotext -l 1 "$dir/$pdf" - | tr -d ' \n')
      while read -r t; do
        [[ $page1 == *"$t"* ]] || checks="$pdf page 1 lacks $t"
      done <"$dir/first_row.txt"
    done
    stored=$(sqlite3 "$dir/checked/Data/Data.db" "SELECT count(*) FROM \"$id\"")
    [[ $stored == "$pages" ]] || checks="$stored records stored"

    goal=met
    awk -v r="$ratio" 'BEGIN {exit !(r >= 5)}' || goal=MISSED
    [[ $goal == met && $checks == ok ]] || missed=1
    printf '%-9s %6s %9.2fs %9.2fs %6.1fx %5.1f-%-5.1fx %8.2fs %9.1fx  %s / %s\n' "$slip" "$pages" "$t_glabels" \
      "$t_ours" "$ratio" "$lo" "$hi" "$t_floor" "$over_floor" "$goal" "$checks"
    rm -rf "$dir"
  done
  # The time of a page: from the smallest to the largest page count.
  if ((${#counts[@]} >= 2)); then
    last=$((${#counts[@]} - 1))
    line=$(awk -v s="$slip" -v p0="${counts[0]}" -v p1="${counts[$last]}" -v o0="${ours_times[0]}" \
      -v o1="${ours_times[$last]}" -v f0="${floor_times[0]}" -v f1="${floor_times[$last]}" 'BEGIN {
        o = (o1 - o0) / (p1 - p0) * 1000; f = (f1 - f0) / (p1 - p0) * 1000; r = o / (f > 0 ? f : 0.001)
        printf "%-9s %6.3f ms %6.3f ms %5.2fx  %s", s, o, f, r, (r <= 2 ? "met" : "MISSED") }')
    [[ $line == *MISSED ]] && missed=1
    page_lines+=("$line")
  fi
done
if ((${#page_lines[@]})); then
  printf '\nA page (pages %s): ours, the floor, ours/floor, goal (2)\n' "${PAGES:-250 1000}"
  printf '%s\n' "${page_lines[@]}"
fi
exit $missed
