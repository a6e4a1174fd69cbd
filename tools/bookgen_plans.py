#!/usr/bin/env python3
"""Plans and the extract values that name them, for the engine's assembly
tests: plan headers with their benefit plans and unit-amount tables, an
extract whose records carry benefit groups and joint insureds, and a
monthly-face trailer file (Python standard library only; the records come
from the byte rules through refgen.py, bookgen.py and extractgen.py).

Usage: bookgen.py plans JSON FOLDER

Writes into FOLDER:
  ph.ops       the plan headers (layout 000b), for "vtrefdump make FOLDER ph.ops"
  rf.ops       the unit-amount tables (the rate file's "PH Unit Amt" rows),
               for "vtrefdump make FOLDER rf.ops"
  EXTRACT.cnf  the book's layout and the monthly-face trailer's
  the extract and the monthly-face trailer file named in JSON

JSON:
  {"plans": [{"code", "description", "min", "max", "years", "end_age" (100),
              "letter" ("O"),
              "basis" ("L"), "waiver" (false), "monthly" (false),
              "reset", "on_face", "blended", "age_shift" (false), and the
              premium terms of premium_terms() below,
              "benefits": {"ADB"|"CIR"|"WP"|"USER1".."USER4": plan code},
              "unit": {"name", "letter" (table type), "code" (the coverage
                       code a blank 7th name character stands for, "M"),
                       "amounts": [one a policy year], "decimals" (2)}}],
   "extract": NAME,
   "groups": [the benefit groups the layout gives fields to; default all seven],
   "policies": [{"number", "plan", "face", "date", "status",
                 "insureds": [{"birth", "age"}, ...]   (two or more: joint),
                 "benefits": {GROUP: {"plan", "face" (whole cents, as the
                              extract holds amounts), "present" ("Y")}}}],
   "monthly_face": {"file": NAME, "records": [{"policy", "seq", "insured",
                    "year", "used" (false), "faces": [twelve amounts]}]}}

A benefit group's fields (plan code 10, face 9, present flag 1) are written
on the first insured's record of its policy; every record of a joint policy
carries the joint code "J" and its insured number in "JOINT SEQUENCE".
"""

import json
import os
import sys

import bookgen
import extractgen
import refgen

# The benefit groups: where the base plan's header names the benefit's plan
# (a code group field; a user benefit: its 75-byte entry of field 48), and
# the start of the layout names of its extract fields (the element name
# follows in column 4, 7 for the waiver, 11 for a user benefit, whose number
# stands in column 10).
GROUPS = {
    "ADB": (56, "ADB"),
    "CIR": (57, "CI "),
    "WP": (58, "WAIVER"),
    "USER1": ((48, 0), "USER     1"),
    "USER2": ((48, 1), "USER     2"),
    "USER3": ((48, 2), "USER     3"),
    "USER4": ((48, 3), "USER     4"),
}
USER_ENTRY = 75
GROUP_ORDER = ["ADB", "CIR", "WP", "USER1", "USER2", "USER3", "USER4"]
# Plan code, face, present flag: the layout's element names and widths.
ELEMENTS = [("PL", 10), ("AO", 9), ("I", 1)]

PH_VERSION = "000b"
PH_LENGTH = 700
FIELD7_WAIVER = 1 << 2
FIELD7_MONTHLY = 1 << 5
FIELD7_RESET = 1 << 1
FIELD7_ON_FACE = 1 << 4
FIELD43_BLENDED = 1 << 1
FIELD43_AGE_SHIFT = 1 << 4
# The premium periods' tables (initial, secondary, ultimate, alternative
# secondary): code group fields; the lengths of the first two: fields 15 and
# 17; the index code and flag of each: a byte of field 27.
PERIOD_FIELDS = (51, 52, 53, 54)
PERIOD_LENGTHS = (15, 17)


def premium_terms(v, p):
    """The plan's premium terms (docs/formats.md, "Plan header record"):
    "periods" [{"table", "length", "index", "flag"}] (up to four),
    "minimum_age", "setback", "fee" (policy-fee table), "rate_note",
    "override" and "allowance_override" (table references)."""
    if "periods" in p:
        codes = bytearray(4)
        for i, period in enumerate(p["periods"]):
            v[PERIOD_FIELDS[i]] = refgen.text(period.get("table", ""), 11)
            if i < 2:
                v[PERIOD_LENGTHS[i]] = bytes([int(period.get("length", 0))])
            codes[i] = (int(period.get("index", 0)) & 0x7F) | (0x80 if period.get("flag") else 0)
        v[27] = bytes(codes)
    for name, field, width in (("minimum_age", 13, 0), ("setback", 14, 0), ("fee", 55, 11), ("rate_note", 42, 10),
                               ("override", 49, 11), ("allowance_override", 50, 11)):
        if name in p:
            v[field] = bytes([int(p[name])]) if width == 0 else refgen.text(p[name], width)
    if p.get("blended") or p.get("age_shift"):
        v[43] = bytes([(FIELD43_BLENDED if p.get("blended") else 0) |
                       (FIELD43_AGE_SHIFT if p.get("age_shift") else 0)])


def unit_key(unit):
    """The unit table's rate key as the engine looks it up: the name, its
    7th character the coverage code when blank."""
    name = (unit["name"] + " " * 10)[:10]
    if name[6] == " ":
        name = name[:6] + unit.get("code", "M") + name[7:]
    return name


def plan_header(p):
    v = {
        0: refgen.text(p["code"], 10),
        4: refgen.text(p.get("description", "Plan " + p["code"]), 40),
        6: p.get("letter", "O").encode("latin-1"),
        8: bytes([int(p.get("min", 0))]),
        9: bytes([int(p.get("max", 99))]),
        12: p.get("basis", "L").encode("latin-1"),
        # The plan's period: to an end age (bit 7), the end of its premium tables.
        19: bytes([0x80 | int(p.get("end_age", 100))]),
        20: bytes([int(p.get("years", 99))]),
    }
    flags = (FIELD7_WAIVER if p.get("waiver") else 0) | (FIELD7_MONTHLY if p.get("monthly") else 0)
    flags |= (FIELD7_RESET if p.get("reset") else 0) | (FIELD7_ON_FACE if p.get("on_face") else 0)
    v[7] = bytes([flags])
    premium_terms(v, p)
    users = bytearray(b" " * (4 * USER_ENTRY))
    for group, code in p.get("benefits", {}).items():
        if group not in GROUPS:
            raise ValueError("unknown benefit group %s (one of %s)" % (group, ", ".join(GROUP_ORDER)))
        where = GROUPS[group][0]
        if isinstance(where, tuple):
            users[where[1] * USER_ENTRY:where[1] * USER_ENTRY + 10] = refgen.text(code, 10)
        else:
            v[where] = refgen.text(code, 11)
    v[48] = bytes(users)
    unit = p.get("unit")
    # A plan without a unit-amount table has a blank letter and name.
    v[68] = (unit.get("letter", "D").encode("latin-1") + refgen.pack10(unit["name"]) if unit
             else b" " + refgen.pack10(""))
    return refgen.plan(PH_VERSION, refgen.blank_groups(v))


def unit_table(unit):
    key, record = refgen.rate_table(unit_key(unit), [int(a) for a in unit["amounts"]],
                                    decimals=int(unit.get("decimals", 2)))
    return key, record


def ops(file_type, key_size, length, version, records):
    lines = ["H %s %d %d %s" % (file_type, key_size, length, version)]
    for key, record in sorted(records):
        if len(record) != length:
            raise ValueError("%s record of %d bytes" % (file_type, len(record)))
        lines.append("W %s %s" % (key.hex(), record.hex()))
    return "\n".join(lines) + "\n"


def field_name(group, element):
    return GROUPS[group][1] + element


def book_layout(groups):
    for group in groups:
        for element, width in ELEMENTS:
            bookgen.add_field(field_name(group, element), width)


def book_records(description, groups):
    recs = [bookgen.header()]
    for p in description.get("policies", []):
        insureds = p.get("insureds", [{}])
        joint = len(insureds) > 1
        for n, person in enumerate(insureds):
            values = {
                "PLAN": p.get("plan", "WL"), "INSUREDBIRTH": person.get("birth", "19700101"),
                "AGEXISSUE": str(person.get("age", "50")), "RATINGAGEZ": str(person.get("age", "50")),
            }
            if joint:
                values["AJOIT JOINT CODE"] = "J"
            if n == 0:
                for group, b in p.get("benefits", {}).items():
                    if group not in groups:
                        raise ValueError("benefit group %s has no layout fields" % group)
                    values[field_name(group, "PL")] = b.get("plan", "")
                    values[field_name(group, "AO")] = str(b.get("face", "0"))
                    values[field_name(group, "I")] = b.get("present", "Y")
            recs.append(bookgen.policy(p["number"], status=p.get("status", "1"), date=p.get("date", "20200115"),
                                       insured=str(n), face=str(p.get("face", "100000")), **values))
    recs.append(bookgen.trailer())
    return b"".join(recs)


def monthly_face_layout():
    lay = extractgen.Layout(120)
    lay.add("key", "POLICY NUMBER", 1, 15, "text")
    lay.add("seq", "POLICY SEQ", 16, 1, "raw")
    lay.add("joint", "JOINT", 17, 1, "raw")
    lay.add("dur", "DU", 18, 2, "num")
    lay.add("used", "TR-----R", 20, 1, "raw", "used flag")
    for m in range(1, 13):
        lay.add("mv%d" % m, "MV-A-----%02d" % m, 21 + 7 * (m - 1), 7, "num")
    return lay


def monthly_face_records(lay, rows):
    """The records sorted by the search key (policy 15, sequence, insured,
    year, then the available ones first as "Y" sorts after a used byte)."""
    out = []
    for r in rows:
        rec = lay.blank()
        lay.put(rec, "key", r["policy"])
        lay.put(rec, "seq", str(r.get("seq", 1)))
        lay.put(rec, "joint", str(r.get("insured", 0)))
        lay.put(rec, "dur", int(r["year"]))
        lay.put(rec, "used", b"\xd9" if r.get("used") else b"Y")
        faces = r["faces"]
        if len(faces) != 12:
            raise ValueError("a monthly-face record needs twelve faces")
        for m in range(12):
            lay.put(rec, "mv%d" % (m + 1), int(faces[m]))
        out.append((bytes(rec[:20]), bytes(rec)))
    out.sort(key=lambda k: k[0])
    return b"".join(r for _, r in out)


def main(args):
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 4
    with open(args[0], encoding="latin-1") as f:
        description = json.load(f)
    folder = args[1]
    os.makedirs(folder, exist_ok=True)
    plans = description.get("plans", [])
    headers = [plan_header(p) for p in plans]
    units = [unit_table(p["unit"]) for p in plans if p.get("unit")]
    with open(os.path.join(folder, "ph.ops"), "w") as f:
        f.write(ops("PH", 10, PH_LENGTH, PH_VERSION, headers))
    with open(os.path.join(folder, "rf.ops"), "w") as f:
        f.write(ops("RF", 10, refgen.RF_RECORD, "000a", units))
    layout = b""
    if "policies" in description:
        groups = description.get("groups", GROUP_ORDER)
        book_layout(groups)
        layout += bookgen.layout()
        bookgen.write(folder, description.get("extract", "BOOK.XTR"), book_records(description, groups))
    if "monthly_face" in description:
        mf = description["monthly_face"]
        lay = monthly_face_layout()
        layout += lay.section()
        bookgen.write(folder, mf.get("file", "MFACE.XTR"), monthly_face_records(lay, mf.get("records", [])))
    if layout:
        bookgen.write(folder, "EXTRACT.cnf", layout)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
