#!/usr/bin/env python3
"""Runs gridprobe's workbook commands the way reviewers' scripts do and checks the results.

    gridprobe_workbook_check.py PATH/TO/gridprobe FIXTURES/grid
"""
import json
import os
import subprocess
import sys
import tempfile

PROBE, FIXTURES = sys.argv[1], sys.argv[2]
HERE = os.path.dirname(os.path.abspath(__file__))
COMMITTED = os.path.join(HERE, "..", "fixtures", "grid")
failures = []


def run(script, env=None):
    out = subprocess.run([PROBE], input=script.encode(), capture_output=True, check=True, timeout=300,
                         env=dict(os.environ, **(env or {}))).stdout
    return [json.loads(line) for line in out.decode().splitlines()]


def check(what, got, want):
    if got != want:
        failures.append(f"{what}: got {str(got)[:300]!r}, want {str(want)[:300]!r}")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def decode(path):
    return subprocess.run([sys.executable, os.path.join(HERE, "read_kxgrid.py"), path], capture_output=True,
                          check=True).stdout


with tempfile.TemporaryDirectory() as tmp:
    # The command scripts build the golden files (${OUT} from the environment).
    for name in ("empty", "bold"):
        out = os.path.join(tmp, name + ".out.pd")
        with open(os.path.join(COMMITTED, name + ".cmd")) as f:
            answers = run(f.read(), {"OUT": out})
        check(name + ".cmd answers", answers[-1], True)
        check(name + ".cmd bytes", read(out), read(os.path.join(FIXTURES, name + ".pd")))

    # Load and save again: the same bytes, decoded as rich.json.
    rich2 = os.path.join(tmp, "rich2.pd")
    check("rich load/save", run(f"load {FIXTURES}/rich.pd\nsave {rich2}\n"), [True, True])
    check("rich bytes", read(rich2), read(os.path.join(FIXTURES, "rich.pd")))
    check("rich decoded", decode(rich2), read(os.path.join(FIXTURES, "rich.json")))
    dump = run(f"load {FIXTURES}/rich.pd\ndump all\n")[-1]
    check("dump all", [(s["name"], s["cols"], s["rows"]) for s in dump], [("数据", 6, 5), ("Sheet2", 1, 1)])

    # Damaged files: false, and the sheet that was there stays.
    hostile = os.path.join(FIXTURES, "hostile")
    for name in sorted(os.listdir(hostile)):
        answers = run(f"sheet Keep 1 1\nload {hostile}/{name}\ndump\n")
        check("hostile " + name, (answers[1], answers[2]["name"]), (False, "Keep"))

    # Through XML and back.
    rich_xml, rich3 = os.path.join(tmp, "rich.xml"), os.path.join(tmp, "rich3.pd")
    answers = run(f"load {FIXTURES}/rich.pd\nsavexml {rich_xml}\nloadxml {rich_xml}\nsave {rich3}\n")
    check("rich via XML", answers, [True] * 4)
    lint = subprocess.run(["xmllint", "--noout", "--relaxng", os.path.join(COMMITTED, "kxgrid.rng"), rich_xml],
                          capture_output=True)
    check("rich.xml fits the schema", (lint.returncode, lint.stderr.decode()[-300:]), (0, rich_xml + " validates\n"))
    check("rich via XML decoded", decode(rich3), read(os.path.join(FIXTURES, "rich-via-xml.json")))

    ex = os.path.join(tmp, "ex.xml")
    check("example", run(f"loadxml {COMMITTED}/example.xml\nsavexml {ex}\n"), [True, True])
    c14n = subprocess.run(["xmllint", "--c14n", ex], capture_output=True, check=True).stdout
    check("example canonical", c14n, read(os.path.join(COMMITTED, "example.c14n.xml")))

    answers = run(f"sheet Keep 1 1\nloadxml /nonexistent.xml\nloadxml {COMMITTED}/doctype.xml\n"
                  "loadurl ftp://127.0.0.1/x.xml\nloadurl http://127.0.0.1/x.xml idle=x\ndump\n")
    check("refused XML", (answers[1:5], answers[5]["name"]), ([False] * 4, "Keep"))
    check("environment", run("sheet ${GRIDPROBE_NAME} 1 1\ndump\n", {"GRIDPROBE_NAME": "Env"})[-1]["name"], "Env")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("gridprobe workbook commands: all checks passed")
