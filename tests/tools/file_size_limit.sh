#!/bin/bash
# Every tool that writes files, run under a file-size limit of 0 (ulimit -f 0): it must not die of
# SIGXFSZ (exit 153) but fail the save with its own error, keep the old file byte for byte and leave
# nothing beside it.
#   file_size_limit.sh INI_DRIVER KXLIBRARY KXPROBE GRIDPROBE XLS_WRITE_REFERENCE KXREGSVR MODULE FIXTURES
set -u
ini=$1 kxlibrary=$2 kxprobe=$3 gridprobe=$4 xlsref=$5 kxregsvr=$6 module=$7 fixtures=$8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME TARGET EXPECTED_STATUS COMMAND...: TARGET holds $OLD (default "old") before and after;
# the folder holds only TARGET afterwards.
check() {
    local name=$1 target=$2 expected=$3
    shift 3
    local dir
    dir=$(dirname "$target")
    printf '%s' "${OLD:-old}" >"$target"
    cp "$target" "$work/expected"
    local out status
    # The limit covers regular files only: the output goes through a pipe.
    out=$( (ulimit -f 0; exec "$@") 2>&1 | cat; exit "${PIPESTATUS[0]}")
    status=$?
    local problems=""
    [ "$status" -eq 153 ] && problems+=" killed by SIGXFSZ;"
    [ "$status" -ne "$expected" ] && problems+=" exit $status, expected $expected;"
    cmp -s "$target" "$work/expected" || problems+=" the old file changed;"
    local left
    left=$(ls -A "$dir" | grep -vx "$(basename "$target")")
    [ -z "$left" ] || problems+=" left behind: $left;"
    if [ -n "$problems" ]; then
        echo "FAIL $name:$problems"
        echo "$out" | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok   $name: $(echo "$out" | tr '\n' ' ' | cut -c1-120)"
    fi
}

mkdir -p "$work"/{ini,lib,tpl,grid,xls,reg}
check ini-driver "$work/ini/config.ini" 1 "$ini" "$work/ini/config.ini" write S k value
check kxlibrary "$work/lib/Templates.dat" 1 "$kxlibrary" roundtrip "$fixtures/library/nested.dat" "$work/lib/Templates.dat"
check kxprobe "$work/tpl/t.tpl" 1 "$kxprobe" roundtrip "$fixtures/all-kinds.tpl" "$work/tpl/t.tpl"
check xls_write_reference "$work/xls/w.xls" 1 "$xlsref" "$work/xls/w.xls"
# gridprobe answers false for the save and goes on.
check gridprobe "$work/grid/book.pd" 0 sh -c 'printf "sheet S 3 3\nsave %s\nsavexml %s\n" "$1" "$1" | "$0" | grep -c false | grep -qx 2' "$gridprobe" "$work/grid/book.pd"
# The registry must start valid for the tool to come to its save.
OLD=$'kxcom-registry 1\n' KXCOM_REGISTRY="$work/reg/registry" check kxregsvr "$work/reg/registry" 3 "$kxregsvr" "$module"

exit $((failures > 0))
