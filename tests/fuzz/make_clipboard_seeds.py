#!/usr/bin/env python3
"""Writes the clipboard fuzz seeds into tests/fuzz/clipboard-seeds/: the canvas fixtures' blocks
(accepted and refused), every item kind once (all-kinds.clip), two edits of one name and a
block of each kind with default fields. Findings of the fuzzer are added to that folder by
hand, named finding-*. Run from anywhere: python3 tests/fuzz/make_clipboard_seeds.py
"""
import glob
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..', 'fixtures'))
import make_canvas_fixtures as canvas  # noqa: E402
import make_template_fixtures as templates  # noqa: E402

out = os.path.join(here, 'clipboard-seeds')
os.makedirs(out, exist_ok=True)
for old in glob.glob(os.path.join(out, 'seed-*')):
    os.remove(old)

seeds = {}
with tempfile.TemporaryDirectory() as tmp:
    sys.argv = ['make_canvas_fixtures.py', tmp]
    canvas.main()
    for path in sorted(glob.glob(os.path.join(tmp, 'clip-*.bin'))):
        with open(path, 'rb') as f:
            seeds[os.path.basename(path)[len('clip-'):-len('.bin')]] = f.read()
seeds['all-kinds'] = templates.all_kinds()[1]
edit = canvas.edit(canvas.CLIPBOARD, 10, 10, 100, 30, 'Edit1')
seeds['two-edits'] = canvas.block([edit, edit])
seeds['mixed'] = canvas.block([canvas.line(canvas.CLIPBOARD, 5, 5, -20, 40), canvas.rect(canvas.CLIPBOARD, 0, 0, 5, 5),
                               canvas.label(canvas.CLIPBOARD, 30, 30, 60, 20)])
for name, data in seeds.items():
    with open(os.path.join(out, 'seed-' + name), 'wb') as f:
        f.write(data)
