#!/usr/bin/env bash
# Runs recdb_bench (Release build) side by side with the sqlite3 shell on the same rows and
# prints the times, the ratios and whether the goals are met. Exit 1 when a goal fails.
#   bench/recdb_vs_sqlite3.sh [path/to/recdb_bench]
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${1:-build/bin/recdb_bench}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
id=__0123456789ABCDEF0123456789ABCDEF__

"$bench" --dir "$dir" > "$dir/bench.txt"

# The shell appends the same rows as one script into a fresh file.
python3 - "$dir" <<'PY' > "$dir/shell.txt"
import subprocess, sys, time
d = sys.argv[1]
with open(f"{d}/rows.sql", "rb") as rows:
    t = time.perf_counter()
    subprocess.run(["sqlite3", f"{d}/fresh.db"], stdin=rows, check=True)
    print("append", time.perf_counter() - t)
PY

# The shell's search, best of 5 under .timer on: the SELECT of the goal (the bare column),
# and for comparison the statement the record browser's search by print date runs ("-ours").
shell_search() {
    local from=$1 to=$2 col=$3 tail=$4
    { echo ".output /dev/null"; echo ".timer on"
      for _ in 1 2 3 4 5; do
        echo "SELECT * FROM \"$id\" WHERE $col >= '$from' AND $col < '$to'$tail;"
      done; } | sqlite3 "$dir/search/Data/Data.db" | awk '/Run Time/ {print $4}' | sort -g | head -1
}
bare='"__fld1__"'
plus='+"__fld1__"'
order=' ORDER BY "__fld0__"'
# The shell's check of every page of the append's 100 000 records (the floor of the start check),
# best of 5.
{ echo ".output /dev/null"; echo ".timer on"; for _ in 1 2 3 4 5; do echo "PRAGMA quick_check;"; done; } |
    sqlite3 "$dir/append/Data/Data.db" | awk '/Run Time/ {print $4}' | sort -g | head -1 |
    sed 's/^/startcheck /' >> "$dir/shell.txt"
echo "search-june $(shell_search 2008-06-01 2008-07-01 "$bare" "")" >> "$dir/shell.txt"
echo "search-day $(shell_search 2008-06-15 2008-06-16 "$bare" "")" >> "$dir/shell.txt"
echo "search-june-ours $(shell_search 2008-06-01 2008-07-01 "$plus" "$order")" >> "$dir/shell.txt"
echo "search-day-ours $(shell_search 2008-06-15 2008-06-16 "$plus" "$order")" >> "$dir/shell.txt"

python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
ours = {l.split()[0]: (float(l.split()[1]), int(l.split()[2])) for l in open(f"{d}/bench.txt")}
shell = {l.split()[0]: float(l.split()[1]) for l in open(f"{d}/shell.txt")}
ok = True
def line(name, per_goal, ratio_goal, per_text):
    global ok
    t, rows = ours[name]
    s = shell[name]
    ratio = t / s if s > 0 else float("inf")
    per = per_goal(t, rows)
    good = per[0] and ratio <= ratio_goal
    ok = ok and good
    print(f"{name:12} ours {t*1000:9.1f} ms  shell {s*1000:9.1f} ms  ratio {ratio:5.2f} (goal <= {ratio_goal})"
          f"  {per_text}: {per[1]}  rows {rows}  {'ok' if good else 'FAILED'}")
line("append", lambda t, n: (t / n <= 0.001, f"{t / n * 1e6:.1f} us/record (goal <= 1000)"), 3, "per record")
line("startcheck", lambda t, n: (t <= 0.5, f"{t*1000:.1f} ms (goal <= 500)"), 3, "time")
t = ours["startcheck-cold"][0]
ok = ok and t <= 0.5
print(f"startcheck   on a file of {ours['startcheck-bytes'][0] / 1e6:.1f} MB; read from the disk (not in the page cache): "
      f"{t*1000:.1f} ms (goal <= 500)  {'ok' if t <= 0.5 else 'FAILED'}")
line("search-june", lambda t, n: (t <= 0.1, f"{t*1000:.1f} ms (goal <= 100)"), 2, "time")
line("search-day", lambda t, n: (t <= 0.1, f"{t*1000:.1f} ms (goal <= 100)"), 2, "time")
for name in ("search-june", "search-day"):
    t = ours[name][0]
    if ours[name][1] != ours[name + "-bare"][1]:
        print(f"{name}: {ours[name][1]} rows, but {ours[name + '-bare'][1]} on the bare column: FAILED")
        ok = False
    print(f"{name:12} for comparison: ours {t*1000:.1f} ms vs shell on the same statement "
          f"{shell[name + '-ours']*1000:.1f} ms (ratio {t / shell[name + '-ours']:.2f}); "
          f"the bare column through Qt {ours[name + '-bare'][0]*1000:.1f} ms "
          f"(ratio {ours[name + '-bare'][0] / shell[name]:.2f})")
print(f"fill of the search table: {ours['fill'][0]:.2f} s for {ours['fill'][1]} records in 365 calls")
sys.exit(0 if ok else 1)
PY
