#!/usr/bin/env bash
# The print-record window from outside: the fixture script's table, searched through the real
# dialog by prtrec-driver, against the expected record lists and against sqlite3's own answers to
# hand-written queries; the exports read back by xlrd, xmllint and read_rtf_table.py.
#   prtrec_cli.sh PRTREC_DRIVER RECDB_DRIVER
set -euo pipefail
driver=$1
export RECDB=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/prtrec-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

root=$work/root
eval "$(bash "$here/../fixtures/make_prtrec_fixture.sh" "$root")"
db=$root/Data/Data.db
t="\"$ID\""

# conditions | expected __fld0__ | sqlite3's query over the table (WHERE part)
cases=(
  '{"date": "全部"}|1 2 3 4 5 6 7 8|1'
  '{"date": "本年"}|1 2 3 4 5 6 7|__fld1__ >= '"'2008-01-01'"' AND __fld1__ < '"'2009-01-01'"
  '{"date": "本月"}|5 6 7|__fld1__ >= '"'2008-12-01'"' AND __fld1__ < '"'2009-01-01'"
  '{"date": "本月", "noCancelled": true}|5 7|__fld1__ >= '"'2008-12-01'"' AND __fld1__ < '"'2009-01-01'"' AND __fld2__ = '"'N'"
  '{"date": "本日"}|6|__fld1__ >= '"'2008-12-15'"' AND __fld1__ < '"'2008-12-16'"
  '{"date": {"from": "2008-3-1", "to": "2008-3-31"}}|2 3|__fld1__ >= '"'2008-03-01'"' AND __fld1__ < '"'2008-04-01'"
  '{"text": [{"field": "户名", "op": "=", "value": "abc"}]}|5 6|户名 = '"'abc'"' COLLATE NOCASE'
  '{"text": [{"field": "户名", "op": "包含", "value": "a'"'"'b"}]}|2|instr(户名, '"'a''b'"') > 0'
  '{"text": [{"field": "户名", "op": "不包含", "value": "a"}]}|1 3 4 8|instr(lower(户名), '"'a'"') = 0'
  '{"text": [{"field": "户名", "op": "包含", "value": "%"}, {"field": "户名", "op": "包含", "value": "0"}]}|3|instr(户名, '"'%'"') > 0'
  '{"text": [{"field": "户名", "op": "包含", "value": "_"}]}|7|instr(户名, '"'_'"') > 0'
  '{"dates": [{"field": "日期", "from": "2008-12-31"}]}|5 7 8|日期 >= '"'2008-12-31'"
  '{"dates": [{"field": "日期", "to": "2008-12-31"}]}|1 2 3 5 6 8|日期 < '"'2009-01-01'"
  '{"date": "本年", "noCancelled": true, "text": [{"field": "户名", "op": "不包含", "value": "a"}]}|1 3 4|__fld1__ >= '"'2008-01-01'"' AND __fld1__ < '"'2009-01-01'"' AND __fld2__ = '"'N'"' AND instr(lower(户名), '"'a'"') = 0'
  '{"number": [{"field": "金额", "min": "1", "max": "1.232"}]}|1 2|金额 BETWEEN 1 AND 1.232'
  '{"number": [{"field": "金额", "min": "-1", "max": 0}, {"field": "金额", "min": "-5", "max": "1e9"}]}|6 7|金额 BETWEEN -1 AND 0'
)
for c in "${cases[@]}"; do
    IFS='|' read -r cond expected where <<<"$c"
    printf '%s' "$cond" >"$work/cond.json"
    if ! "$driver" --root "$root" --today 2008-12-15 search "$ID" "$work/cond.json" >"$work/out" 2>"$work/err"; then
        fail "search $cond: $(cat "$work/err")"
        continue
    fi
    got=$(tail -n +3 "$work/out" | tr '\n' ' ' | sed 's/ $//')
    [[ $got == "$expected" ]] || fail "search $cond: got [$got], expected [$expected]"
    want=$(sqlite3 "$db" "SELECT __fld0__ FROM $t WHERE $where ORDER BY 1" | tr '\n' ' ' | sed 's/ $//')
    [[ $got == "$want" ]] || fail "search $cond: got [$got], sqlite3 says [$want]"
done

# Refusals: exit 3 with the message, nothing run.
for bad in '""' '"1,5"'; do
    printf '{"number": [{"field": "金额", "min": "1", "max": %s}]}' "$bad" >"$work/cond.json"
    rc=0
    "$driver" --root "$root" --today 2008-12-15 search "$ID" "$work/cond.json" >"$work/out" 2>"$work/err" || rc=$?
    [[ $rc == 3 ]] || fail "max $bad: exit $rc, expected 3"
    grep -q '最小值或最大值输入错误！' "$work/err" || fail "max $bad: no refusal message"
    [[ ! -s $work/out ]] || fail "max $bad: printed $(cat "$work/out")"
done

# Export: the page and the RTF file read back by tools of their own.
"$driver" --root "$root" export "$ID" "$work/rec.html" >"$work/out" 2>"$work/err" || fail "export html: $(cat "$work/err")"
grep -qx '导出成功！' "$work/out" || fail "export html: no success message"
[[ $(xmllint --html --xpath 'string((//tr)[3]/td[4])' "$work/rec.html") == "a'b" ]] || fail "html cell (3, 4)"
[[ $(xmllint --html --xpath 'string((//tr)[9]/td[1])' "$work/rec.html") == "2009-01-01" ]] || fail "html cell (9, 1)"
[[ $(xmllint --html --xpath 'string((//tr)[2]/td[4])' "$work/rec.html") == "甲" ]] || fail "html cell (2, 4)"
[[ $(xmllint --html --xpath 'count(//th)' "$work/rec.html") == 6 ]] || fail "html header"

"$driver" --root "$root" export "$ID" "$work/rec.RTF" >"$work/out" 2>"$work/err" || fail "export rtf: $(cat "$work/err")"
python3 "$here/read_rtf_table.py" "$work/rec.RTF" >"$work/rtf.json"
python3 - "$work/rtf.json" <<'PY' || fail "rtf table"
import json, sys
t = json.load(open(sys.argv[1], encoding="utf-8"))
assert t["rows"][0] == ["打印时间", "已作废", "备注", "户名", "金额", "日期"], t["rows"][0]
assert t["rows"][1] == ["2008-01-01", "N", "", "甲", "1.000", "2008-03-01"], t["rows"][1]
assert t["rows"][8] == ["2009-01-01", "N", "", "乙", "100.000", "2008-12-31"], t["rows"][8]
assert len(t["rows"]) == 9 and all(t["bold"][0]) and not any(any(r) for r in t["bold"][1:])
assert all(s == 4 for row in t["sides"] for s in row)
PY

# The workbook, read back by xlrd (the acceptance line), and one name in capitals.
"$driver" --root "$root" export "$ID" "$work/rec.xls" >"$work/out" 2>"$work/err" || fail "export xls: $(cat "$work/err")"
got=$(/usr/bin/python3 -c 'import xlrd,sys; b=xlrd.open_workbook(sys.argv[1],formatting_info=True); s=b.sheet_by_index(0); print(b.sheet_names(), s.row_values(0), s.row_values(2), s.row_types(2), b.font_list[b.xf_list[s.cell_xf_index(0,0)].font_index].weight, s.colinfo_map[0].width)' "$work/rec.xls")
[[ $got == "['打印记录'] ['打印时间', '已作废', '备注', '户名', '金额', '日期'] [39508.0, 'N', '', \"a'b\", 1.232, 39538.0] array('B', [3, 1, 6, 1, 2, 3]) 700 3072" ]] ||
    fail "xls: $got"
"$driver" --root "$root" export "$ID" "$work/REC.XLS" >"$work/out" 2>"$work/err" || fail "export XLS: $(cat "$work/err")"
/usr/bin/python3 "$here/read_xls_table.py" "$work/REC.XLS" >"$work/xls.json"
python3 - "$work/xls.json" <<'PY' || fail "xls table"
import json, sys
s = json.load(open(sys.argv[1], encoding="utf-8"))["sheets"]
assert [x["name"] for x in s] == ["打印记录"], s
rows = s[0]["rows"]
assert len(rows) == 9 and rows[1] == ["2008-01-01 00:00:00", "N", "", "甲", 1.0, "2008-03-01 00:00:00"], rows[1]
assert rows[8] == ["2009-01-01 00:00:00", "N", "", "乙", 100.0, "2008-12-31 00:00:00"], rows[8]
assert all(v == 4 for row in s[0]["sides"] for v in row)
PY

# A target in a missing folder: a clear failure and no file.
rc=0
"$driver" --root "$root" export "$ID" "$work/missing/rec.xls" >"$work/out" 2>"$work/err" || rc=$?
[[ $rc == 1 ]] && grep -q '导出失败！' "$work/err" || fail "export xls into a missing folder: exit $rc"
[[ ! -e $work/missing ]] || fail "export xls made the folder"
exit $failed
