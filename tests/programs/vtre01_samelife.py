#!/usr/bin/env python3
"""A month of new business for one insured with two policies: the company
of bookgen.py newbusiness (tools/bookgen_newbusiness.py) with an extract of
the two policy sequences of policy L000000301, and its base plan ABCWL
flagged as covering a second life (plan image byte 24: stored byte 186,
bit 6).

  sequence 0  issued 5 January 2024, one insured aged 40, face 600,000
  sequence 1  issued 10 January 2024, two insureds (joint code "J", the first
              insured's record says another follows), face 600,000

Each coverage cedes 250,000 to the company ("ZZ") and 175,000 to each of
"AA" and "BB", under the same treaties for both sequences.

usage: vtre01_samelife.py FOLDER
"""
import os
import sys

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools")
sys.path.insert(0, TOOLS)

import bookgen_newbusiness  # noqa: E402

SECOND_LIFE_BYTE = 186   # stored byte of the plan header's flag group 43
SECOND_LIFE_BIT = 0x40   # bit 6: plan image byte 24


def flag_second_life(folder, plan):
    path = os.path.join(folder, "ph.ops")
    with open(path) as f:
        lines = f.read().split("\n")
    out = []
    for line in lines:
        if line.startswith("W "):
            _, key_hex, rec_hex = line.split()
            if bytes.fromhex(key_hex).decode("latin-1").strip() == plan:
                rec = bytearray.fromhex(rec_hex)
                rec[SECOND_LIFE_BYTE] |= SECOND_LIFE_BIT
                line = "W %s %s" % (key_hex, rec.hex())
        out.append(line)
    with open(path, "w") as f:
        f.write("\n".join(out))


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 4
    bookgen_newbusiness.MONTH = [
        ("L000000301", "1", "20240105", "A", [40], "ABCWL", 600000, None, 0, None),
        ("L000000301", "1", "20240110", "A", [40, 38], "ABCWL", 600000, None, 1, None),
    ]
    result = bookgen_newbusiness.write_month(argv[1])
    flag_second_life(argv[1], "ABCWL")
    return result


if __name__ == "__main__":
    sys.exit(main(sys.argv))
