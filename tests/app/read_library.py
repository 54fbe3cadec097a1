#!/usr/bin/env python3
"""An independent reader of the template library files, for tests and reviews.

read_library.py FILE            Templates.dat: one line per node, depth first, root first:
                                "depth kind ischeque fileid name" (fileid "-" when empty; texts as
                                UTF-8, bytes code page 936 cannot decode as U+FFFD). A missing file is
                                the root "模板列表". A damaged file: the nodes whose own fields were
                                read whole (name, kind, id, flag, child count), then "模板列表文件已损坏：FILE" on stderr and exit 1.
read_library.py --aliases FILE  MyTemp.dat: "alias<TAB>fileid" per entry.
"""
import os
import struct
import sys

MAX_TREE_BYTES = 16 << 20
MAX_ALIAS_BYTES = 4 << 20
MAX_DEPTH = 64
MIN_NODE_BYTES = 14


class Damaged(Exception):
    pass


def text(b):
    return b.decode('gbk', errors='replace')


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise Damaged()
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def i32(self):
        return struct.unpack('<i', self.take(4))[0]

    def u8(self):
        return self.take(1)[0]

    def string(self):
        n = self.i32()
        return self.take(n) if n > 0 else b''


def read_node(r, depth, out):
    name = r.string()
    kind = r.u8()
    file_id = r.string()
    cheque = r.u8()
    count = r.i32()
    out.append((depth, kind, cheque, file_id, name))
    if count > (len(r.data) - r.pos) // MIN_NODE_BYTES:
        raise Damaged()
    for _ in range(max(count, 0)):
        if depth + 1 > MAX_DEPTH:
            raise Damaged()
        read_node(r, depth + 1, out)


def print_nodes(nodes):
    for depth, kind, cheque, file_id, name in nodes:
        print('%d %d %d %s %s' % (depth, kind, cheque, text(file_id) if file_id else '-', text(name)))


def tree(path):
    if not os.path.exists(path):
        print_nodes([(0, 0, 0, b'', '模板列表'.encode('gbk'))])
        return 0
    with open(path, 'rb') as f:
        data = f.read(MAX_TREE_BYTES + 1)
    nodes = []
    try:
        if len(data) > MAX_TREE_BYTES:
            raise Damaged()
        read_node(Reader(data), 0, nodes)
    except Damaged:
        print_nodes(nodes)
        sys.stdout.flush()
        print('模板列表文件已损坏：' + path, file=sys.stderr)
        return 1
    print_nodes(nodes)
    return 0


def aliases(path):
    if not os.path.exists(path):
        return 0
    with open(path, 'rb') as f:
        data = f.read(MAX_ALIAS_BYTES + 1)
    if len(data) > MAX_ALIAS_BYTES:
        print('我的模板文件已损坏：' + path, file=sys.stderr)
        return 1
    for line in data.replace(b'\r\n', b'\n').replace(b'\r', b'\n').split(b'\n'):
        if line:
            alias, _, file_id = line.partition(b'=')
            print('%s\t%s' % (text(alias), text(file_id)))
    return 0


def main():
    args = sys.argv[1:]
    if len(args) == 1:
        return tree(args[0])
    if len(args) == 2 and args[0] == '--aliases':
        return aliases(args[1])
    print('usage: read_library.py FILE | --aliases FILE', file=sys.stderr)
    return 2


if __name__ == '__main__':
    sys.exit(main())
