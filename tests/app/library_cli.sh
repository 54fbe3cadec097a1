#!/usr/bin/env bash
# The program's reader and writer of the library files (kxlibrary) against the independent
# reader (read_library.py), over the fixtures of make_library_fixtures.py.
#   library_cli.sh KXLIBRARY FIXTURE_DIR
set -euo pipefail
kxlibrary=$1
fixtures=$2
here=$(dirname "$0")
work=$(mktemp -d "${TMPDIR:-/tmp}/library-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Both readers print the same nodes and end the same way, damaged files and cut ones included.
compare_tree() {
    local file=$1 rc_py=0 rc_kx=0
    python3 "$here/read_library.py" "$file" >"$work/py.out" 2>"$work/py.err" || rc_py=$?
    "$kxlibrary" tree "$file" >"$work/kx.out" 2>"$work/kx.err" || rc_kx=$?
    diff -u "$work/py.out" "$work/kx.out" >&2 || fail "tree of $file differs"
    [[ $rc_py == "$rc_kx" ]] || fail "$file: exit $rc_py (read_library.py) but $rc_kx (kxlibrary)"
    diff -u "$work/py.err" "$work/kx.err" >&2 || fail "$file: messages differ"
}

for f in "$fixtures"/*.dat; do
    case $(basename "$f") in mytemp-*) continue ;; esac
    compare_tree "$f"
done
compare_tree "$work/no-such-file.dat"

# Every offset of a cut of nested.dat would be slow as processes; the unit tests take them all.
size=$(stat -c %s "$fixtures/nested.dat")
for ((cut = 0; cut < size; cut += 23)); do
    head -c "$cut" "$fixtures/nested.dat" >"$work/cut.dat"
    compare_tree "$work/cut.dat"
done

# Files read whole are written back byte for byte.
for name in root-only group template nested kind7 deep-64; do
    "$kxlibrary" roundtrip "$fixtures/$name.dat" "$work/out.dat" || fail "roundtrip of $name.dat"
    cmp "$fixtures/$name.dat" "$work/out.dat" || fail "$name.dat not written back byte for byte"
done

# A damaged file is refused at once and nothing is written.
rc=0
"$kxlibrary" roundtrip "$fixtures/huge-count.dat" "$work/huge-out.dat" 2>"$work/err" || rc=$?
[[ $rc == 1 ]] || fail "roundtrip of huge-count.dat exited $rc"
grep -q '模板列表文件已损坏：' "$work/err" || fail "no damage message for huge-count.dat"
[[ ! -e $work/huge-out.dat ]] || fail "a damaged file was written"

diff -u <(python3 "$here/read_library.py" --aliases "$fixtures/mytemp-dup.dat") \
    <("$kxlibrary" aliases "$fixtures/mytemp-dup.dat") >&2 || fail "aliases differ"

exit $failed
