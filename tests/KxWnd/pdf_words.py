#!/usr/bin/env python3
"""Reads `pdftotext -bbox` output on stdin and prints one line per word:
the text, then xMin, yMin, xMax and yMax in points.

usage: pdftotext -bbox FILE.pdf - | pdf_words.py
"""
import html
import re
import sys

WORD = re.compile(r'<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">(.*?)</word>')


def number(text):
    return f'{float(text):.3f}'.rstrip('0').rstrip('.')


def main():
    out = sys.stdout
    for m in WORD.finditer(sys.stdin.read()):
        out.write(' '.join([html.unescape(m.group(5))] + [number(v) for v in m.groups()[:4]]) + '\n')


if __name__ == '__main__':
    main()
