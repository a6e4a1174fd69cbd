#!/usr/bin/env python3
"""Test data of the statement conversion program, written from the byte
tables with the independent SOA generators (tools/soagen.py,
tools/soavlgen.py) and the extract generator (tools/extractgen.py). Python
standard library only.

    vtre16_gen.py files OUTDIR
        n7TXv0.VTX n7TXv1.VTX n7TXv2.VTX       binary transaction files
        n7VLv0.VTX n7VLv1.VTX n7VLv2.VTX n7VLv3.VTX   binary valuation files
        n7TXv1junk.vtx                        no SOA file (first byte "Z")
        n7TXv2empty.vtx                       zero bytes
        n7VLv3text.vtx                        a text valuation file
        n7TXuvq.uvq                           a binary transaction file
                                              under another extension
  (the files that are no binary statement come after binary ones in name
  order, so that a conversion left over from the file before would show)
    vtre16_gen.py region OUTDIR REGION REINSURER
        n7TXregion.VTX   version 2, its header with that region and
                         reinsurer code
    vtre16_gen.py extract OUTDIR
        EXTRACT.cnf and EKRE01IN.XTR: the in-force extract of the name tests
    vtre16_gen.py all OUTDIR
        the files above in OUTDIR, the extract in OUTDIR/extract and in
        OUTDIR/extract-overlap (the same records, the table-rating
        letter on the first byte of the last name), in
        OUTDIR/region1 .. region3 the header variants of the file-name
        tests: CENTRAL and AB, "NO/../X" and "A/", "../.." and ".."
    vtre16_gen.py big OUTDIR RECORDS
        n7TXbig.VTX      version 2: T1, then T2 and T3 in turn, T9 (RECORDS
                         records in all)
        EXTRACT.cnf, EKRE01IN.XTR   RECORDS in-force records, sorted, that
                         hold the insureds of n7TXbig.VTX among others
    vtre16_gen.py big OUTDIR RECORDS mixed
        the same files, the insureds in another order: the first third
        in the extract's order, the second third backwards, the last
        third in jumps to and fro over the whole extract
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))

import extractgen  # noqa: E402
import soagen  # noqa: E402
import soavlgen  # noqa: E402

EXTRACT_LENGTH = 100


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def files(out):
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "n7TXv0.VTX"), soagen.file_v0())
    write(os.path.join(out, "n7TXv1.VTX"), soagen.file_v(1))
    write(os.path.join(out, "n7TXv2.VTX"), soagen.file_v(2))
    write(os.path.join(out, "n7VLv0.VTX"), soavlgen.file_v0())
    write(os.path.join(out, "n7VLv1.VTX"), soavlgen.file_v1())
    write(os.path.join(out, "n7VLv2.VTX"), soavlgen.file_new(2))
    write(os.path.join(out, "n7VLv3.VTX"), soavlgen.file_new(3))
    write(os.path.join(out, "n7TXv1junk.vtx"), b"ZJUNK: NO STATEMENT FILE\r\n")
    write(os.path.join(out, "n7TXv2empty.vtx"), b"")
    write(os.path.join(out, "n7VLv3text.vtx"), b"V1" + b" " * 396 + b"\r\n")
    write(os.path.join(out, "n7TXuvq.uvq"), soagen.file_v(1))


def region(out, region_text, reinsurer):
    os.makedirs(out, exist_ok=True)
    data = bytearray(soagen.file_v(2))
    length = 275
    t1 = soagen.t1_v1(2, length)
    t1.text(87, region_text.encode("latin-1"), 8)
    t1.text(56, reinsurer.encode("latin-1"), 2)
    data[0:length] = t1.b
    write(os.path.join(out, "n7TXregion.VTX"), bytes(data))


def layout(overlap=False):
    """The in-force extract's layout: the policy key (policy number 10, key
    numbers 2 + 1) and the name parts: part 6 the last name (15), part 1 the
    first name (12), part 2 the middle name (10), part 3 13 wide (no name
    part), part 4 15 and part 5 1 wide. With `overlap` the table-rating
    letter, which the extract decoding raises by 65 in its buffer when it is
    below "A", shares its byte with the first letter of the last name."""
    L = extractgen.Layout(EXTRACT_LENGTH)
    L.add("key", "POLICY NUMBER", 1, 13, "text")
    L.add("last", "U--------A--------6", 14, 15, "text", "last name")
    L.add("first", "U--------A--------1", 29, 12, "text", "first name")
    L.add("middle", "U--------A--------2", 41, 10, "text", "middle name")
    L.add("p3", "U--------A--------3", 51, 13, "text", "width 13: no name part")
    L.add("p4", "U--------A--------4", 64, 15, "text")
    L.add("p5", "U--------A--------5", 79, 1, "text")
    if overlap:
        L.add("", "TABLERATING", 14, 1, "text", "table rating letter")
    return L


def person(L, key, last="", first="", middle="", p3="", p4="", p5=""):
    r = L.blank()
    for k, v in dict(key=key, last=last, first=first, middle=middle, p3=p3, p4=p4, p5=p5).items():
        L.put(r, k, v)
    return bytes(r)


def extract(out, overlap=False):
    os.makedirs(out, exist_ok=True)
    L = layout(overlap)
    recs = [
        # the first insured of n7TXv0.VTX (key digit "A" = 10, count letter "K" = 2):
        # a name of more than 50 characters
        person(L, "AB12345678102", "WORTHINGTON-SMY", "JOHNATHAN", "QUINCEY", "NOT IN NAME", "ALEXANDER", "Z"),
        # the second insured of n7VLv2.VTX; a last name that begins below "A"
        person(L, "POLICY0000000", "2ND", "VALUATION"),
        # the first insured of n7TXv2.VTX, twice: the lower record number wins
        person(L, "POLICY0000070", "VAN DYKE", "MARY", "ANN"),
        person(L, "POLICY0000070", "DUPLICATE", "NOT", "TAKEN"),
        person(L, "POLICY0000080", "OTHER", "INSURED"),
        person(L, "ZZ99999999000", "LAST", "RECORD"),
    ]
    write(os.path.join(out, "EXTRACT.cnf"), L.section())
    write(os.path.join(out, "EKRE01IN.XTR"), b"".join(recs))


def insured_order(pairs, order):
    """The extract record halves (i for record 2 i) of the insureds, in
    statement order."""
    if order != "mixed":
        return range(pairs)
    third = pairs // 3
    onward = list(range(third))
    back = list(range(2 * third - 1, third - 1, -1))
    rest = list(range(2 * third, pairs))
    # A stride prime to the count visits every one of them once.
    stride = 7919 if len(rest) % 7919 else 7907
    jumps = [rest[(k * stride) % len(rest)] for k in range(len(rest))] if rest else []
    return onward + back + jumps


def big(out, records, order="ascending"):
    os.makedirs(out, exist_ok=True)
    length = 275
    pairs = max(0, (records - 2) // 2)
    t1 = bytes(soagen.t1_v1(2, length).b)
    flags = [5, 12, 1, 0, 1, 0, 0, 1, 2, 0]
    t2 = bytearray(soagen.t2_v1(length, 2, "P000000000", 7, 0, 1, "N", "MARY", "ANN", "VAN DYKE", "III",
                                ord("P"), flags).b)
    t3 = bytes(soagen.t3_v1(length, 2, "P000000000", -12, 250, 18000000, 128 + 16 * 4 + 1, 0x80 | (2 << 5),
                            0x05).b)
    t9 = bytes(soagen.t9_v1(length, records).b)
    with open(os.path.join(out, "n7TXbig.VTX"), "wb") as f:
        f.write(t1)
        chunk = []
        for i in insured_order(pairs, order):
            # Every insured is an even-numbered in-force record; odd ones are
            # not in the statement.
            t2[1:11] = b"P%09d" % (2 * i)
            chunk.append(bytes(t2))
            chunk.append(t3)
            if len(chunk) >= 8192:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
        f.write(t9)
    L = layout()
    blank = L.blank()
    with open(os.path.join(out, "EKRE01IN.XTR"), "wb") as f:
        chunk = []
        for n in range(records):
            r = bytearray(blank)
            r[0:13] = b"P%09d070" % n
            r[13:28] = b"LASTNAME%07d" % n
            r[28:40] = b"FIRST       "
            chunk.append(bytes(r))
            if len(chunk) >= 8192:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))
    write(os.path.join(out, "EXTRACT.cnf"), L.section())


def main(argv):
    if len(argv) >= 3 and argv[1] == "files":
        files(argv[2])
    elif len(argv) == 5 and argv[1] == "region":
        region(argv[2], argv[3], argv[4])
    elif len(argv) == 3 and argv[1] == "extract":
        extract(argv[2])
    elif len(argv) == 3 and argv[1] == "all":
        files(argv[2])
        extract(os.path.join(argv[2], "extract"))
        extract(os.path.join(argv[2], "extract-overlap"), overlap=True)
        for n, (region_text, reinsurer) in enumerate([("CENTRAL", "AB"), ("NO/../X", "A/"), ("../..", "..")]):
            region(os.path.join(argv[2], "region%d" % (n + 1)), region_text, reinsurer)
    elif len(argv) == 4 and argv[1] == "big":
        big(argv[2], int(argv[3]))
    elif len(argv) == 5 and argv[1] == "big" and argv[4] == "mixed":
        big(argv[2], int(argv[3]), "mixed")
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
