#!/usr/bin/env node
// Reads workbooks written by xls_write_reference with SheetJS, a second independent reader:
//   node check_sheetjs.js W.xls            workbook W: names, values, fill, merges, widths, heights
//   node check_sheetjs.js --texts T.xls    the 3000 distinct texts and the one of 5000 characters
//   node check_sheetjs.js --big B.xls      the workbook over 7 MB (DIFAT), every cell
// Exits 1 and prints each difference when something reads wrong.
"use strict";
const XLSX = require("xlsx");

const errors = [];
function check(what, got, want) {
  const g = JSON.stringify(got), w = JSON.stringify(want);
  if (g !== w) errors.push(`${what}: got ${g}, want ${w}`);
}
const value = (ws, ref) => (ws[ref] ? ws[ref].v : undefined);

function checkW(path) {
  const wb = XLSX.readFile(path, { cellStyles: true });
  check("sheet names", wb.SheetNames, ["数据", "空表"]);
  const ws = wb.Sheets[wb.SheetNames[0]];
  const want = { A1: "名称", B1: 12.5, C1: -7, D1: "中文测试ABC", A2: "abc", B2: 45322, C2: 0.1 };
  for (const [ref, v] of Object.entries(want)) check(ref, value(ws, ref), v);
  check("A1 fill", ws.A1 && ws.A1.s && ws.A1.s.fgColor && ws.A1.s.fgColor.rgb, "FFFF00");
  check("merges", ws["!merges"], [{ s: { c: 1, r: 2 }, e: { c: 2, r: 3 } }]);
  const cols = ws["!cols"] || [];
  check("width A", cols[0] && Math.round(cols[0].width * 256), 3200);
  check("width C", cols[2] && Math.round(cols[2].width * 256), 1280);
  const rows = ws["!rows"] || [];
  check("height 0", rows[0] && rows[0].hpt, 30);
  check("empty sheet", wb.Sheets[wb.SheetNames[1]]["!ref"], undefined);
}

// The same texts as xls_write_reference --texts.
function textOf(i) {
  const pieces = ["汉", "字", "a", "测", "B", "试", "7", "表", "格", "z"];
  let s = String(i);
  const len = 1 + ((i * 7) % 40);
  for (let k = s.length; k < len; ++k) s += pieces[(i + k * 3) % 10];
  return s;
}

function checkTexts(path) {
  const ws = XLSX.readFile(path).Sheets.Sheet1;
  for (let i = 0; i < 3000; ++i)
    check(`text ${i}`, value(ws, XLSX.utils.encode_cell({ c: i % 10, r: Math.floor(i / 10) })), textOf(i));
  let long = "";
  for (let k = 0; k < 5000; ++k) long += k % 2 ? "长" : "串";
  check("long text", value(ws, "A401"), long);
}

function checkBig(path) {
  const ws = XLSX.readFile(path, { dense: false }).Sheets.Sheet1;
  let bad = 0;
  for (let r = 0; r < 20000 && bad < 10; ++r)
    for (let c = 0; c < 20; ++c) {
      const want = c % 2 ? `文本${r * 20 + c}内容` : r * 31 + c + 0.25;
      const got = value(ws, XLSX.utils.encode_cell({ c, r }));
      if (got !== want) {
        check(`cell ${r},${c}`, got, want);
        ++bad;
      }
    }
}

const args = process.argv.slice(2);
if (args.length === 1) checkW(args[0]);
else if (args.length === 2 && args[0] === "--texts") checkTexts(args[1]);
else if (args.length === 2 && args[0] === "--big") checkBig(args[1]);
else {
  console.error("usage: check_sheetjs.js [--texts|--big] FILE.xls");
  process.exit(2);
}
for (const e of errors.slice(0, 50)) console.log(e);
process.exit(errors.length ? 1 : 0);
