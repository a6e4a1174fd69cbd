#!/usr/bin/env python3
"""Writes quip files of the main menu from the byte table of the quip file
(little-endian):

    header (426 bytes)  0 not interpreted (8)   8 version text (4)
                        12 not interpreted (3)  15 creation stamp (8)
                        23 not interpreted (1)  24 quip count (16-bit)
                        26 offset block 1: 100 offsets of 32 bits
    offset block b      at b * 400 - 374 (block 2 at 426), quips 100(b-1)+1..100b
    quip record         0 text length (16-bit)  2 initials (3)  5 stamp (8)
                        13 blanks (12)          25 text, lines of 60 characters

    quipgen.py OUT KIND

KIND: many (150 quips "Quip number n ..."), one (a single quip), long61 (one
quip of 61 characters), zeros (five quips of length 0), len1300 (one quip
whose length field says 1300), pastend (three quips, the second's offset past
the end of the file), oldversion (version "0.00": the count in the high byte).
Only the Python standard library is used.
"""
import struct
import sys

STAMP = bytes([7, 6, 12, 31, 0, 124, 3, 0])


def quip_record(text, length=None):
    data = text.encode("cp1252")
    n = len(data) if length is None else length
    return struct.pack("<H", n) + b"VTX" + STAMP + b" " * 12 + data


def build(texts, version=b"0.01", count_field=None, lengths=None, bad_offset=None):
    count = len(texts)
    blocks = (count + 99) // 100
    # Space for header and the further offset blocks (each 400 bytes) first.
    size = 426 + 400 * max(0, blocks - 1)
    records = []
    offsets = []
    for i, t in enumerate(texts):
        rec = quip_record(t, None if lengths is None else lengths[i])
        offsets.append(size)
        records.append(rec)
        size += len(rec)
    if bad_offset is not None:
        offsets[bad_offset] = size + 1000
    cf = count if count_field is None else count_field
    header = bytearray(426)
    header[8:12] = version
    header[15:23] = STAMP
    header[24:26] = struct.pack("<H", cf)
    out = bytearray(header)
    for b in range(blocks):
        block = offsets[b * 100:(b + 1) * 100]
        block += [0] * (100 - len(block))
        raw = b"".join(struct.pack("<I", o) for o in block)
        at = (b + 1) * 400 - 374
        if at + 400 > len(out):
            out += bytes(at + 400 - len(out))
        out[at:at + 400] = raw
    for r in records:
        out += r
    return bytes(out)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 4
    out, kind = argv[1], argv[2]
    if kind == "many":
        data = build(["Quip number %d: a quiet sea never made a skilled sailor." % (i + 1) for i in range(150)])
    elif kind == "one":
        data = build(["The only quip there is."])
    elif kind == "long61":
        data = build(["A" * 60 + "B"])
    elif kind == "zeros":
        data = build([""] * 5)
    elif kind == "len1300":
        data = build(["x" * 1300])
    elif kind == "pastend":
        data = build(["first", "second", "third"], bad_offset=1)
    elif kind == "oldversion":
        data = build(["old one", "old two"], version=b"0.00", count_field=2 << 8)
    else:
        sys.stderr.write(__doc__)
        return 4
    with open(out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
