#!/usr/bin/env node
// SheetJS side of the exchange library's benchmark:
//   node bench_sheetjs.js write OUT.xls   the bench workbook (the cells of kxxls_bench write),
//                                         aoa_to_sheet, writeFile with bookType "biff8"
//   node bench_sheetjs.js read FILE.xls   readFile, every cell's displayed text `w`; a checksum
"use strict";
const XLSX = require("xlsx");

const ROWS = 65536, COLS = 20;
const POOL = Array.from(
  "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动" +
  "同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自" +
  "二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日" +
  "那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变");

function mix(x) {
  x = (x ^ (x >>> 16)) >>> 0;
  x = Math.imul(x, 0x7feb352d) >>> 0;
  x = (x ^ (x >>> 15)) >>> 0;
  x = Math.imul(x, 0x846ca68b) >>> 0;
  return (x ^ (x >>> 16)) >>> 0;
}
function text(seed) {
  const len = 4 + (mix(seed) % 9);
  let s = "";
  for (let k = 0; k < len; ++k) s += POOL[mix((Math.imul(seed, 31) + k + 1) >>> 0) % POOL.length];
  return s;
}
const pad2 = (n) => (n < 10 ? "0" : "") + n;
function cell(r, c) {
  const i = (r * COLS + c) >>> 0;
  const h = mix((i + 1) >>> 0);
  if (c % 2) return text(h % 8 === 0 ? (0x40000000 + ((h >>> 3) % 200)) >>> 0 : i);
  switch ((c >> 1) % 3) {
    case 0: return h % 100000;
    case 1: return Number(`${h % 1000000}.${pad2((h >>> 20) % 100)}`);
    default: return Number(`-${1 + (h % 50000)}.${pad2((h >>> 8) % 100)}`);
  }
}

const [mode, file] = process.argv.slice(2);
if (mode === "write") {
  const aoa = new Array(ROWS);
  for (let r = 0; r < ROWS; ++r) {
    const row = new Array(COLS);
    for (let c = 0; c < COLS; ++c) row[c] = cell(r, c);
    aoa[r] = row;
  }
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(aoa), "Sheet1");
  XLSX.writeFile(wb, file, { bookType: "biff8" });
} else if (mode === "read") {
  const wb = XLSX.readFile(file);
  let cells = 0, sum = 0;
  for (const name of wb.SheetNames) {
    const ws = wb.Sheets[name];
    if (!ws["!ref"]) continue;
    const range = XLSX.utils.decode_range(ws["!ref"]);
    for (let c = range.s.c; c <= range.e.c; ++c)
      for (let r = range.s.r; r <= range.e.r; ++r) {
        const v = ws[XLSX.utils.encode_cell({ c, r })];
        if (v && v.w !== undefined && v.w !== "") {
          ++cells;
          sum = (sum + v.w.length) % 1000000007;
        }
      }
  }
  console.log(`cells ${cells} checksum ${sum}`);
} else {
  console.error("usage: bench_sheetjs.js write OUT.xls | read FILE.xls");
  process.exit(2);
}
