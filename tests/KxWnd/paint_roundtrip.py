#!/usr/bin/env python3
"""Prints the painting fixtures to PDF with tplrender and reads them back: the capital
amount as text, every cell item's characters by area, and the barcodes with zbarimg.
usage: paint_roundtrip.py TPLRENDER FIXTURE_DIR"""
import os
import subprocess
import sys
import tempfile


def crop(pdf, x, y, w, h):
    out = subprocess.run(['pdftotext', '-r', '96', '-x', str(x + 1), '-y', str(y + 1), '-W', str(w - 2), '-H',
                          str(h - 2), pdf, '-'], check=True, capture_output=True).stdout.decode()
    return ''.join(out.split())


def main():
    render, fixtures = sys.argv[1], sys.argv[2]
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f'{what}: got {got!r}, want {want!r}')

    with tempfile.TemporaryDirectory() as tmp:
        e = os.path.join(tmp, 'e.pdf')
        subprocess.run([render, '--mode', '3', e, os.path.join(fixtures, 'edit-capitals.tpl')], check=True)
        expect('edit capitals', crop(e, 0, 0, 794, 1123), '壹万零伍拾元整')

        c3 = os.path.join(tmp, 'c3.pdf')
        subprocess.run([render, '--mode', '3', c3, os.path.join(fixtures, 'cells.tpl')], check=True)
        cases = [((100, 100, 105, 40), '￥123450'), ((100, 115, 15, 25), '￥'), ((190, 115, 15, 25), '0'),
                 ((100, 200, 200, 40), '※壹贰叁肆伍'), ((100, 300, 204, 30), '贰零零肆零贰零壹拾'),
                 ((100, 400, 140, 20), '123456'), ((100, 420, 140, 20), '789012'), ((100, 500, 100, 30), '100080'),
                 ((100, 600, 204, 30), '二○○四一十○一十○'), ((100, 700, 105, 40), '￥123')]
        for area, want in cases:
            expect(f'cells {area}', crop(c3, *area), want)
        whole = crop(c3, 0, 0, 794, 1123)
        for aid in '分角元百千万佰仟年月日密码限':  # 十 and 拾 are numerals of the dates too
            if aid in whole:
                failures.append(f'printed page shows the form caption {aid}')

        for name in ('barcode.tpl', 'barcode-snug.tpl'):
            b = os.path.join(tmp, 'b.pdf')
            subprocess.run([render, '--mode', '3', b, os.path.join(fixtures, name)], check=True)
            subprocess.run(['pdftoppm', '-r', '300', '-png', b, os.path.join(tmp, 'b')], check=True)
            scan = subprocess.run(['zbarimg', '-q', '--raw', os.path.join(tmp, 'b-1.png')], capture_output=True)
            expect(name, scan.stdout.decode().strip(), '9787302101994')

    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
