#!/usr/bin/env python3
"""Drives kxprops over the inspector fixtures as a reviewer's script does.

usage: props_cli.py KXPROPS FIXTURE_DIR
"""
import json
import os
import struct
import subprocess
import sys
import tempfile

PROPS, FIX = sys.argv[1], sys.argv[2]
failures = []


def run(*args, code=0):
    r = subprocess.run([PROPS, *args], capture_output=True, text=True)
    if r.returncode != code:
        failures.append(f'{args}: exit {r.returncode}, wanted {code}; stderr {r.stderr!r}')
    return r.stdout.splitlines(), r.stderr


def check(what, got, wanted):
    if got != wanted:
        failures.append(f'{what}: got {got!r}, wanted {wanted!r}')


kinds = os.path.join(FIX, 'kinds.tpl')
with tempfile.TemporaryDirectory() as tmp:
    out = os.path.join(tmp, 'out.tpl')

    lines = []
    for i in range(13):
        lines += run('rows', kinds, str(i))[0]
    check('group headers', sum(line.startswith('==') for line in lines), 53)
    check('properties', sum(not line.startswith('==') for line in lines), 184)
    check('label font row', 'TProp_Text_Font\t字体\t宋体(10pt)\t1\t1' in run('rows', kinds, '2')[0], True)
    check('capitals highest place', 'TProp_UpperCurrency_High\t最高位\t百万\t2\t1' in run('rows', kinds, '10')[0],
          True)

    types = run('choices', kinds, '7', '类型')[0]
    check('barcode types', (len(types), types[0], types[-1]), (23, 'Code_2_5_interleaved', 'CodeEAN128C'))
    check('third currency sign', run('choices', kinds, '6', '货币符号')[0][2], '欧元€')

    check('euro', run('set', kinds, '3', out, '货币符号=€')[0], ['€'])
    with open(kinds, 'rb') as f:
        check('euro before', f.read().count(b'\x01\x00\x00\x00\x80'), 0)
    with open(out, 'rb') as f:
        check('euro after', f.read().count(b'\x01\x00\x00\x00\x80'), 1)
    check('cell spacing', run('set', kinds, '12', out, '单元格间距=3')[0], ['2.91(mm)'])
    with open(out, 'rb') as f:
        check('cells and spacing', f.read().count(b'\x06\x00\x00\x00\x0b\x00\x00\x00'), 1)

    refused = os.path.join(tmp, 'refused.tpl')
    for item, texts, message in [('3', ['名称='], '名称不能为空！'),
                                 ('3', ['名称=combobox1'], '名称已被其他部件使用！'),
                                 ('12', ['单元格个数=0'], '单元格个数必须大于0！'),
                                 ('6', ['最低位=万', '最高位=十'], '最高位不能低于最低位！')]:
        _, err = run('set', kinds, item, refused, *texts, code=3)
        check(f'message of {texts}', err.strip().splitlines()[-1:], [message])
        check(f'nothing written for {texts}', os.path.exists(refused), False)
    check('bad width', run('set', kinds, '0', out, '粗细=12abc')[0], ['1'])
    run('set', kinds, '3', out, '名称=Edit1')

    order = os.path.join(FIX, 'order.tpl')
    check('input order', run('inputorder', order, out)[0], ['Edit1(TKxEdit)', 'Edit2(TKxEdit)', 'Date1(TKxDate)'])
    with open(out, 'rb') as f, open(os.path.join(FIX, 'order.json')) as j:
        data = f.read()
        check('numbered', [struct.unpack_from('<i', data, o)[0] for o in json.load(j)], [0, 1, 2])
    check('block up', run('inputorder', os.path.join(FIX, 'five.tpl'), out, 'up=1,3')[0],
          [f'{n}(TKxEdit)' for n in 'BADCE'])
    check('print items', run('printitems', os.path.join(FIX, 'printitems.tpl'))[0],
          ['C1(TKxComboBox)', 'D1(TKxDate)', 'U1(TKxUpperCurrency)', 'E2(TKxEdit)', 'E1(TKxEdit)'])
    run('formulas', order, out, '合计 = Edit1*2', '   ', 'Date1=Edit2')
    with open(out, 'rb') as f:
        check('formulas', f.read().endswith('合计 = Edit1*2\r\nDate1=Edit2\r\n'.encode('gb2312')), True)

    bad = os.path.join(tmp, 'bad.tpl')
    with open(bad, 'wb') as f:
        f.write(b'not a template')
    _, err = run('rows', bad, '0', code=2)
    check('bad template', err.strip().splitlines()[-1:], ['文件格式不正确!'])
    run('rows', kinds, '13', code=1)
    run('frobnicate', code=1)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
