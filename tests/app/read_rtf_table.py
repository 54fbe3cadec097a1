#!/usr/bin/env python3
"""Reads the table rows of an RTF file, independently of the program's writer.

    read_rtf_table.py FILE

Prints JSON: {"rows": [[text, ...], ...], "bold": [[bool, ...], ...], "sides": [[n, ...], ...],
"cellx": [[twips, ...], ...]}: per table row its cell texts, whether each cell's text is bold,
how many of the four borders each cell defines with a style (\\brdrs) and width, and the right
edges. Text comes from \\uN (with the \\ucN fallback skipped, surrogate pairs joined), \\'hh bytes
in the document's code page, and plain characters; \\line is a line break, \\tab a tab.
Standard library only.
"""
import json
import re
import sys

TOKEN = re.compile(rb"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([\r\n]+)|([^\\{}\r\n]+)", re.S)
SKIP_DESTINATIONS = {b"fonttbl", b"colortbl", b"stylesheet", b"info", b"pict", b"header", b"footer"}
BORDERS = {b"clbrdrt", b"clbrdrl", b"clbrdrb", b"clbrdrr"}


class State:
    def __init__(self, other=None):
        self.bold = other.bold if other else False
        self.uc = other.uc if other else 1
        self.skip = other.skip if other else False


def read(data):
    codepage = "cp1252"
    m = re.search(rb"\\ansicpg(\d+)", data)
    if m:
        codepage = "cp" + m.group(1).decode()
    stack = [State()]
    rows, bold_rows, sides_rows, cellx_rows = [], [], [], []
    cells, bolds = [], []
    text_units = []  # UTF-16 code units of the current cell
    pending_bytes = bytearray()
    cell_bold = False
    defs_sides, defs_cellx = [], []
    border_side, side_count = None, 0
    skip_fallback = 0
    group_start = False

    def units(s):
        b = s.encode("utf-16-le", "surrogatepass")
        return [b[i : i + 2] for i in range(0, len(b), 2)]

    def flush_bytes():
        if pending_bytes:
            text_units.extend(units(bytes(pending_bytes).decode(codepage, errors="replace")))
            pending_bytes.clear()

    def add_text(s, state):
        nonlocal cell_bold
        flush_bytes()
        text_units.extend(units(s))
        if s.strip() and state.bold:
            cell_bold = True

    def cell_text():
        flush_bytes()
        return b"".join(text_units).decode("utf-16-le", errors="surrogatepass")

    for m in TOKEN.finditer(data):
        word, arg, hexbyte, symbol, brace, newline, plain = m.groups()
        state = stack[-1]
        if brace == b"{":
            stack.append(State(state))
            group_start = True
            continue
        first_in_group, group_start = group_start, False
        if brace == b"}":
            flush_bytes()
            stack.pop()
            skip_fallback = 0
            continue
        if newline:
            continue
        if state.skip:
            continue
        if skip_fallback and (plain or hexbyte or symbol):
            if plain:
                take = min(skip_fallback, len(plain))
                skip_fallback -= take
                plain = plain[take:]
                if not plain:
                    continue
            else:
                skip_fallback -= 1
                continue
        if word:
            skip_fallback = 0
            if word in SKIP_DESTINATIONS:
                state.skip = True
            elif word == b"b":
                state.bold = arg is None or arg != b"0"
            elif word == b"plain":
                state.bold = False
            elif word == b"uc":
                state.uc = int(arg)
            elif word == b"u":
                flush_bytes()
                n = int(arg)
                if n < 0:
                    n += 65536
                text_units.append(n.to_bytes(2, "little"))
                if state.bold:
                    cell_bold = True
                skip_fallback = state.uc
            elif word == b"line":
                add_text("\n", state)
            elif word == b"tab":
                add_text("\t", state)
            elif word == b"trowd":
                defs_sides, defs_cellx = [], []
                side_count = 0
            elif word in BORDERS:
                border_side = word
            elif word == b"brdrs" and border_side:
                side_count += 1
                border_side = None
            elif word == b"cellx":
                defs_sides.append(side_count)
                defs_cellx.append(int(arg))
                side_count = 0
            elif word == b"cell":
                cells.append(cell_text())
                bolds.append(cell_bold)
                text_units.clear()
                cell_bold = False
            elif word == b"row":
                rows.append(cells)
                bold_rows.append(bolds)
                sides_rows.append(defs_sides)
                cellx_rows.append(defs_cellx)
                cells, bolds = [], []
            continue
        if symbol:
            if symbol == b"*" and first_in_group:
                state.skip = True
            elif symbol in (b"\\", b"{", b"}"):
                add_text(symbol.decode(), state)
            elif symbol == b"~":
                add_text("\u00a0", state)
            continue
        if hexbyte:
            pending_bytes.append(int(hexbyte, 16))
            if state.bold:
                cell_bold = True
            continue
        if plain:
            # Bytes beyond ASCII in plain text are in the document's code page.
            pending_bytes.extend(plain)
            if plain.strip() and state.bold:
                cell_bold = True
    return {"rows": rows, "bold": bold_rows, "sides": sides_rows, "cellx": cellx_rows}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: read_rtf_table.py FILE\n")
        return 2
    with open(sys.argv[1], "rb") as f:
        table = read(f.read())
    sys.stdout.write(json.dumps(table, ensure_ascii=False) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
