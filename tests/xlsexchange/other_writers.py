#!/usr/bin/env python3
"""Workbooks as other programs write them, each beside a control that differs only in the point at
hand, built with struct; and what xlrd reads in them.

other_writers.py OUTDIR writes OUTDIR/*.xls and, when xlrd is there, OUTDIR/xlrd.txt: one line a
workbook that xlrd opens, its name, a tab, and the texts of the first sheet's cells A1:C3 and A350
joined by "|" (numbers as General shows them, TRUE/FALSE, error texts)."""
import os
import struct
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
import xls_bytes as X  # noqa: E402

SS = 512
CELLS = [(r, c) for r in range(3) for c in range(3)] + [(349, 0)]


def entry(name, typ, child=X.NOSTREAM, start=X.ENDOFCHAIN, size=0):
    raw = name.encode("utf-16-le") + b"\0\0" if name else b""
    return (raw.ljust(64, b"\0") + struct.pack("<HBB", len(raw), typ, 1) +
            struct.pack("<III", X.NOSTREAM, X.NOSTREAM, child) + b"\0" * 36 + struct.pack("<IQ", start, size))


def compound(stream, declared=None, cut=None, minifat=False, minishift=6, order=None, mini=False):
    """A version 3 compound file: the FAT (sector 0), the directory (1), a mini FAT (2) when
    `minifat` or `mini`, then the stream's sectors, last in the file, logical sector i at place
    order[i]. With `mini` they hold the root's mini stream and the workbook lies in it. The
    directory gives the workbook (with `mini`, the root) `declared` bytes, by default what it
    holds; the file is cut to `cut` bytes."""
    fixed = 3 if minifat or mini else 2
    body = stream.ljust((len(stream) + 63) // 64 * 64, b"\0") if mini else stream
    n = (len(body) + SS - 1) // SS
    order = order or list(range(n))
    assert fixed + n <= 128 and sorted(order) == list(range(n))
    fat = [X.FREESECT] * 128
    fat[0], fat[1] = X.FATSECT, X.ENDOFCHAIN
    if fixed == 3:
        fat[2] = X.ENDOFCHAIN
    for i in range(n):
        fat[fixed + order[i]] = fixed + order[i + 1] if i + 1 < n else X.ENDOFCHAIN
    placed = [b""] * n
    for i in range(n):
        placed[order[i]] = body[i * SS:(i + 1) * SS].ljust(SS, b"\0")
    first = fixed + order[0]
    size = len(body) if declared is None else declared
    if mini:
        nmini = len(body) // 64
        mfat = [i + 1 for i in range(nmini)]
        mfat[-1] = X.ENDOFCHAIN
        dirs = entry("Root Entry", 5, child=1, start=first, size=size) + entry("Workbook", 2, start=0,
                                                                              size=len(stream))
    else:
        mfat = [X.ENDOFCHAIN]  # a mini FAT for a mini stream that holds nothing
        dirs = entry("Root Entry", 5, child=1) + entry("Workbook", 2, start=first, size=size)
    dirs = dirs.ljust(SS, b"\0")
    head = bytearray(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16)
    head += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, minishift) + b"\0" * 6
    head += struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, 2 if fixed == 3 else X.ENDOFCHAIN, fixed - 2,
                        X.ENDOFCHAIN, 0)
    head += struct.pack("<109I", 0, *([X.FREESECT] * 108))
    sectors = [struct.pack("<128I", *fat), dirs]
    if fixed == 3:
        sectors.append(struct.pack("<%dI" % len(mfat), *mfat).ljust(SS, b"\xff"))
    data = bytes(head) + b"".join(sectors + placed)
    return data[:cut] if cut is not None else data


def formulas(ids):
    """Formula cells with cached results under the FORMULA id ids[0]; text results in STRING
    records of id ids[1], one after an ARRAY record of id ids[2]."""
    fid, sid, aid = ids

    def formula(r, c, result):
        return X.rec(fid, X.cell_hdr(r, c) + result + struct.pack("<HIH", 0, 0, 0))

    special = lambda kind, v=0: struct.pack("<BBBBBBH", kind, 0, v, 0, 0, 0, 0xFFFF)
    text = lambda s: X.rec(sid, X.ustr(s))
    array = X.rec(aid, struct.pack("<HHBBHIH", 1, 1, 0, 0, 0, 0, 0))
    return (formula(1, 0, struct.pack("<d", 200)) + formula(1, 1, special(0)) + text("公式") +
            formula(1, 2, special(1, 1)) + formula(2, 0, special(0)) + array + text("数组") +
            formula(2, 1, special(2, 0x07)) + formula(2, 2, struct.pack("<d", 0.25)))


def main(out):
    os.makedirs(out, exist_ok=True)
    files = {}
    simple = X.workbook([("S", X.number(0, 0, 1.5) + X.label(0, 1, "x"))])

    # The workbook stream's name: "Workbook" (the control), Excel 5's "Book" and a report
    # generator's "BOOK" holding BIFF8; a "Book" holding BIFF5.
    files["name_workbook.xls"] = X.cfb(simple)[0]
    files["name_book.xls"] = X.cfb(simple, name="Book")[0]
    files["name_book_upper.xls"] = X.cfb(simple, name="BOOK")[0]
    files["name_book_biff5.xls"] = X.cfb(X.bof(0x0005, 0x0500) + X.EOF_REC, name="Book")[0]

    # The compound file around a stream in normal sectors, last in the file (the control); with a
    # mini FAT for an empty mini stream; a mini sector size that is not 64 (no mini stream read);
    # the last sector cut short by the file's end, which comes after the stream's last record
    # though the directory declares whole sectors, with the sectors in order and not, with the
    # mini FAT as well, and the mini stream cut so; cut inside a record, and a chain whose short
    # sector is not its last (damaged).
    rows = b"".join(X.number(r, 0, r) for r in range(3, 350))
    big = X.workbook([("S", X.number(0, 0, 1.5) + X.label(0, 1, "x") + rows)])
    whole = (len(big) + SS - 1) // SS * SS
    end = 3 * SS + len(big)  # where the stream's records end (with a mini FAT, a sector later)
    n = whole // SS
    swapped = [1, 0] + list(range(2, n))
    files["cfb_regular.xls"] = compound(big)
    files["cfb_minifat.xls"] = compound(big, minifat=True)
    files["cfb_minishift.xls"] = compound(big, minishift=0)
    files["cfb_cut.xls"] = compound(big, declared=whole, cut=end)
    files["cfb_cut_chain.xls"] = compound(big, declared=whole, cut=end, order=swapped)
    files["cfb_cut_minifat.xls"] = compound(big, declared=whole, cut=end + SS, minifat=True)
    small = X.workbook([("S", X.number(0, 0, 1.5) + X.label(0, 1, "x") + X.number(349, 0, 349))])
    assert len(small) % 64  # so that the cut falls inside the workbook's last mini sector
    files["cfb_cut_mini.xls"] = compound(small.ljust(len(small) // 64 * 64 + 64, b"\0"), mini=True,
                                         cut=4 * SS + len(small))
    files["cfb_cut_record.xls"] = compound(big, declared=whole, cut=end - 10)
    files["cfb_cut_early.xls"] = compound(big, declared=whole, cut=end, order=[n - 1] + list(range(n - 1)))

    # Formula cells under the BIFF8 FORMULA id (the control) and the BIFF3 and BIFF4 ones, their
    # text results in STRING records of BIFF8 or BIFF2 id after an ARRAY record of either.
    for name, ids in (("formula_0006.xls", (0x0006, 0x0207, 0x0221)),
                      ("formula_0206.xls", (0x0206, 0x0207, 0x0221)),
                      ("formula_0406.xls", (0x0406, 0x0007, 0x0021))):
        files[name] = X.cfb(X.workbook([("S", X.number(0, 0, 1.5) + X.label(0, 1, "x") + formulas(ids))]))[0]

    for name, data in files.items():
        X.write(out, name, data)
    try:
        import xlrd
    except ImportError:
        return
    lines = []
    for name in sorted(files):
        try:
            sh = xlrd.open_workbook(os.path.join(out, name), logfile=open(os.devnull, "w")).sheet_by_index(0)
        except Exception:  # noqa: BLE001 - a workbook xlrd refuses has no line
            continue
        lines.append(name + "\t" + "|".join(shown(sh, r, c) for r, c in CELLS))
    with open(os.path.join(out, "xlrd.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def shown(sh, r, c):
    import xlrd
    if r >= sh.nrows or c >= sh.ncols:
        return ""
    cell = sh.cell(r, c)
    if cell.ctype == xlrd.XL_CELL_NUMBER:
        return str(int(cell.value)) if cell.value == int(cell.value) else "%.15g" % cell.value
    if cell.ctype == xlrd.XL_CELL_BOOLEAN:
        return "TRUE" if cell.value else "FALSE"
    if cell.ctype == xlrd.XL_CELL_ERROR:
        return xlrd.error_text_from_code[cell.value]
    return str(cell.value)


if __name__ == "__main__":
    main(sys.argv[1])
