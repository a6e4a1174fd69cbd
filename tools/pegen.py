#!/usr/bin/env python3
"""Writes policy exhibit (history) files "PE" from the byte table of the file:

    header (25 bytes)   0 program code (8, blank-padded)   8 version (4)
                        12 user code (3)   15 time stamp (8)
                        23 record count (unsigned 16-bit, little-endian)
    record n (416 bytes) at 25 + (n - 1) * 416:
                        0 kind byte   12 run date (signed 32-bit yyyymmdd)
                        16 user code (3)   19 time stamp (8)   412 flag byte

    pegen.py OUT [--count N] [--size BYTES] DATE ...

writes one record per DATE (in the order given); --count puts another record
count into the header; --size cuts or pads the file to that length. Only the
Python standard library is used.
"""
import struct
import sys


def stamp():
    # second, minute, hour, day, month - 1, year - 1900, weekday, hundredths
    return bytes([7, 6, 12, 31, 0, 124, 3, 0])


def record(date, kind=1):
    r = bytearray(416)
    r[0] = kind
    r[12:16] = struct.pack("<i", date)
    r[16:19] = b"VTX"
    r[19:27] = stamp()
    r[412] = 1
    return bytes(r)


def main(argv):
    args = argv[1:]
    if not args:
        sys.stderr.write(__doc__)
        return 4
    out = args.pop(0)
    count = None
    size = None
    dates = []
    while args:
        a = args.pop(0)
        if a == "--count":
            count = int(args.pop(0))
        elif a == "--size":
            size = int(args.pop(0))
        else:
            dates.append(int(a))
    if count is None:
        count = len(dates)
    header = b"EKRE12  " + b"D.24" + b"VTX" + stamp() + struct.pack("<H", count)
    data = header + b"".join(record(d) for d in dates)
    if size is not None:
        data = data[:size] + b"\0" * max(0, size - len(data))
    with open(out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
