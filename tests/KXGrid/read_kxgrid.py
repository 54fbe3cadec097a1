#!/usr/bin/env python3
"""Decodes a grid binary workbook file ("KXGRID1.0") and prints it as JSON: every sheet with its
counts, print parameters, styles, number formats, pictures (size and SHA-256), selection, merges,
sizes, flags and cells; texts as hexadecimal code page 936 bytes. Written from the file's byte
tables, independently of the grid's own reader. Exits 1 on a damaged file.

    read_kxgrid.py FILE
"""
import hashlib
import json
import struct
import sys


class Damaged(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n < 0 or self.pos + n > len(self.data):
            raise Damaged("%d bytes wanted at %d of %d" % (n, self.pos, len(self.data)))
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def byte(self):
        return self.take(1)[0]

    def word(self):
        return struct.unpack("<h", self.take(2))[0]

    def uword(self):
        return struct.unpack("<H", self.take(2))[0]

    def int(self):
        return struct.unpack("<i", self.take(4))[0]

    def uint(self):
        return struct.unpack("<I", self.take(4))[0]

    def bool(self):
        return self.byte() != 0

    def length(self):
        """(length, utf16) of a string's prefix."""
        utf16 = False
        n = self.byte()
        if n < 0xFF:
            return n, utf16
        n = self.uword()
        if n == 0xFFFE:
            utf16 = True
            n = self.byte()
            if n < 0xFF:
                return n, utf16
            n = self.uword()
        if n < 0xFFFF:
            return n, utf16
        n = self.uint()
        if n >= 0x80000000:
            raise Damaged("string length %#x" % n)
        return n, utf16

    def string(self):
        n, utf16 = self.length()
        if not utf16:
            return self.take(n)
        text = self.take(2 * n).decode("utf-16-le", "surrogatepass")
        return b"".join(b"\x80" if ch == "\u20ac" else ch.encode("gbk", "replace") for ch in text)

    def count(self, min_record):
        n = self.int()
        if n < 0 or n * min_record > len(self.data) - self.pos:
            raise Damaged("count %d" % n)
        return n


def header_footer(r):
    return dict(Content=r.string().hex(), Align=r.byte(), FontName=r.string().hex(), FontSize=r.int(),
                FontBold=r.bool(), FontItalic=r.bool(), Underline=r.bool(), StrikeOut=r.bool())


def print_block(r):
    p = dict(PaperOrientation=r.byte(), PaperCode=r.word())
    for k in ("Width", "Height", "Left", "Top", "Right", "Bottom", "PaperHeaderPos", "PaperFooterPos"):
        p[k] = r.int()
    p["HorzCenter"] = r.bool()
    p["VertCenter"] = r.bool()
    p["ZoomScale"] = r.int()
    p["AdjustOnePage"] = r.bool()
    p["TopTitleRowCount"] = r.int()
    p["BottomTitleRowCount"] = r.int()
    p["LeftTitleColCount"] = r.int()
    p["PrintOrder"] = r.byte()
    p["PaperHeader"] = header_footer(r)
    p["PaperFooter"] = header_footer(r)
    return p


def general_style(r):
    s = dict(FontName=r.string().hex(), FontSize=r.word())
    for k in ("Bold", "Italic", "Underline", "StrikeOut"):
        s[k] = r.bool()
    s["HorzAlign"] = r.byte()
    s["VertAlign"] = r.byte()
    for k in ("LeftBorder", "TopBorder", "RightBorder", "BottomBorder"):
        s[k] = r.word()
    s["BgColor"] = r.uint()
    s["FgColor"] = r.uint()
    s["ReadOnly"] = r.bool()
    return s


def number_format(r):
    kind = r.int()
    f = dict(ShowFormat=kind)
    if kind == 1:
        f.update(HideZero=r.bool(), DecimalWidth=r.word(), ThousandSplit=r.bool(), NegativeFmt=r.word(),
                 CurSymbol=r.word())
    elif kind == 2:
        f.update(HideZero=r.bool(), DecimalWidth=r.word())
    elif kind == 3:
        f.update(DataTimeFormat=r.word())
    return f


def pairs(r):
    return [[r.int(), r.int()] for _ in range(r.count(8))]


def sheet(r):
    s = dict(name=r.string().hex(), cols=r.int(), rows=r.int(), fixedCols=r.int(), fixedRows=r.int())
    s["prt"] = print_block(r)
    s["styles"] = [general_style(r) for _ in range(r.count(26))]
    s["formats"] = [number_format(r) for _ in range(r.count(4))]
    pictures = []
    for _ in range(r.count(5)):
        name = r.string()
        data = r.take(r.int())
        pictures.append(dict(name=name.hex(), size=len(data), sha256=hashlib.sha256(data).hexdigest()))
    s["pictures"] = pictures
    s["select"] = [r.int() for _ in range(4)]
    s["focus"] = [r.int() for _ in range(2)]
    s["merges"] = [[r.int() for _ in range(4)] for _ in range(r.count(16))]
    s["heights"] = pairs(r)
    s["widths"] = pairs(r)
    s["flags"] = pairs(r)
    cells = []
    for _ in range(r.count(21)):
        c = dict(row=r.int(), col=r.int(), text=r.string().hex(), style=r.int(), format=r.int())
        marker = r.int()
        if marker == 1:
            c["pic"] = [r.byte(), r.byte()]
        elif marker == -1:
            c["pic"] = None
        else:
            raise Damaged("picture marker %d" % marker)
        cells.append(c)
    s["cells"] = cells
    return s


def decode(data):
    r = Reader(data)
    signature = r.string()
    if signature != b"KXGRID1.0":
        raise Damaged("signature %r" % signature)
    return dict(sheets=[sheet(r) for _ in range(r.count(150))])


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        workbook = decode(data)
    except Damaged as e:
        print("damaged: %s" % e, file=sys.stderr)
        return 1
    sys.stdout.write(json.dumps(workbook, indent=1, sort_keys=True) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
