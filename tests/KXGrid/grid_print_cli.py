#!/usr/bin/env python3
"""Runs gridprobe's printing commands over the fixtures of tests/fixtures/grid-print and checks
the layouts, the printed PDFs (read back with poppler) and the preview.

    grid_print_cli.py PATH/TO/gridprobe FIXTURE_DIR OUT_DIR
"""
import json
import os
import re
import subprocess
import sys

PROBE, FIXTURES, OUT = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(OUT, exist_ok=True)
failures = []


def run(fixture, *commands):
    with open(os.path.join(FIXTURES, fixture + ".cmd"), encoding="utf-8") as f:
        script = f.read() + "".join(c + "\n" for c in commands)
    out = subprocess.run([PROBE], input=script.encode(), capture_output=True, check=True, timeout=300).stdout
    return json.loads(out.decode().splitlines()[-1])


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def pdfinfo(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    return dict(line.split(":", 1) for line in out.splitlines() if ":" in line)


def words(path):
    """Per page: word -> (xMin, yMin, xMax) in points."""
    xml = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True).stdout
    return [dict((w, (float(a), float(b), float(c))) for a, b, c, w in
                 re.findall(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]+)<', p))
            for p in xml.split("<page ")[1:]]


def pages_in_order(path, order):
    """The title rows, title column, cells and placeholders of each page of wide-long."""
    pages = words(path)
    cols, rows = [(1, 2), (3, 4)], [(1, 47), (48, 94), (95, 120)]
    seq = [(cols[i % 2], rows[i // 2]) for i in range(6)] if order == "across" else \
        [(cols[i // 3], rows[i % 3]) for i in range(6)]
    check(f"{order}: pages", len(pages), 6)
    for k, (t, ((c1, c2), (r1, r2))) in enumerate(zip(pages, seq), 1):
        check(f"{order} page {k}: header", ("第%d页" % k in t, "共6页" in t), (True, True))
        check(f"{order} page {k}: footer", {"工资表", "2026-12-12", "09:05:07"} <= set(t), True)
        if "第%d页" % k in t:
            check(f"{order} page {k}: header top", abs(t["第%d页" % k][1] - 51) <= 1, True)
        if "09:05:07" in t:
            check(f"{order} page {k}: footer right", abs(t["09:05:07"][2] - 541.5) <= 1, True)
        cells = {(int(m[1]), int(m[2])) for m in (re.fullmatch(r"R(\d+)C(\d+)", w) for w in t) if m}
        want_rows, want_cols = {0, 121} | set(range(r1, r2 + 1)), {0} | set(range(c1, c2 + 1))
        check(f"{order} page {k}: cells", cells, {(r, c) for r in want_rows for c in want_cols})
        x, y, _ = t.get("R%dC%d" % (r1, c1), (0, 0, 0))
        check(f"{order} page {k}: first cell", (abs(x - 129.75) <= 1, abs(y - 88.7) <= 1.5), (True, True))


layout = run("wide-long", "layout")
check("wide-long layout", layout, {
    "paper": [794, 1123], "printable": [650, 934], "cols": [[1, 2], [3, 4]],
    "rows": [[1, 47], [48, 94], [95, 120]], "header": [16, 72, 68, 722, 84], "footer": [12, 72, 1043, 722, 1055],
    "pages": [[0, 0, 72, 94], [1, 0, 72, 94], [0, 1, 72, 94], [1, 1, 72, 94], [0, 2, 72, 94], [1, 2, 72, 94]]})
check("down first", run("wide-long", "prt PrintOrder 1", "layout")["pages"],
      [[0, 0, 72, 94], [0, 1, 72, 94], [0, 2, 72, 94], [1, 0, 72, 94], [1, 1, 72, 94], [1, 2, 72, 94]])
over = run("over-wide", "layout")
check("over-wide", (over["cols"], len(over["pages"])), ([[0, 0], [1, 1], [2, 2]], 3))
zero = run("zero-area", "layout")
check("zero-area", (zero["printable"], zero["cols"], zero["rows"], zero["pages"]), ([0, 934], [], [], []))

z = os.path.join(OUT, "z.pdf")
if os.path.exists(z):
    os.remove(z)
check("zero-area prints nothing", run("zero-area", "printpdf " + z),
      {"printed": False, "message": "页边距过大, 纸张上没有可打印的区域!"})
check("no file", os.path.exists(z), False)
check("no body rows", run("wide-long", "prt TopTitleRowCount 500", "printpdf " + z),
      {"printed": False, "message": "工作表没有可打印的内容!"})

wl = os.path.join(OUT, "wide-long.pdf")
check("printed", run("wide-long", "printpdf " + wl), {"printed": True})
info = pdfinfo(wl)
check("pdfinfo", (info.get("Title", "").strip(), info.get("Pages", "").strip(), info.get("Page size", "").strip()),
      ("KXGrid Document - 工资表", "6", "595 x 842 pts (A4)"))
fonts = subprocess.run(["pdffonts", wl], capture_output=True, text=True).stdout.splitlines()[2:]
check("fonts embedded, with unicode maps", [f.split()[-5:-2:2] for f in fonts], [["yes", "yes"]] * len(fonts))
pages_in_order(wl, "across")
wd = os.path.join(OUT, "wide-long-down.pdf")
run("wide-long", "prt PrintOrder 1", "printpdf " + wd)
pages_in_order(wd, "down")

r = os.path.join(OUT, "range.pdf")
run("wide-long", f"printpdf {r} 2 3")
check("range", [("第2页" in p, "第3页" in p, "共6页" in p) for p in words(r)], [(True, False, True), (False, True, True)])
check("range refused", run("wide-long", f"printpdf {r} 4 2"), {"printed": False, "message": "起始页不能大于结束页!"})
m = os.path.join(OUT, "margins.pdf")
run("wide-long", f"printpdf {m} margins=18,36")
first = words(m)[0]
check("printable margins", (abs(first["R1C1"][0] - 147.75) <= 1, abs(first["第1页"][1] - 87) <= 1), (True, True))
for name, commands, size in [("landscape", ["prt PaperOrientation 0"], "842 x 595 pts (A4)"),
                             ("letter", ["prt PaperCode 1", "prt Width 2159", "prt Height 2794"],
                              "612 x 792 pts (letter)"),
                             ("custom", ["prt PaperCode 0", "prt Width 1000", "prt Height 1500"], "283 x 425 pts")]:
    path = os.path.join(OUT, name + ".pdf")
    run("wide-long", *commands, "printpdf " + path)
    check(name, pdfinfo(path).get("Page size", "").strip(), size)
check("landscape pages", pdfinfo(os.path.join(OUT, "landscape.pdf")).get("Pages", "").strip(), "10")
o = os.path.join(OUT, "over-wide.pdf")
run("over-wide", "printpdf " + o)
over_pages = words(o)
check("over-wide pages", len(over_pages), 3)
if len(over_pages) == 3:
    check("over-wide page 2", sorted(w for w in over_pages[1] if re.fullmatch(r"R\d+C\d+", w)), ["R0C1", "R1C1"])

png = os.path.join(OUT, "preview.png")
check("preview", run("wide-long", "preview " + png),
      {"page": "1/6", "offset": [83, 0], "hbar": None, "vbar": [0, 463, 700]})
check("preview png", os.path.getsize(png) > 0, True)
check("preview 50 %", run("wide-long", f"preview {png} zoom=50"),
      {"page": "1/6", "offset": [281, 49], "hbar": None, "vbar": None})
check("preview page 6", run("wide-long", f"preview {png} page=6")["page"], "6/6")
check("preview drag", run("wide-long", f"preview {png} drag=-50,-20")["vbar"], [20, 463, 700])
check("preview without pages", run("zero-area", f"preview {png}")["page"], "0/0")

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
