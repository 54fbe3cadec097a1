#!/usr/bin/python3
"""xlwt side of the exchange benchmarks: the cells of bench_cells.h (20 columns; even columns
integers, two-decimal amounts and negative amounts, odd columns texts of 4-12 Chinese characters,
one in eight from a set of 200), the same hash as kxxls_bench and js/bench_sheetjs.js.
  bench_xlwt.py write OUT.xls [ROWS]   prepares the rows as lists first (not timed), then writes
                                       every cell with xlwt and saves; prints "write SECONDS"
  bench_xlwt.py write-cells CELLS OUT.xls
                                       the same for the cells of a file of "kind<TAB>text" lines, 20
                                       a row (kxxls_bench cells): kinds 0 and 1 numbers, 2 texts
ROWS defaults to 65536 (bench/xls); bench/grid_xls makes its 65535-row workbook with it."""
import sys
import time

import xlwt

COLS = 20
POOL = ("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动"
        "同工也能下过子说产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自"
        "二理起小物现实加量都两体制机当使点从业本去把性好应开它合还因由其些然前外天政四日"
        "那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变")
M = 0xFFFFFFFF


def mix(x):
    x ^= x >> 16
    x = (x * 0x7feb352d) & M
    x ^= x >> 15
    x = (x * 0x846ca68b) & M
    return x ^ (x >> 16)


def text(seed):
    n = 4 + mix(seed) % 9
    return "".join(POOL[mix((seed * 31 + k + 1) & M) % len(POOL)] for k in range(n))


def cell(r, c):
    i = (r * COLS + c) & M
    h = mix((i + 1) & M)
    if c % 2:
        return text((0x40000000 + (h >> 3) % 200) if h % 8 == 0 else i)
    kind = (c // 2) % 3
    if kind == 0:
        return h % 100000
    if kind == 1:
        return float("%d.%02d" % (h % 1000000, (h >> 20) % 100))
    return float("-%d.%02d" % (1 + h % 50000, (h >> 8) % 100))


def read_cells(path):
    values = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, text = line.rstrip("\n").split("\t", 1)
            values.append(int(text) if kind == "0" else float(text) if kind == "1" else text)
    return [values[i:i + COLS] for i in range(0, len(values), COLS)]


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "write-cells":
        data, path = read_cells(sys.argv[2]), sys.argv[3]
    elif len(sys.argv) in (3, 4) and sys.argv[1] == "write":
        rows = int(sys.argv[3]) if len(sys.argv) == 4 else 65536
        data, path = [[cell(r, c) for c in range(COLS)] for r in range(rows)], sys.argv[2]
    else:
        sys.exit("usage: bench_xlwt.py write OUT.xls [ROWS] | write-cells CELLS OUT.xls")
    start = time.monotonic()
    book = xlwt.Workbook(encoding="utf-8")
    sheet = book.add_sheet("Sheet1")
    for r, row in enumerate(data):
        out = sheet.row(r)
        for c, value in enumerate(row):
            out.write(c, value)
        if r % 4096 == 4095:
            sheet.flush_row_data()
    book.save(path)
    print("write %.3f" % (time.monotonic() - start))


if __name__ == "__main__":
    main()
