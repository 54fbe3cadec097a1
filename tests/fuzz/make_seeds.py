#!/usr/bin/env python3
"""Writes the fuzz seeds: every expression of expcalc_vectors.tsv plus a 300-level nesting.

A seed is one byte choosing the calculator (0: empty function table, 1: the library) followed
by the expression in code page 936. Run from anywhere: python3 tests/fuzz/make_seeds.py
"""
import os
import shutil

here = os.path.dirname(os.path.abspath(__file__))
vectors = os.path.join(here, '..', 'KxWnd', 'expcalc_vectors.tsv')
out = os.path.join(here, 'expcalc-seeds')
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)

seeds = []
with open(vectors, encoding='utf-8') as f:
    for line in f:
        line = line.rstrip('\n')
        if not line or line.startswith('#'):
            continue
        mode, expression, _ = line.split('\t', 2)
        seeds.append((1 if mode.startswith('library') else 0, expression))
seeds.append((0, '(1+' * 300 + '1' + ')' * 300))
seeds.append((1, 'SIN(' * 300 + '1' + ')' * 300))

seen = set()
n = 0
for calc, expression in seeds:
    data = bytes([calc]) + expression.encode('cp936')
    if data in seen:
        continue
    seen.add(data)
    n += 1
    with open(os.path.join(out, f'seed-{n:03d}'), 'wb') as f:
        f.write(data)
print(f'{n} seeds')
