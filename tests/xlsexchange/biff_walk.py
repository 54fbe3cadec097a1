#!/usr/bin/python3
"""Walks the records of an .xls file's Workbook stream (xlrd's compound-file reader, our own
record walk) and reports what the exchange library's tests care about:

  biff_walk.py FILE [--max-record N] [--sst-splits] [--one-sst-continued]

prints the record counts (SST, CONTINUE, EXTSST), the largest record, whether the stream sits
in the mini stream, and with --sst-splits how the shared strings meet CONTINUE boundaries
(strings whose characters continue, strings whose header starts a CONTINUE). Exits 1 when a
record is larger than --max-record, or with --one-sst-continued unless there is one SST followed
by CONTINUE records and one EXTSST."""
import struct
import sys

from xlrd import compdoc


def workbook_stream(data):
    doc = compdoc.CompDoc(data, logfile=open("/dev/null", "w"))
    stream = doc.get_named_stream("Workbook")
    mini = None
    for d in doc.dirlist:
        if d.name.lower() == "workbook":
            mini = d.tot_size < doc.min_size_std_stream
    return stream, mini


def records(stream):
    pos = 0
    while pos + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, pos)
        yield pos, rid, stream[pos + 4:pos + 4 + size]
        pos += 4 + size
        if rid == 0 and size == 0:  # zero padding after the last EOF
            break


def sst_splits(recs):
    """Follows the SST and its CONTINUE records string by string."""
    i = next(k for k, r in enumerate(recs) if r[1] == 0x00FC)
    parts = [recs[i][2]]
    for r in recs[i + 1:]:
        if r[1] != 0x003C:
            break
        parts.append(r[2])
    total, unique = struct.unpack_from("<II", parts[0], 0)
    part, pos = 0, 8
    split_chars = header_at_start = 0

    def need(n):
        nonlocal part, pos
        if pos + n > len(parts[part]) and pos == len(parts[part]):
            part, pos = part + 1, 0

    for _ in range(unique):
        need(3)
        if pos == 0 and part > 0:
            header_at_start += 1
        cch, flags = struct.unpack_from("<HB", parts[part], pos)
        pos += 3
        runs = ext = 0
        if flags & 0x08:
            runs = struct.unpack_from("<H", parts[part], pos)[0]
            pos += 2
        if flags & 0x04:
            ext = struct.unpack_from("<I", parts[part], pos)[0]
            pos += 4
        wide = flags & 1
        left = cch
        while left:
            room = (len(parts[part]) - pos) // (2 if wide else 1)
            take = min(room, left)
            pos += take * (2 if wide else 1)
            left -= take
            if left:
                split_chars += 1 if take else 0
                part, pos = part + 1, 0
                wide = parts[part][0] & 1
                pos = 1
        skip = runs * 4 + ext
        while skip:
            if pos == len(parts[part]):
                part, pos = part + 1, 0
            take = min(skip, len(parts[part]) - pos)
            pos += take
            skip -= take
    return len(parts) - 1, split_chars, header_at_start


def main(argv):
    path = argv[1]
    limit = int(argv[argv.index("--max-record") + 1]) if "--max-record" in argv else None
    stream, mini = workbook_stream(open(path, "rb").read())
    recs = list(records(stream))
    count = {}
    for _, rid, _ in recs:
        count[rid] = count.get(rid, 0) + 1
    biggest = max(len(r[2]) for r in recs)
    print("%s: %d records, largest %d bytes, %s stream" % (path, len(recs), biggest,
                                                         "mini" if mini else "normal"))
    print("SST %d CONTINUE %d EXTSST %d" % (count.get(0xFC, 0), count.get(0x3C, 0), count.get(0xFF, 0)))
    if "--sst-splits" in argv:
        conts, split, starts = sst_splits(recs)
        print("SST CONTINUE records %d, strings split inside %d, headers starting a CONTINUE %d"
              % (conts, split, starts))
    if limit is not None and biggest > limit:
        return 1
    if "--one-sst-continued" in argv and (count.get(0xFC) != 1 or count.get(0xFF) != 1
                                          or sst_splits(recs)[0] == 0):
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
