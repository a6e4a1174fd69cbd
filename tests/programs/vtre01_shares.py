#!/usr/bin/env python3
"""Gives the treaties of a generated bench book (bookgen.py bench) shares
whose rounding does not add up: above the retention "AA" takes 4, "BB" 3 and
a third reinsurer "CC" (a copy of "AA"'s treaty) 4 parts of 11, that is
3,636,364 + 2,727,273 + 3,636,364 parts of 10,000,000 once normalised.

usage: vtre01_shares.py FOLDER     (rewrites FOLDER/ty.ops in place)
"""
import os
import struct
import sys

IMAGE = 11            # the treaty image's offset in the stored record
KEY_IN_IMAGE = 174
NAME_IN_IMAGE = 501   # length-prefixed, up to 10 characters
REINSURER_IN_IMAGE = 523
SHARES = {"AA": 4000000, "BB": 3000000, "CC": 4000000}


def share_at(band):
    return IMAGE + 90 + 8 * band


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 4
    path = os.path.join(argv[1], "ty.ops")
    with open(path) as f:
        lines = f.read().split("\n")
    out = []
    for line in lines:
        if not line.startswith("W "):
            if line:
                out.append(line)
            continue
        _, key_hex, rec_hex = line.split()
        key = bytes.fromhex(key_hex).decode("latin-1")
        rec = bytearray.fromhex(rec_hex)
        reinsurer = key[5:7]
        if reinsurer in SHARES:
            rec[share_at(2):share_at(2) + 4] = struct.pack("<i", SHARES[reinsurer])
        out.append("W %s %s" % (key_hex, rec.hex()))
        if reinsurer == "AA":
            third = key[:3] + "03CC" + key[7:]
            copy = bytearray(rec)
            copy[0:9] = third.encode("latin-1")
            copy[IMAGE + KEY_IN_IMAGE:IMAGE + KEY_IN_IMAGE + 9] = third.encode("latin-1")
            name = ("T-" + third)[:10].encode("latin-1")
            copy[IMAGE + NAME_IN_IMAGE] = len(name)
            copy[IMAGE + NAME_IN_IMAGE + 1:IMAGE + NAME_IN_IMAGE + 11] = name.ljust(10, b" ")
            copy[IMAGE + REINSURER_IN_IMAGE:IMAGE + REINSURER_IN_IMAGE + 2] = b"CC"
            copy[share_at(2):share_at(2) + 4] = struct.pack("<i", SHARES["CC"])
            out.append("W %s %s" % (third.encode("latin-1").hex(), copy.hex()))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
