#!/usr/bin/env bash
# The grid control from outside: kxregsvr registers the module into a private registry file, the
# driver creates the control by ProgID and calls it by dispatch id, and the Excel files it writes
# are read back by xlrd. Usage: kxgrid_driver_check.sh BINDIR
set -euo pipefail
b=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
export KXCOM_REGISTRY=$t/reg
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
count() { grep -c "$@" || true; }
# drive SCRIPT: the driver's output for the commands of SCRIPT
drive() { printf '%s\n' "$1" | "$b/kxgrid-driver"; }
expect() {
  local what=$1 got=$2 want=$3
  [[ "$got" == "$want" ]] || fail "$what: got
$got
want
$want"
}

# ---- Registration
(cd "$b" && ./kxregsvr libKXGrid.so) >/dev/null || fail "kxregsvr libKXGrid.so"
expect "mode" "$(stat -c %a "$t/reg")" 600
expect "first line" "$(head -1 "$t/reg")" "kxcom-registry 1"
grep -Fxq $'CLSID\\{65203A61-1682-48A7-8263-16C31A76DD35}\\InprocServer32\t@\t'"$(realpath "$b/libKXGrid.so")" "$t/reg" ||
  fail "InprocServer32"
grep -Fxq $'KXGRID.KXGridCtrl.1\\CLSID\t@\t{65203A61-1682-48A7-8263-16C31A76DD35}' "$t/reg" || fail "ProgID"
expect "page ProgID" "$(count KXGridPropPage "$t/reg")" 0
cp "$t/reg" "$t/reg.first"
(cd "$b" && ./kxregsvr libKXGrid.so) >/dev/null || fail "second registration"
cmp -s "$t/reg" "$t/reg.first" || fail "registering again changed the file"

# ---- The driver
drive "grid 207 \"$t/e.pd\"" >"$t/out"
expect "Save of no sheets" "$(cat "$t/out")" "= bool -1"
expect "empty workbook file" "$(od -An -tx1 "$t/e.pd" | tr -d ' \n')" 094b5847524944312e3000000000
expect "AddSheet" "$(drive 's = grid 1 "数据" 3 2')" $'event SheetChange 0\n= obj'
expect "objects" "$(drive 's = grid 1 "数据" 3 2
c = s 18 1 1
put c 1 "甲\t乙"
get c 1
get c 2
put c 4 u:0x80000005
get c 4
get s 25
put s 25 "表"
get s 25
release s
get c 1
release c
grid 5 s:7
grid 4 s:1
canunload')" $'event SheetChange 0
= obj
= obj
= empty
= str "甲\\t乙"
= i4 1
= empty
= ui4 0x00FFFFFF
= str "数据"
= empty
= str "表"
= str "甲\\t乙"
= null
! 0x8002000E 0x0 调用失败：0x8002000E
canunload S_FALSE'

# ---- Excel workbooks through the module
drive "s = grid 1 \"数据\" 3 2
c = s 18 0 0
put c 1 \"甲\"
grid 205 \"$t/a.xls\"
grid 206 \"/etc/hostname\"
grid 4" >"$t/out"
expect "Excel export" "$(cat "$t/out")" $'event SheetChange 0\n= obj\n= obj\n= empty\n= bool -1\n= bool 0\n= i2 1'
expect "xlrd" "$(/usr/bin/python3 -c 'import xlrd,sys; s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); print(s.name, s.cell_value(0,0))' "$t/a.xls")" "数据 甲"
# A module with no exchange library beside it answers false.
mkdir "$t/alone"
cp "$b/libKXGrid.so" "$t/alone/"
KXCOM_REGISTRY=$t/alone-reg "$b/kxregsvr" "$t/alone/libKXGrid.so" >/dev/null || fail "registering the copy"
expect "no exchange library" "$(KXCOM_REGISTRY=$t/alone-reg drive "grid 205 \"$t/b.xls\"
grid 206 \"$t/a.xls\"")" $'= bool 0\n= bool 0'

# ---- Unregistration and refusals
"$b/kxregsvr" -u "$(realpath "$b/libKXGrid.so")" >/dev/null ||
  fail "kxregsvr -u"
expect "unregistered" "$(count '65203A61\|43C31CC5\|344A61C6\|KXGRID' "$t/reg")" 0
expect "categories stay" "$(count '^Component Categories' "$t/reg")" 2
chmod 666 "$t/reg"
set +e
(cd "$b" && ./kxregsvr libKXGrid.so) >/dev/null 2>"$t/err"
rc=$?
set -e
expect "refused registry" "$rc" 3
grep -q 0x80040200 "$t/err" || fail "the refusal names 0x80040200: $(cat "$t/err")"
set +e
out=$(echo 'grid 4' | "$b/kxgrid-driver")
rc=$?
set -e
expect "creation from a refused registry" "$rc" 2
[[ "$out" == "! 0x80070005 "* ]] || fail "creation error: $out"
echo "KxGridDriver: all checks passed"
