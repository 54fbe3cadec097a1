#!/usr/bin/python3
"""Reads workbooks written by xls_write_reference with xlrd, an independent reader:
  check_xlrd.py W.xls            workbook W: names, values, fonts, formats, merges, widths, heights
  check_xlrd.py --texts T.xls    the 3000 distinct texts and the one of 5000 characters
  check_xlrd.py --big B.xls      the workbook over 7 MB (DIFAT), every cell
Exits 1 and prints each difference when something reads wrong."""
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


def text_of(i):
    """The same texts as xls_write_reference --texts."""
    pieces = ["汉", "字", "a", "测", "B", "试", "7", "表", "格", "z"]
    s = str(i)
    length = 1 + (i * 7) % 40
    for k in range(len(s), length):
        s += pieces[(i + k * 3) % 10]
    return s


def check_texts(path):
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    errors = ["text %d: got %r" % (i, sh.cell_value(i // 10, i % 10))
              for i in range(3000) if sh.cell_value(i // 10, i % 10) != text_of(i)]
    if sh.cell_value(400, 0) != "串长" * 2500:
        errors.append("long text differs")
    for e in errors[:50]:
        print(e)
    return 1 if errors else 0


def check_big(path):
    sh = xlrd.open_workbook(path).sheet_by_index(0)
    errors = []
    if (sh.nrows, sh.ncols) != (20000, 20):
        errors.append("size %r" % ((sh.nrows, sh.ncols),))
    for r in range(min(sh.nrows, 20000)):
        row = sh.row_values(r)
        for c in range(20):
            want = "文本%d内容" % (r * 20 + c) if c % 2 else r * 31 + c + 0.25
            if row[c] != want:
                errors.append("cell %d,%d: got %r, want %r" % (r, c, row[c], want))
    for e in errors[:50]:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--texts":
        sys.exit(check_texts(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "--big":
        sys.exit(check_big(sys.argv[2]))
    sys.exit(main(sys.argv[1]))
