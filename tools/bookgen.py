#!/usr/bin/env python3
"""Writes the books the transaction engine's tests run on: an extract, its
EXTRACT layout file and a renewal file, from the byte rules alone (Python
standard library only).

  * an extract record is L bytes ending in CR LF; numbers are blank-filled
    digits right-aligned, dates 8 digits yyyymmdd; the policy key of a
    header record begins with byte 1, of a trailer record with byte 254;
  * a layout line is the name in columns 1-25, the position in 26-29, then
    ",width,"description"";
  * a renewal record is 28 bytes: the policy key (25: policy number padded
    to 21, the suffix number in 22-23, the count letter in 24), a flag byte
    (bit 7: a trailer reversal is pending), a spare byte and an extension
    byte (not 0: five more bytes follow).

Usage: bookgen.py BOOK OUTPUT_FOLDER
  driver    EXTRACT.cnf, BOOK.XTR and BOOK.REN for the driver's tests
  program   EXTRACT.cnf and EKRE01IN.XTR for a run of vtre01: a header, a
            status-95 record, an invalid policy date and a trailer
  nocr      as program, with a record whose final CR is missing
  json FILE a book described in FILE: {"extract": NAME, "records": [...],
            "renewal": NAME, "renewals": [...]}; a record is an object of
            layout names and texts; "policy_width" widens the policy key
            (the record grows by as much); ("header": true and "trailer": true make
            those records, "cr": false leaves the final CR out); a renewal is
            an object with "number", "suffix", "count", "flag", "extension"
"""

import json

import os
import sys

RECORD = 120  # bytes, CR LF included

# name, position, width (name masks as the layout file tests them)
FIELDS = [
    ("POLICY NUMBER", 1, 10),
    ("POLICY SEQ", 11, 2),
    ("JOINT SEQUENCE", 13, 1),
    ("STATUS", 14, 2),
    ("POLICYDATE", 16, 8),
    ("INSUREDBIRTH", 24, 8),
    ("AGEXISSUE", 32, 2),
    ("RATINGAGEZ", 34, 2),
    ("FACEX", 36, 9),
    ("PLAN", 45, 10),
    ("MANUAL ACTION", 55, 1),
    ("PRI MARKER", 56, 1),
    ("TABLERATING", 57, 1),
    ("SORT ORDER", 58, 1),
    ("BENEFITPERIOD", 59, 3),
    ("OCCUPATION", 62, 2),
    ("BENEFITPERIOD 2", 64, 3),
    ("REICODE", 67, 2),
    ("CEDEDAM", 69, 9),
    ("REVOA", 78, 9),
    ("CASHVALUE", 87, 9),
    ("B OPTION", 96, 1),
    ("CHANGE", 97, 8),
    ("AJOIT JOINT CODE", 105, 1),
]
POS = {n: (p, w) for n, p, w in FIELDS}


def set_policy_width(width):
    """Widens the policy key to `width` characters; the fields after it and
    the record move on by the difference."""
    global RECORD, FIELDS, POS
    shift = width - 10
    FIELDS = [(n, p if p == 1 else p + shift, width if n == "POLICY NUMBER" else w) for n, p, w in FIELDS]
    POS = {n: (p, w) for n, p, w in FIELDS}
    RECORD += shift


def layout():
    out = "*" + " " * 24 + "%4d" % RECORD + "\r\n"
    for name, pos, width in FIELDS:
        out += name.ljust(25) + ("%-4d" % pos) + ',%d,"%s"\r\n' % (width, name.lower())
    return out.encode("latin-1")


def record(values, cr=True):
    buf = bytearray(b" " * RECORD)
    for name, text in values.items():
        pos, width = POS[name]
        data = text.encode("latin-1") if isinstance(text, str) else bytes(text)
        if len(data) > width:
            raise ValueError("%s: %r is wider than %d" % (name, text, width))
        if isinstance(text, str) and text.strip().isdigit() and name not in ("POLICY NUMBER", "PLAN"):
            data = data.rjust(width)
        else:
            data = data.ljust(width)
        buf[pos - 1:pos - 1 + width] = data
    buf[RECORD - 2] = 13 if cr else 32
    buf[RECORD - 1] = 10
    return bytes(buf)


def policy(number, status="1", date="20200115", insured="0", face="100000", **more):
    v = {
        "POLICY NUMBER": number, "POLICY SEQ": "0", "JOINT SEQUENCE": insured, "STATUS": status,
        "POLICYDATE": date, "INSUREDBIRTH": "19700101", "AGEXISSUE": "50", "RATINGAGEZ": "50",
        "FACEX": face, "PLAN": "WL", "TABLERATING": " ",
    }
    v.update(more)
    return record(v)


def header():
    return record({"POLICY NUMBER": "\x01HEADER"})


def trailer():
    return record({"POLICY NUMBER": "\xfeTRAILER"})


def renewal(number, suffix="00", count=" ", flag=0, extension=None):
    key = number.ljust(21) + suffix + count + " "
    data = key.encode("latin-1") + bytes([flag, 0, 1 if extension else 0])
    if extension:
        data += bytes(extension)
    return data


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def driver(folder):
    recs = [
        header(),
        policy("P000000010"),
        policy("P000000020", status="95"),
        policy("P000000030", date="20250101"),
        policy("P000000040", date="20231301"),
        policy("P000000050", **{"AJOIT JOINT CODE": "J"}),
        policy("P000000050", insured="1", **{"AJOIT JOINT CODE": "J"}),
        policy("P000000060"),
        trailer(),
    ]
    write(folder, "EXTRACT.cnf", layout())
    write(folder, "BOOK.XTR", b"".join(recs))
    rens = [renewal("P000000005"), renewal("P000000025"), renewal("P000000050"),
            renewal("P000000070"), renewal("P000000080"), renewal("P000000080")]
    write(folder, "BOOK.REN", b"".join(rens))
    # The same book without header and trailer: renewals after the last
    # extract record reach the loop after it.
    write(folder, "PLAIN.XTR", b"".join(recs[1:-1]))


def program(folder, cr=True):
    recs = [
        header(),
        policy("P000000020", status="95"),
        policy("P000000040", date="20231301"),
    ]
    if not cr:
        v = {"POLICY NUMBER": "P000000045", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
             "POLICYDATE": "20200115", "TABLERATING": " "}
        recs.append(record(v, cr=False))
    recs.append(trailer())
    write(folder, "EXTRACT.cnf", layout())
    write(folder, "EKRE01IN.XTR", b"".join(recs))


def from_json(path):
    with open(path, encoding="latin-1") as f:
        description = json.load(f)
    if "policy_width" in description:
        set_policy_width(int(description["policy_width"]))
    folder = sys.argv[3] if len(sys.argv) > 3 else os.path.dirname(path)
    recs = []
    for r in description.get("records", []):
        if r.get("header"):
            recs.append(header())
        elif r.get("trailer"):
            recs.append(trailer())
        else:
            values = {k: v for k, v in r.items() if k != "cr"}
            recs.append(record(values, cr=r.get("cr", True)))
    write(folder, "EXTRACT.cnf", layout())
    write(folder, description.get("extract", "BOOK.XTR"), b"".join(recs))
    if "renewals" in description:
        data = b""
        for r in description["renewals"]:
            data += renewal(r["number"], r.get("suffix", "00"), r.get("count", " "), r.get("flag", 0),
                            r.get("extension"))
        write(folder, description.get("renewal", "BOOK.REN"), data)
    return 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "json":
        return from_json(sys.argv[2])
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 4
    book, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if book == "driver":
        driver(folder)
    elif book == "program":
        program(folder)
    elif book == "json":
        return from_json(folder)
    elif book == "nocr":
        program(folder, cr=False)
    else:
        sys.stderr.write("unknown book %s\n" % book)
        return 4
    return 0


if __name__ == "__main__":
    sys.exit(main())
