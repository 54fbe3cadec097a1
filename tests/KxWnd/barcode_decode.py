#!/usr/bin/env python3
"""Draws barcodes with barcode_render and reads them back with zbarimg and ZXingReader.

usage: barcode_decode.py PATH/TO/barcode_render
Exits 0 when every symbol decodes to the expected data, 1 otherwise.
"""
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

RENDER = sys.argv[1] if len(sys.argv) > 1 else 'build-test/bin/barcode_render'
TMP = tempfile.mkdtemp(prefix='barcode_decode_')
ENV = dict(os.environ, QT_QPA_PLATFORM='offscreen')
ENV.setdefault('XDG_RUNTIME_DIR', TMP)


def mod10(digits):
    s = sum(int(d) * (3 if i % 2 == 0 else 1) for i, d in enumerate(reversed(digits)))
    return str((10 - s % 10) % 10)


def render(name, typ, text=None, hexdata=None, checksum=False, angle=0, scale=4):
    path = os.path.join(TMP, name + '.png')
    args = [RENDER, '--type', str(typ), '--png', path, '--angle', str(angle), '--scale', str(scale)]
    args += ['--text-hex', hexdata] if hexdata is not None else ['--text', text]
    if checksum:
        args.append('--checksum')
    r = subprocess.run(args, capture_output=True, text=True, env=ENV)
    if r.returncode != 0:
        raise RuntimeError(f'render failed ({r.returncode}): {r.stderr.strip()}')
    return path, r.stdout.rstrip('\n')


def zbar(path, *options, xml=False):
    args = ['zbarimg', '-q', '--nodbus', *options]
    if xml:
        args.append('--xml')
    r = subprocess.run(args + [path], capture_output=True, text=True)
    return r.stdout.rstrip('\n')


def zxing(path, one_line=False):
    r = subprocess.run(['ZXingReader'] + (['-1'] if one_line else []) + [path], capture_output=True, text=True)
    return r.stdout.rstrip('\n')


def xml_symbols(out):
    """(type, orientation, modifiers, data) of every symbol of zbarimg's XML."""
    found = []
    for m in re.finditer(r"<symbol ([^>]*)>.*?<data><!\[CDATA\[(.*?)\]\]></data>", out, re.S):
        attrs = dict(re.findall(r"(\w+)='([^']*)'", m.group(1)))
        found.append((attrs.get('type'), attrs.get('orientation'), attrs.get('modifiers', ''), m.group(2)))
    return found


CASES = []


def case(fn):
    CASES.append(fn)
    return fn


def expect(label, got, want):
    if got != want:
        raise AssertionError(f'{label}: got {got!r}, want {want!r}')


def simple(name, typ, text, want, *options, checksum=False, angle=0, scale=4, shown=None, hexdata=None):
    def run():
        path, out = render(name, typ, text, hexdata=hexdata, checksum=checksum, angle=angle, scale=scale)
        if shown is not None:
            expect(name + ' shown text', out, shown)
        expect(name, zbar(path, *options), want)
    run.__name__ = name
    CASES.append(run)


for t, w in (('123456', '123456'), ('1234567', '01234567'), ('01234567899876543210', '01234567899876543210')):
    simple('i25_' + t, 0, t, 'I2/5:' + w, '-Si25.min-length=0')
simple('code39_check', 3, 'ABC-123', 'CODE-39:ABC-123W', checksum=True, shown='ABC-123')
c39all = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%'
simple('code39_all_90', 3, c39all, 'CODE-39:' + c39all, angle=90)
simple('code39_ascii', 4, 'Ab c!', 'CODE-39:A+B +C/A')
simple('code128a', 5, 'HELLO-128', 'CODE-128:HELLO-128')
printable = ''.join(chr(c) for c in range(0x20, 0x7F))
hexall = ''.join(f'{c:02X}' for c in range(0x20, 0x7F))
simple('code128b_all_0', 6, None, 'CODE-128:' + printable, hexdata=hexall)
simple('code128b_all_270', 6, None, 'CODE-128:' + printable, hexdata=hexall, angle=270)
simple('code128b_all_600dpi', 6, None, 'CODE-128:' + printable, hexdata=hexall, scale=6.25)
simple('code128b_check100', 6, '+L', 'CODE-128:+L')
simple('code128b_check101', 6, '.K', 'CODE-128:.K')
simple('code128c_odd', 7, '1234567', 'CODE-128:01234567')
for v in range(100):
    simple(f'code128c_{v:02d}', 7, f'{v:02d}', f'CODE-128:{v:02d}')
for t in ('TEST93', '0123456789ABCDEF'):
    simple('code93_' + t, 8, t, 'CODE-93:' + t)
simple('code93_ascii', 9, 'a$b%c/d+e', 'CODE-93:a$b%c/d+e')
simple('codabar', 12, '0123456789-$:/.+', 'Codabar:A0123456789-$:/.+B')
for t in ('9638507', '96385074'):
    simple('ean8_' + t, 13, t, 'EAN-8:96385074', checksum=True)
simple('ean13_600dpi', 14, '9787302101994', 'EAN-13:9787302101994', scale=6.25)
simple('ean13_fill', 14, '123', 'EAN-13:0000000000123')
for d in range(10):
    t = f'{d}23456789012'
    simple(f'ean13_first{d}', 14, t, 'EAN-13:' + t + mod10(t), checksum=True)
simple('upca', 15, '03600029145', 'UPC-A:036000291452', '-Supca.enable', checksum=True)
simple('upce0_check', 16, '654321', 'UPC-E:06543217', '-Supce.enable', checksum=True)
simple('upce0_typed7', 16, '0654321', 'UPC-E:00654322', '-Supce.enable', shown='0654321')
simple('supp2', 18, '12', 'EAN-2:12', '-Sean2.enable')
simple('supp5', 19, '52495', 'EAN-5:52495', '-Sean5.enable')


@case
def ean13_angles():
    for angle, orientation in ((0, 'UP'), (90, 'LEFT'), (180, 'DOWN'), (270, 'RIGHT')):
        path, _ = render(f'ean13_{angle}', 14, '9787302101994', angle=angle)
        expect(f'ean13 at {angle}', xml_symbols(zbar(path, xml=True)),
               [('EAN-13', orientation, '', '9787302101994')])


@case
def upce1_zxing():
    for text, want in (('654321', '16543214'), ('123456', '11234562')):
        path, _ = render('upce1_' + text, 17, text, checksum=True)
        out = zxing(path, one_line=True)
        expect('upce1 ' + text, out.split(' ', 1)[1] if ' ' in out else out, f'UPC-E "{want}"')


@case
def gs1():
    for typ, text, checksum, data in ((20, '123', True, '1236'), (21, 'ABC123', False, 'ABC123'),
                                      (22, '0109501101020917', False, '0109501101020917')):
        path, _ = render(f'gs1_{typ}', typ, text, checksum=checksum)
        expect(f'gs1 {typ} zbarimg', xml_symbols(zbar(path, xml=True)), [('CODE-128', 'UP', 'GS1', data)])
        out = zxing(path)
        expect(f'gs1 {typ} ZXing text', re.search(r'^Text:\s+"(.*)"$', out, re.M).group(1), data)
        expect(f'gs1 {typ} ZXing identifier', re.search(r'^Identifier:\s+(\S+)$', out, re.M).group(1), ']C1')


@case
def pdf_pages():
    # The same drawing through a PDF device: rasterised back and read.
    for typ, text, angle, want in ((14, '9787302101994', 0, 'EAN-13:9787302101994'),
                                   (6, 'Quillet-128', 90, 'CODE-128:Quillet-128')):
        base = os.path.join(TMP, f'pdf_{typ}_{angle}')
        r = subprocess.run([RENDER, '--type', str(typ), '--text', text, '--angle', str(angle), '--pdf', base + '.pdf'],
                           capture_output=True, text=True, env=ENV)
        expect(f'pdf {typ} render', (r.returncode, r.stderr.strip()), (0, ''))
        subprocess.run(['pdftoppm', '-r', '384', '-png', '-singlefile', base + '.pdf', base], check=True)
        expect(f'pdf {typ}', zbar(base + '.png'), want)


def run_case(fn):
    try:
        fn()
        return None
    except Exception as e:  # every failure is reported, the others still run
        return f'{fn.__name__}: {e}'


with ThreadPoolExecutor(max_workers=3) as pool:
    failures = [f for f in pool.map(run_case, CASES) if f]
for f in failures:
    print('FAIL', f)
print(f'{len(CASES) - len(failures)} of {len(CASES)} decode checks passed')
sys.exit(1 if failures else 0)
