#!/usr/bin/env bash
# The grid XML workbook against ssconvert (gnumeric): builds kxgridxml_bench (Release,
# build-bench/), installs gnumeric when missing, and for each content of 65536 rows × 20 columns
# (bench: the exchange benchmarks' cells, texts of 4-12 Chinese characters; short: 1-3; long: 20-60;
# mixed: 0-40 with ASCII, blanks and the characters XML escapes)
#   - makes our workbook with SaveWorkbookXml and checks its SHA-256 against the bytes the writer
#     made before it streamed (the output must not change);
#   - writes the same cells as CSV and has ssconvert make its own workbook of them, uncompressed
#     .gnumeric XML (not timed);
#   - load: `kxgridxml_bench load F.xml` against `ssconvert F.gnumeric F.csv`, whole processes,
#     paired A B A B (RUNS pairs, default 5, after a warm-up pair), the median of the pairwise ratios;
#     goal: ours ≥ 2× faster, peak memory ≤ 3× the file;
#   - save: `kxgridxml_bench save F.xml OUT.xml` (load, then SaveWorkbookXml timed alone), RUNS runs,
#     medians of its own timer and of the whole process; OUT.xml must equal F.xml byte for byte;
#     goal: the save ≤ 1 s, the peak during it ≤ the memory with the sheet loaded + 64 MiB.
# Prints a table per content and exits 1 when a goal is missed.
#   bash bench/grid_xml/run.sh [WORKDIR]    (default: a temporary folder, removed at the end)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../common.sh
source "$root/bench/common.sh"
kx_workdir kxgridxml-bench "${1:-}"
runs=${RUNS:-5}

need=()
command -v ssconvert >/dev/null || need+=(gnumeric)
kx_install "${need[@]}"

cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build-bench" --parallel "${KX_JOBS:-3}" --target kxgridxml_bench >/dev/null
bench=$root/build-bench/bin/kxgridxml_bench

# SHA-256 of what SaveWorkbookXml wrote for each content when it still went through a document.
declare -A expected=(
  [bench]=01de50c03b5f07459f112c837644985a33adb4d890aac07efd8e6f09543a6546
  [short]=5e18493bae14ff1e834949ba7ac8735e6c7320d55fbe8a58a175356fda3a7093
  [long]=90f0eafb325bf3498cf5f88c5a9653aff2bd2d6f44a746a7f651f9bde821ec53
  [mixed]=bfb51702d1a75fb799fb8c6d8231114c4433652898dbd7f71ddb757149eab5ca
)

missed=0
cd "$work"
for kind in ${KINDS:-bench short long mixed}; do
  "$bench" make "$kind.xml" 65536 "$kind" >/dev/null
  hash=$(sha256sum "$kind.xml" | cut -d' ' -f1)
  same=yes
  [[ $hash == "${expected[$kind]}" ]] || { same="NO ($hash)"; missed=1; }
  "$bench" csv "$kind.csv" 65536 "$kind"
  ssconvert "$kind.csv" "$kind.gz.gnumeric" 2>/dev/null
  zcat "$kind.gz.gnumeric" >"$kind.gnumeric"
  rm -f "$kind.gz.gnumeric" "$kind.csv"
  file_mib=$(awk -v b="$(stat -c %s "$kind.xml")" 'BEGIN {printf "%.1f", b / 1048576}')

  read -r ours ours_kb peer peer_kb ratio lo hi < <(kx_paired "$runs" "$bench load $work/$kind.xml" \
    "ssconvert $work/$kind.gnumeric $work/$kind.out.csv")

  saves=() wholes=() peaks=() loadeds=() identical=yes
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%e %M' -o time.txt "$bench" save "$kind.xml" "$kind.saved.xml" >save.txt
    saves+=("$(awk '$1 == "save" {print $2}' save.txt)")
    loadeds+=("$(awk '$1 == "loaded_mib" {print $2}' save.txt)")
    peaks+=("$(awk '$1 == "save_peak_mib" {print $2}' save.txt)")
    wholes+=("$(awk '{print $1}' time.txt)")
    cmp -s "$kind.xml" "$kind.saved.xml" || identical=NO
  done
  [[ $identical == yes ]] || missed=1
  med() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
  save=$(med "${saves[@]}") whole=$(med "${wholes[@]}") peak=$(med "${peaks[@]}") loaded=$(med "${loadeds[@]}")
  rm -f "$kind.saved.xml" "$kind.out.csv"

  awk -v kind="$kind" -v mib="$file_mib" -v gmib="$(stat -c %s "$kind.gnumeric")" -v ours="$ours" \
    -v ours_kb="$ours_kb" -v peer="$peer" -v peer_kb="$peer_kb" -v ratio="$ratio" -v lo="$lo" -v hi="$hi" \
    -v save="$save" -v whole="$whole" -v peak="$peak" -v loaded="$loaded" -v same="$same" -v identical="$identical" '
  function ok(c) { return c ? "met" : "MISSED" }
  BEGIN {
    om = ours_kb / 1024
    printf "== %s: our file %.1f MiB, ssconvert'"'"'s %.1f MiB (median of the runs; ratio = pairwise median)\n", kind, mib, gmib / 1048576
    printf "load:  ours %.2f s, %.0f MiB peak; ssconvert %.2f s, %.0f MiB peak; %.2fx faster (%.2f-%.2f): %s; peak %.2f x file: %s\n",
           ours, om, peer, peer_kb / 1024, ratio, lo, hi, ok(ratio >= 2), om / mib, ok(om <= 3 * mib)
    printf "save:  %.3f s (whole process %.2f s): %s; peak during it %.1f MiB, loaded %.1f MiB (+%.1f): %s\n",
           save, whole, ok(save <= 1), peak, loaded, peak - loaded, ok(peak <= loaded + 64)
    printf "bytes: made as before: %s; saved again identical: %s\n", same, identical
    exit !(ratio >= 2 && om <= 3 * mib && save <= 1 && peak <= loaded + 64)
  }' || missed=1
done
exit $missed
