#!/usr/bin/python3
"""xlrd side of the exchange library's benchmark:
  bench_xlrd.py read FILE.xls     open_workbook, every cell_value; a checksum
  bench_xlrd.py read-styled FILE.xls   the same with formatting_info=True (the styles read too)
  bench_xlrd.py sample FILE.xls   "row<TAB>col<TAB>text" of every 997th cell of the used area,
                                  column by column, as kxxls_bench sample prints it"""
import sys

import xlrd


def shown(cell):
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return "%.15g" % cell.value
    return "" if cell.ctype == xlrd.XL_CELL_EMPTY else str(cell.value)


def main(mode, path):
    book = xlrd.open_workbook(path, formatting_info=(mode == "read-styled"))
    if mode in ("read", "read-styled"):
        cells = total = 0
        for sh in book.sheets():
            for c in range(sh.ncols):
                for r in range(sh.nrows):
                    v = sh.cell_value(r, c)
                    if v != "":
                        cells += 1
                        total += len(str(v))
        print("cells %d checksum %d" % (cells, total))
        return 0
    sh = book.sheet_by_index(0)
    k = 0
    for c in range(sh.ncols):
        for r in range(sh.nrows):
            if k % 997 == 0:
                print("%d\t%d\t%s" % (r, c, shown(sh.cell(r, c))))
            k += 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
