#!/usr/bin/python3
"""xlrd's view of the demo workbook that tests/KXGrid/xls_demo.gridprobe exports:
  check_demo_xlrd.py FILE.xls      exits 0 when everything matches, else prints what differs."""
import sys

import xlrd

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append("%s: %r, expected %r" % (what, got, expected))


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    check("names", book.sheet_names(), ["票据数据", "Sheet名"])
    sh = book.sheet_by_index(0)
    for (r, c), value in {(0, 2): 12.5, (1, 1): 0.125, (1, 2): 7.0}.items():
        check("number %d,%d" % (r, c), (sh.cell_type(r, c), sh.cell_value(r, c)), (xlrd.XL_CELL_NUMBER, value))
    check("D1", (sh.cell_type(0, 3), sh.cell_value(0, 3)), (xlrd.XL_CELL_TEXT, "中文€"))
    check("D2", (sh.cell_type(1, 3), sh.cell_value(1, 3)), (xlrd.XL_CELL_TEXT, "1,000"))
    check("A2", sh.cell_value(1, 0), "汉" * 1500)
    for r, c in [(2, 0), (2, 1), (2, 3), (3, 0), (3, 3)]:
        check("blank %d,%d" % (r, c), sh.cell_value(r, c), "")
    check("merges", sh.merged_cells, [(2, 3, 1, 3)])
    check("widths", [sh.colinfo_map[c].width for c in range(4)], [3840, 2560, 1920, 6400])
    check("heights", [sh.rowinfo_map[r].height for r in range(4)], [450, 285, 375, 600])

    def xf(r, c):
        return book.xf_list[sh.cell_xf_index(r, c)]

    def font(r, c):
        return book.font_list[xf(r, c).font_index]

    a1, f = xf(0, 0), font(0, 0)
    check("A1 font", (f.name, f.height, f.weight, f.italic, f.underline_type, f.colour_index),
          ("宋体", 240, 700, 1, 1, 10))
    check("A1 fill", (a1.background.fill_pattern, a1.background.pattern_colour_index), (1, 13))
    check("A1 align", (a1.alignment.hor_align, a1.alignment.vert_align), (2, 1))
    b = a1.border
    check("A1 lines", (b.left_line_style, b.top_line_style, b.right_line_style, b.bottom_line_style), (1, 1, 1, 1))
    b1, f = xf(0, 1), font(0, 1)
    check("B1 font", (f.name, f.height, f.colour_index), ("黑体", 200, 12))
    check("B1 fill", b1.background.pattern_colour_index, 22)
    check("B1 align", (b1.alignment.hor_align, b1.alignment.vert_align), (3, 0))
    check("A4 bottom", xf(3, 0).border.bottom_line_style, 2)
    check("D4 colour", font(3, 3).colour_index, 23)

    sh2 = book.sheet_by_index(1)
    check("sheet 2 size", (sh2.nrows, sh2.ncols), (2, 3))
    check("sheet 2 cells", [sh2.cell_value(r, c) for r in range(2) for c in range(3)], [""] * 6)

    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
