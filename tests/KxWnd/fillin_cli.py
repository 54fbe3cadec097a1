#!/usr/bin/env python3
"""Fills in the fixtures with kxfillin and reads the results back: formula results in the
dump, the values round trip, the printed words by position (pdftotext -bbox through
pdf_words.py), stray grey pixels, the background bitmap kept off the paper, and the refusal
of bad templates.
usage: fillin_cli.py KXFILLIN FIXTURE_DIR"""
import glob
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# Word, x range, y range in points: item rectangles shifted by (96, 48) and scaled by 0.75.
WORDS = [('ABC', 147, 372, 111, 133.5), ('收款人', 372, 447, 111, 133.5),
         ('1,234,567.50', 147, 222, 148.5, 171), ('2469135.00', 147, 222, 186, 208.5),
         ('2008', 147, 198, 313.5, 336), ('01', 198, 249, 313.5, 336), ('05', 249, 300, 313.5, 336)]
WORDS += [(w, 147 + 30 * i, 177 + 30 * i, 223.5, 253.5) for i, w in enumerate('￥123450')]
CHECK_BOX = (196, 468, 30, 30)  # the check item at 96 dpi, offsets included


def run(args, **kw):
    return subprocess.run(args, capture_output=True, **kw)


def dump(out):
    return {fields[1]: fields[2] for fields in (line.split('\t') for line in out.decode('gbk').splitlines())
            if len(fields) == 4}


def ppm_pixels(path):
    data = open(path, 'rb').read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b'P6', fields[0]
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def main():
    kxfillin, fix = sys.argv[1], sys.argv[2]
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f'{what}: got {got!r}, want {want!r}')

    with tempfile.TemporaryDirectory() as tmp:
        def path(name):
            return os.path.join(tmp, name)

        # Formula results: an integer division, a float, a text copy, and a function call that
        # the canvas calculator does not know.
        with open(path('t.tpl'), 'wb') as f:
            f.write(open(os.path.join(fix, 'fill_formulas_base.tpl'), 'rb').read() +
                    b'N=7/2\r\nM=7/2.0\r\nT=A\r\nS=SUM(A)\r\n')
        with open(path('v.tsv'), 'wb') as f:
            f.write(b'0\tA\tabc\t\n')
        r = run([kxfillin, '--today', '2008-01-05', '--values', path('v.tsv'), '--dump', path('t.tpl')])
        expect('recalculation exit', r.returncode, 0)
        got = dump(r.stdout)
        expect('recalculation', [got.get(n) for n in 'NMTS'], ['3', '3.5', 'abc', ''])

        # Values leave and come back unchanged; cleared, only the barcode keeps its data.
        values = os.path.join(fix, 'fill_values.tpl')
        a = run([kxfillin, '--today', '2008-01-05', '--dump', values], check=True).stdout
        with open(path('a.tsv'), 'wb') as f:
            f.write(a)
        b = run([kxfillin, '--today', '2008-01-05', '--values', path('a.tsv'), '--dump', values], check=True).stdout
        expect('round trip', b, a)
        cleared = dump(run([kxfillin, '--clear', '--dump', values], check=True).stdout)
        expect('cleared', cleared, {'E': '', 'C': '', 'D': '', 'M': '', 'B': '9787302101994', 'P': '', 'W': '',
                                    'U': '', 'K': 'N', 'Z': ''})

        # The printed bill.
        pdf = path('b.pdf')
        r = run([kxfillin, '--today', '2008-01-05', '--values', os.path.join(fix, 'fill_paint.tsv'), '--pdf', pdf,
                 '--dpi', '600', '--offset', '96', '48', os.path.join(fix, 'fill_paint.tpl')])
        expect('print exit', r.returncode, 0)
        info = run(['pdfinfo', pdf], check=True).stdout.decode()
        expect('pages', 'Pages:           1' in info, True)
        expect('A4', '(A4)' in info, True)
        bbox = run(['pdftotext', '-bbox', pdf, '-'], check=True).stdout
        listed = run([sys.executable, os.path.join(HERE, 'pdf_words.py')], input=bbox, check=True).stdout.decode()
        words = []
        for line in listed.splitlines():
            text, *box = line.rsplit(' ', 4)
            words.append((text, [float(v) for v in box]))
        for text, x0, x1, y0, y1 in WORDS:
            inside = [w for w, (a0, b0, a1, b1) in words
                      if w == text and x0 - 0.01 <= a0 and a1 <= x1 + 0.01 and y0 - 0.01 <= b0 and b1 <= y1 + 0.01]
            if not inside:
                failures.append(f'word {text} not inside x {x0}-{x1}, y {y0}-{y1}: {listed!r}')
        expect('HIDDEN printed', any(w == 'HIDDEN' for w, _ in words), False)

        # PPM is pdftoppm's default output; this poppler has no -ppm switch.
        run(['pdftoppm', '-r', '96', '-aa', 'no', '-aaVector', 'no', pdf, path('p')], check=True)
        width, height, pixels = ppm_pixels(glob.glob(path('p*.ppm'))[0])
        cx, cy, cw, ch = CHECK_BOX
        grey = [(i // 3 % width, i // 3 // width) for i in range(0, len(pixels), 3) if pixels[i:i + 3] == b'\x80\x80\x80']
        stray = [(x, y) for x, y in grey if not (cx - 1 <= x <= cx + cw and cy - 1 <= y <= cy + ch)]
        expect('grey pixels outside the check', stray[:5], [])

        g = path('g.pdf')
        run([kxfillin, '--pdf', g, '--dpi', '600', '--offset', '0', '0', os.path.join(fix, 'fill_bg.tpl')], check=True)
        images = run(['pdfimages', '-list', g], check=True).stdout.decode().splitlines()[2:]
        expect('background on paper', [i for i in images if i.split()[3:5] == ['200', '100']], [])

        # Three records, three pages.
        with open(path('three.tsv'), 'wb') as f:
            f.write(b'3\tPayee\tONE\t\n\n3\tPayee\tTWO\t\n\n3\tPayee\tTHREE\t\n')
        three = path('three.pdf')
        run([kxfillin, '--values', path('three.tsv'), '--pdf', three, '--dpi', '300', '--offset', '0', '0',
             os.path.join(fix, 'fill_paint.tpl')], check=True)
        for page, word in enumerate(['ONE', 'TWO', 'THREE'], 1):
            text = run(['pdftotext', '-f', str(page), '-l', str(page), three, '-'], check=True).stdout.decode()
            expect(f'page {page}', word in text.split(), True)
        expect('page count', 'Pages:           3' in run(['pdfinfo', three], check=True).stdout.decode(), True)

        # Bad templates: refused at once with the format message, nothing dumped.
        bad = sorted(glob.glob(os.path.join(fix, 'bad_*.tpl')))
        expect('bad fixtures', len(bad), 7)
        for name in bad:
            start = time.monotonic()
            r = run([kxfillin, '--dump', name], timeout=10)
            took = time.monotonic() - start
            expect(f'{name} exit', r.returncode, 1)
            expect(f'{name} stderr', '文件格式不正确!' in r.stderr.decode(), True)
            expect(f'{name} stdout', r.stdout, b'')
            if took > 1:
                failures.append(f'{name} took {took:.2f} s')
        r = run([kxfillin, '/nonexistent.tpl'])
        expect('missing exit', r.returncode, 1)
        expect('missing stderr', r.stderr.decode().startswith('打开文件失败：'), True)

    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
