#!/usr/bin/python3
"""Checks workbook W (written by xls_write_reference) with xlrd, an independent reader."""
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    errors = []

    def check(what, got, want):
        if got != want:
            errors.append("%s: got %r, want %r" % (what, got, want))

    check("sheet names", book.sheet_names(), ["数据", "空表"])
    sh = book.sheet_by_index(0)
    check("A1", sh.cell_value(0, 0), "名称")
    check("B1", sh.cell_value(0, 1), 12.5)
    check("C1", sh.cell_value(0, 2), -7.0)
    check("D1", sh.cell_value(0, 3), "中文测试ABC")
    check("A2", sh.cell_value(1, 0), "abc")
    check("B2", sh.cell_value(1, 1), 45322.0)
    check("C2", sh.cell_value(1, 2), 0.1)
    check("empty sheet rows", book.sheet_by_index(1).nrows, 0)

    xf = book.xf_list[sh.cell_xf_index(0, 0)]
    font = book.font_list[xf.font_index]
    check("A1 font name", font.name, "宋体")
    check("A1 font height", font.height, 240)
    check("A1 bold", font.weight >= 700, True)
    check("A1 italic", bool(font.italic), True)
    check("A1 underline", font.underline_type, 1)
    check("A1 struck out", bool(font.struck_out), True)
    check("A1 font colour", font.colour_index, 10)
    check("A1 horizontal", xf.alignment.hor_align, 2)
    check("A1 vertical", xf.alignment.vert_align, 1)
    b = xf.border
    check("A1 borders", (b.left_line_style, b.top_line_style, b.right_line_style, b.bottom_line_style),
          (1, 2, 0, 1))
    check("A1 fill", (xf.background.fill_pattern, xf.background.pattern_colour_index), (1, 13))
    check("merged cells", sh.merged_cells, [(2, 4, 1, 3)])
    check("width A", sh.colinfo_map[0].width, 3200)
    check("width C", sh.colinfo_map[2].width, 1280)
    check("height 0", sh.rowinfo_map[0].height, 600)
    check("height 3", sh.rowinfo_map[3].height, 255)

    a10 = book.xf_list[sh.cell_xf_index(9, 0)]
    check("A10 fill colour", a10.background.pattern_colour_index, 22)
    check("A10 font colour", book.font_list[a10.font_index].colour_index, 10)

    # The border box on columns 1-3, rows 5-7: codes 0, 1, 2, 9.
    for r in range(5, 8):
        for c in range(1, 4):
            bb = book.xf_list[sh.cell_xf_index(r, c)].border
            want = (0, 1 if r == 5 else 0, 2 if c == 3 else 0, 2 if r == 7 else 0)
            check("box %d,%d" % (r, c),
                  (bb.left_line_style, bb.top_line_style, bb.right_line_style, bb.bottom_line_style), want)

    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
