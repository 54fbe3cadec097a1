#!/usr/bin/env python3
"""Runs gridprobe over the review's command scripts and checks its answers.

    gridprobe_check.py PATH/TO/gridprobe
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

PROBE = sys.argv[1]
GIF = bytes.fromhex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b")
failures = []


def run(script):
    out = subprocess.run([PROBE], input=script.encode(), capture_output=True, check=True, timeout=120).stdout
    return [json.loads(line) for line in out.decode().splitlines()]


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


dump = run("sheet S 10 10\nview 800 600\nmerge 2 2 4 4\nmerge 3 3 6 6\ndump\n")[-1]
check("merge replaces the merge it meets", dump["merges"], [[3, 3, 6, 6]])
check("merge selects", (dump["select"], dump["focus"], dump["events"]), ([3, 3, 6, 6], [3, 3], []))

check("sizes refused", run("sheet S 300 5\nsheet S -1 5\n"), [False, False])

dump = run("sheet S 200 3\nset SetBold 0 0 199 2 1\nset SetBold 5 1 5 1 0\nset SetBold 5 1 5 1 1\ndump\n")[-1]
check("one pooled look", [s["count"] for s in dump["styles"]], [600])
check("every cell styled", len(dump["cells"]), 600)

dump = run("sheet S 200 3\nmerge 0 0 100 0\ndump\n")[-1]
check("merge refusal", (dump["messages"], dump["merges"]), (["组合单元格的行数和列数不能超过100!"], []))

# Geometry, texts and selection events.
answers = run("""sheet S 6 8
view 400 150
colwidth 1 60
colwidth 2 0
colwidth 3 100
rowheight 2 30
fixed 1 1
scroll 1 0
rangerect 3 1 4 2
hittest 30 10
paintranges
merge 3 1 4 2
mergerect 4 2 1.5
text 0 0 你好\\x80
text 0 1 \U0001F600
text 9 9 x
select 0 0 2 2 1 1
dump
""")
check("geometry", answers[1:5], [[120, 38, 300, 87], [-1, -1], [0, 0, 0, 0, 2, 5, 1, 6], [3, 1, 4, 2, 150, 29, 270, 74]])
check("text errors", answers[5:7], [{"error": "not-cp936"}, {"error": "invalid-arg"}])
dump = answers[-1]
check("raw bytes kept", dump["cells"][0]["hex"], "c4e3bac380")
check("event", dump["events"], [[0, 0, 2, 2, 1, 1]])

# Pictures keep their bytes.
with tempfile.TemporaryDirectory() as tmp:
    gif = os.path.join(tmp, "a b.gif")
    with open(gif, "wb") as f:
        f.write(GIF)
    text = os.path.join(tmp, "t.gif")
    with open(text, "w") as f:
        f.write("no picture\n")
    answers = run(f"sheet S 3 1\naddpic Logo {gif}\naddpic logo {gif}\naddpic Logo {gif}\naddpic T {text}\n"
                  f"addpic C {gif}\ncellpic 0 0 Logo 0 0 0\ncellpic 1 0 logo 0 5 -1\ncellpic 2 0 C 1 0 0\n"
                  f"delpic logo\ndump\n")
    check("addpic", answers[1:5], [True, True, False, False])
    dump = answers[-1]
    check("picture bytes", [(p["name"], p["size"], p["sha256"], p["image"]) for p in dump["pictures"]],
          [(n, 43, hashlib.sha256(GIF).hexdigest(), [1, 1]) for n in ("Logo", "C")])
    # The cell that showed "logo" shows nothing now (and has nothing else to list).
    check("cells follow", [(c["c"], c["pic"], c["flags"]) for c in dump["cells"]], [(0, 0x80, 0), (2, 0x81, 0x90)])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("gridprobe: all checks passed")
