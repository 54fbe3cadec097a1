#!/usr/bin/env python3
"""Compares the module rows of the symbologies no decoder reads with zint's.

usage: barcode_modules.py PATH/TO/barcode_render
Exits 0 when every row matches, 1 otherwise.
"""
import itertools
import os
import subprocess
import sys

RENDER = sys.argv[1] if len(sys.argv) > 1 else 'build-test/bin/barcode_render'
ENV = dict(os.environ, QT_QPA_PLATFORM='offscreen')


def zint_rows(typ, data):
    args = {1: ['-b', '7'], 2: ['-b', '2'], 10: ['-b', '47', '--vers=1'], 11: ['-b', '40']}[typ]
    out = subprocess.run(['zint', '--dump', *args, '-d', data], capture_output=True, text=True, check=True).stdout
    rows = []
    for line in filter(str.strip, out.splitlines()):
        r = ''.join(f'{int(c, 16):04b}' for c in line.replace(' ', '')).rstrip('0')
        if typ in (1, 2):  # zint's wide elements are 3 modules, ours 2
            r = ''.join(k * (2 if n == 3 else n) for k, n in ((k, len(list(g))) for k, g in itertools.groupby(r)))
        if typ == 11:  # zint adds a correction digit (10 modules before the frame bar); we do not
            r = r[:-11] + r[-1:]
        rows.append(r)
    return rows


def our_rows(typ, data):
    out = subprocess.run([RENDER, '--type', str(typ), '--text', data, '--modules'], capture_output=True, text=True,
                         env=ENV, check=True).stdout
    return out.split()


failures = 0
for typ, data in ((1, '1234567890'), (2, '1234567890'), (10, '1234567'), (11, '12345'), (11, '0')):
    ours, theirs = our_rows(typ, data), zint_rows(typ, data)
    if ours == theirs:
        print(f'{typ} same')
    else:
        failures += 1
        print(f'{typ} {data}: differs\n  ours  {ours}\n  zint  {theirs}')
sys.exit(1 if failures else 0)
