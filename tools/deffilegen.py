#!/usr/bin/env python3
"""Writes report layouts files (the viewer's .def store) for the tests, from
the byte layout alone: a 50-byte header and layout records.

  deffilegen.py <case> <output file>

cases:
  new         new header, TRX "K1" (option 5) and VAL "V1" (option 7)
  oldheader   header length field two blanks, one TRX record
  oldest      version D13a, 193-byte TRX record (options 15, 82) and
              193-byte VAL record (options 16, 34, 69)
  d16r        version D16r, TRX record with options 27 and 150
  short       header counts 3 records, the file holds 2 and 60 bytes
  xyz         RTM record "R1", then a record of kind "XYZ", then TRX "T1"
  layout      one layout: deffilegen.py layout <out> <key> <kind> <preference
              word> <options: "all", "1-17,41", or "none">
"""
import struct
import sys


def header(count, version=b"D19x", length=50, prefs=0x0005):
    h = bytearray(50)
    struct.pack_into("<i", h, 0, count)
    h[4:6] = b"TX"
    h[6:8] = b"  "
    if length == 0x2020:
        h[8:10] = b"  "
    else:
        struct.pack_into("<H", h, 8, length)
    struct.pack_into("<H", h, 10, 10)
    struct.pack_into("<H", h, 16, prefs)
    h[18:20] = b"  "
    h[20:28] = b"vtRE10  "
    h[28:32] = version
    h[36:50] = b" " * 14
    return bytes(h)


def record(key, kind, options, length=250, description=b""):
    r = bytearray(length)
    r[0:10] = key.ljust(10)
    r[10:90] = description.ljust(80)
    r[90:93] = kind
    struct.pack_into("<i", r, 93, length)
    for n in options:
        r[100 + n - 1] = 1
    return bytes(r)


def main():
    case, out = sys.argv[1], sys.argv[2]
    if case == "new":
        data = header(2) + record(b"K1", b"TRX", [5], description=b"First") + record(b"V1", b"VAL", [7])
    elif case == "oldheader":
        data = header(1, length=0x2020) + record(b"OLD", b"TRX", [1])
    elif case == "oldest":
        data = header(2, version=b"D13a") + record(b"A", b"TRX", [15, 82], 193) + \
            record(b"B", b"VAL", [16, 34, 69], 193)
    elif case == "d16r":
        data = header(1, version=b"D16r") + record(b"OLD", b"TRX", [27, 150])
    elif case == "short":
        data = header(3, version=b"D23b") + record(b"S1", b"TRX", [1]) + record(b"S2", b"VAL", [2]) + \
            record(b"S3", b"TRX", [3])[:60]
    elif case == "xyz":
        data = header(3) + record(b"R1", b"RTM", [3]) + record(b"X1", b"XYZ", [4]) + record(b"T1", b"TRX", [9])
    elif case == "layout":
        key, kind, prefs, chosen = sys.argv[3].encode(), sys.argv[4].encode(), int(sys.argv[5], 0), sys.argv[6]
        total = 93 if kind == b"TRX" else 96
        options = []
        if chosen == "all":
            options = list(range(1, total + 1))
        elif chosen != "none":
            for part in chosen.split(","):
                lo, _, hi = part.partition("-")
                options += list(range(int(lo), int(hi or lo) + 1))
        data = header(1, prefs=prefs) + record(key, kind, options, description=b"Report layout")
    else:
        sys.exit("unknown case " + case)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
