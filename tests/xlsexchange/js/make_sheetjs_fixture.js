#!/usr/bin/env node
// Writes tests/fixtures/xls/sheetjs.xls with SheetJS: a workbook another program made, with texts
// in LABEL records and a compound file whose root is named "R".
//   node make_sheetjs_fixture.js OUT.xls
"use strict";
const XLSX = require("xlsx");

const rows = [
  ["名称", "数量", "金额", "备注"],
  ["苹果", 3, 12.5, true],
  ["香蕉", -12, 0.1, "abc"],
  ["合计", 123456789, 1e300, null],
];
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(rows), "表一");
XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([["x"]]), "Second");
XLSX.writeFile(wb, process.argv[2], { bookType: "biff8" });
