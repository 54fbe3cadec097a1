#!/usr/bin/python3
"""The batch benchmark's input, from a fixed seed:

  make_bench_batch.py OUTDIR [ROWS [WIDTHxHEIGHT | text]]

rows.csv             a title line (f01 … f20, code), then ROWS rows (default 1000) of 20 texts of 4-12
                     characters (ASCII and Chinese) and one 13-digit code
rows.xls             the same rows without the title line (xlwt)
bench_batch.tpl      600 x 374 units (or WIDTH x HEIGHT, the layout stretched to it): edits f01 … f20 in
                     two columns of ten (input orders 0 … 19), a Code 128B barcode "code" (input order 20)
                     under them
bench_batch.glabels  the same layout on a label of the same size (159 x 99 mm): text fields in
                     "AR PL UMing CN" 10 pt, a Code 128 barcode, merged from rows.csv (absolute path)

"text" makes the text-heavy slip instead, 600 x 374: the twenty edits shrink their font to fit
(auto-fit) and are 280, 200, 120, 90 and 60 units wide by turns down each column, so some texts fit at
their own size and some shrink; each text is 2-7 Chinese characters, one in three followed by 2-6
digits. The glabels fields shrink to fit too.
first_row.txt        the first row's texts, one a line, for checking page 1
floor.txt            the layout for batch_floor: "page W H PAPER_W_MM PAPER_H_MM", a line "text L T W H FIT"
                     for each edit in column order (FIT 1 when it shrinks to fit), "barcode L T W H"
"""
import os
import random
import sys
from xml.sax.saxutils import quoteattr

import xlwt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'fixtures'))
from make_fillin_fixtures import box, edit, ext80, head, i32, s, template, u8  # noqa: E402

UNITS_PER_MM = 3.779527
CHINESE = '收款人账号开户银行地址电话金额摘要用途备注日期单位名称部门经办复核会计出纳记账审核票据凭证'
ASCII = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghjkmnpqrstuvwxyz0123456789'
FIELDS = ['f%02d' % (i + 1) for i in range(20)]
CODE_CELL = (300, 310, 280, 50)
# The slip's size in units; make_bench_batch.py stretches the layout to another size.
PAGE = [600, 374]
# The text-heavy slip: auto-fit edits of these widths by turns.
TEXT_SLIP = [False]
TEXT_WIDTHS = [280, 200, 120, 90, 60]


def stretched(l, t, w, h):
    sx, sy = PAGE[0] / 600, PAGE[1] / 374
    return round(l * sx), round(t * sy), round(w * sx), round(h * sy)


def edit_cell(i):
    # Two columns of ten: f01-f10 on the left, f11-f20 on the right.
    col, row = divmod(i, 10)
    width = TEXT_WIDTHS[row % len(TEXT_WIDTHS)] if TEXT_SLIP[0] else 280
    return stretched(10 + col * 295, 10 + row * 29, width, 26)


def code_cell():
    return stretched(*CODE_CELL)


def barcode_128b(l, t, w, h, name, order):
    # Kind 7: type 6 (Code 128B), no checksum, reserved, angle 0, reserved, module width 1.
    return 7, (head(l, t, w, h) + box(0) + u8(6) + u8(0) + u8(2) + i32(0) + u8(1) + ext80(1.0) + s(name) +
               s(b'') + u8(1) + u8(0) + i32(order))


def slip():
    items = [edit(*edit_cell(i), FIELDS[i], order=i, auto_fit=int(TEXT_SLIP[0])) for i in range(20)]
    items.append(barcode_128b(*code_cell(), 'code', 20))
    return template(items, width=PAGE[0], height=PAGE[1])


def mm(units):
    return '%.3fmm' % (units / UNITS_PER_MM)


def label_mm(units):
    # Whole millimetres, as the print dialog sizes the paper of a template.
    return '%dmm' % round(units / UNITS_PER_MM)


AFFINE = 'a0="1" a1="0" a2="0" a3="1" a4="0" a5="0"'


def glabels(csv_path):
    objects = []
    for i, name in enumerate(FIELDS):
        l, t, w, h = edit_cell(i)
        objects.append(
            '<Object-text x="%s" y="%s" w="%s" h="%s" justify="Left" valign="Top" auto_shrink="%s" %s>'
            '<Span font_family="AR PL UMing CN" font_size="10" font_weight="Regular" font_italic="False" '
            'color="0x000000ff" line_spacing="1"><Field name="%s"/></Span></Object-text>'
            % (mm(l), mm(t), mm(w), mm(h), TEXT_SLIP[0], AFFINE, name))
    l, t, w, h = code_cell()
    objects.append('<Object-barcode x="%s" y="%s" w="%s" h="%s" backend="gnu-barcode" style="Code128" text="True" '
                   'checksum="True" color="0x000000ff" field="code" %s/>' % (mm(l), mm(t), mm(w), mm(h), AFFINE))
    return ('<?xml version="1.0"?>\n<Glabels-document xmlns="http://glabels.org/xmlspec/3.0/">\n'
            '<Template brand="Bench" part="batch" size="Other" width="%(w)s" height="%(h)s" description="batch">'
            '<Meta category="label"/><Label-rectangle id="0" width="%(w)s" height="%(h)s" round="0mm">'
            '<Markup-margin size="1mm"/><Layout nx="1" ny="1" x0="0mm" y0="0mm" dx="%(w)s" dy="%(h)s"/>'
            '</Label-rectangle></Template>\n<Objects id="0" rotate="False">\n' % {'w': label_mm(PAGE[0]), 'h': label_mm(PAGE[1])} +
            '\n'.join(objects) +
            '\n</Objects>\n<Merge type="Text/Comma/Line1Keys" src=%s/>\n</Glabels-document>\n' % quoteattr(csv_path))


def text(rnd):
    if TEXT_SLIP[0]:
        chinese = ''.join(rnd.choice(CHINESE) for _ in range(rnd.randint(2, 7)))
        if rnd.random() < 1 / 3:
            chinese += ''.join(rnd.choice('0123456789') for _ in range(rnd.randint(2, 6)))
        return chinese
    n = rnd.randint(4, 12)
    return ''.join(rnd.choice(CHINESE if rnd.random() < 0.5 else ASCII) for _ in range(n))


def main():
    if len(sys.argv) not in (2, 3, 4):
        sys.exit('usage: make_bench_batch.py OUTDIR [ROWS [WIDTHxHEIGHT | text]]')
    out = os.path.abspath(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) >= 3 else 1000
    if len(sys.argv) == 4 and sys.argv[3] == 'text':
        TEXT_SLIP[0] = True
    elif len(sys.argv) == 4:
        PAGE[:] = [int(v) for v in sys.argv[3].split('x')]
    os.makedirs(out, exist_ok=True)
    rnd = random.Random(20081215)
    rows = [[text(rnd) for _ in FIELDS] + ['%013d' % rnd.randrange(10 ** 12, 10 ** 13)] for _ in range(count)]

    csv_path = os.path.join(out, 'rows.csv')
    with open(csv_path, 'w', encoding='utf-8', newline='') as f:
        f.write(','.join(FIELDS + ['code']) + '\n')
        for r in rows:
            f.write(','.join(r) + '\n')
    book = xlwt.Workbook(encoding='utf-8')
    sheet = book.add_sheet('Sheet1')
    for i, r in enumerate(rows):
        for c, v in enumerate(r):
            sheet.write(i, c, v)
    book.save(os.path.join(out, 'rows.xls'))
    with open(os.path.join(out, 'bench_batch.tpl'), 'wb') as f:
        f.write(slip())
    with open(os.path.join(out, 'bench_batch.glabels'), 'w', encoding='utf-8') as f:
        f.write(glabels(csv_path))
    with open(os.path.join(out, 'first_row.txt'), 'w', encoding='utf-8') as f:
        f.write('\n'.join(rows[0]) + '\n')
    with open(os.path.join(out, 'floor.txt'), 'w', encoding='utf-8') as f:
        f.write('page %d %d %s %s\n' % (PAGE[0], PAGE[1], label_mm(PAGE[0])[:-2], label_mm(PAGE[1])[:-2]))
        for i in range(len(FIELDS)):
            f.write('text %d %d %d %d %d\n' % (*edit_cell(i), int(TEXT_SLIP[0])))
        f.write('barcode %d %d %d %d\n' % code_cell())


if __name__ == '__main__':
    main()
