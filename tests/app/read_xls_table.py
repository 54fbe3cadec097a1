#!/usr/bin/python3
"""xlrd's view of a workbook as JSON, for the app tests:
  read_xls_table.py FILE.xls
prints {"sheets": [{"name", "rows": [[cell, ...], ...], "types": [[xlrd cell type, ...]],
"formats": [[number format code, ...]], "bold": [[bool, ...]], "sides": [[thin sides 0-4, ...]],
"widths": [colinfo width or null, ...]}]}.
Numbers come as numbers, date cells (type 3) as "yyyy-mm-dd hh:mm:ss" as xlrd reads the date, everything
else as text; an empty cell is "" (type 0 or 6)."""
import json
import sys

import xlrd


def main(path):
    book = xlrd.open_workbook(path, formatting_info=True)
    sheets = []
    for sh in book.sheets():
        rows, types, formats, bold, sides = [], [], [], [], []
        for r in range(sh.nrows):
            values = sh.row_values(r)
            types.append([sh.cell_type(r, c) for c in range(sh.ncols)])
            for c in range(sh.ncols):
                if types[-1][c] == xlrd.XL_CELL_DATE:
                    values[c] = xlrd.xldate.xldate_as_datetime(values[c], book.datemode).strftime('%Y-%m-%d %H:%M:%S')
            rows.append(values)
            formats.append([book.format_map[book.xf_list[sh.cell_xf_index(r, c)].format_key].format_str
                            for c in range(sh.ncols)])
            b_row, s_row = [], []
            for c in range(sh.ncols):
                xf = book.xf_list[sh.cell_xf_index(r, c)]
                b_row.append(book.font_list[xf.font_index].weight >= 700)
                br = xf.border
                s_row.append(sum(1 for s in (br.left_line_style, br.top_line_style, br.right_line_style,
                                             br.bottom_line_style) if s == 1))
            bold.append(b_row)
            sides.append(s_row)
        widths = [sh.colinfo_map[c].width if c in sh.colinfo_map else None for c in range(sh.ncols)]
        sheets.append({"name": sh.name, "rows": rows, "types": types, "formats": formats, "bold": bold,
                       "sides": sides, "widths": widths})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
