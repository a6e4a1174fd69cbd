"""Next month's extract with one change per policy, and what the change
checks must record for it (Python standard library only; called by
bookgen.py "changes DESCRIPTION FOLDER").

DESCRIPTION (JSON):
  {"extract": "BOOK.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
   "changes": [{"policy": "P000000102", "kind": "name", "value": "SMITH ANN"},
               {"policy": "P000000103", "kind": "birth", "value": "19710202"},
               {"policy": "P000000104", "kind": "policydate", "value": "20110316"}]}

The extract EXTRACT in FOLDER (its layout FOLDER/EXTRACT.cnf) is copied to
OUT record for record; the first insured's record of each named policy gets
its change:
  name        the combined name field "INSURED NAME" (name format 1: last
              name in its first 20 characters, first name in the next 12);
              the value is "LAST FIRST"
  birth       INSUREDBIRTH := value (yyyymmdd)
  policydate  POLICYDATE := value (yyyymmdd)
  face        FACEX := value and CASHVALUE := value in cents (the amount
              at risk is the face); 1003 with "IC" (bit 9 and bit 23) for an
              increase, "DC" (bit 9) for a decrease
  sex         SEX := value; 1002 "MF" bit 4, dated the policy date
  plan        PLAN := value; 1014 "PC" bit 7. When FOLDER/ph.ops (the plan
              headers, "vtrefdump make FOLDER ph.ops") has no header of
              the new plan, a copy of the old plan's header under the new
              code is added to it (run vtrefdump make again)
  benefit     the accidental death group ADBPL, ADBF, ADBI := value (plan),
              "face" and "Y": a benefit not in force; 1017 "BA" bit 16
  endbenefit  the accidental death group blanked; 1018 "BT" bit 20
  currency    CU := value (the layout needs the field: "fields"); 1136
              "OF" bit 11, dated the policy date
  none        no field: only "date" and "action" below; no line in
              EXPECTED
  cessiontype the cession type letter "CE---O-R" := value (the layout
              needs the field: "fields"); 1004 "AF" bit 13
DESCRIPTION may give "fields": [[NAME, WIDTH], ...]: further layout fields
added at the end of every record of OUT (blank) and to FOLDER/EXTRACT.cnf.
A change may also give "date" (CHANGE := date, yyyymmdd) and "action"
(MANUAL ACTION := the one character).
DESCRIPTION may give "rules": {TREATY KEY: RULE, ...}: the treaties'
face-reduction rule (1 the retained cession keeps its amount, 2 the
coverage is allocated afresh, 0 every cession is reduced) set in
FOLDER/ty.ops, the treaty file's input for "vtrefdump make".
DESCRIPTION may give "treaties": {TREATY KEY: {"from": KEY, "share": N}}:
a treaty made as a copy of the treaty "from" (its key, name "T-" + key and
reinsurer, the key's characters 6 and 7, its own), or, without "from", a
treaty already there; "share" is the share of its second capacity band
(the band above the retention) in ten-millionths (5000000 is half). Applied
in FOLDER/ty.ops before "rules".
Records of other policies, headers and trailers are copied as they are,
but those of the policies DESCRIPTION lists under "drop", which OUT leaves
out.

EXPECTED gets one line per change, in the order of DESCRIPTION:
  <policy> <message> <code> <bit> <change date>
the message number, the two-letter change code and ChangeMask bit the
check records, and the change date the policy keeps (the extract's change
date when it is not before the policy date, else the policy date as the
in-force record holds it, that is the date before the change).

Exit 0; 2 for a policy that is not in the extract, a field the layout
does not have or a treaty that ty.ops does not have; 4 for a kind that is not known.
"""

import json
import os
import sys

# kind -> (layout field, message, code, bit)
KINDS = {
    "name": ("INSURED NAME", 1006, "NC", 8),
    "birth": ("INSUREDBIRTH", 1001, "BD", 14),
    "policydate": ("POLICYDATE", 1007, "PD", 6),
    "face": ("FACEX", 1003, "DC", 9),
    "sex": ("SEX", 1002, "MF", 4),
    "plan": ("PLAN", 1014, "PC", 7),
    "benefit": ("ADBPL", 1017, "BA", 16),
    "endbenefit": ("ADBPL", 1018, "BT", 20),
    "currency": ("CU", 1136, "OF", 11),
    "none": (None, 0, "", 0),
    "cessiontype": ("CE---O-R", 1004, "AF", 13),
}
# the kinds whose change date is the policy date whatever the extract says
FROM_ISSUE = ("sex", "currency")


def read_layout(folder):
    """Field name -> (first byte from 1, width), and the record length."""
    fields, length = {}, 0
    with open(os.path.join(folder, "EXTRACT.cnf"), "rb") as f:
        for raw in f.read().split(b"\r\n"):
            line = raw.decode("latin-1")
            if not line:
                continue
            if line.startswith("*"):
                length = int(line[25:29])
                continue
            name = line[:25].rstrip()
            pos = int(line[25:29])
            width = int(line[29:].split(",")[1])
            fields[name] = (pos, width)
    return fields, length


def field(record, fields, name):
    pos, width = fields[name]
    return record[pos - 1:pos - 1 + width].decode("latin-1")


def put(record, fields, name, text):
    pos, width = fields[name]
    data = text.encode("latin-1")
    if len(data) > width:
        raise ValueError("%s: %r is wider than %d" % (name, text, width))
    record[pos - 1:pos - 1 + width] = data.ljust(width)


def name_field(value, width):
    last, _, first = value.partition(" ")
    return (last[:20].ljust(20) + first[:12]).rstrip()[:width]


# The treaty record: its image from stored byte 11; image byte 538 is the
# face-reduction rule.
TY_IMAGE = 11
TY_REDUCTION_RULE = 538


def set_rules(folder, rules):
    """The face-reduction rule of the treaties named in `rules` (key -> rule)
    in FOLDER/ty.ops; False when a treaty is not there."""
    path = os.path.join(folder, "ty.ops")
    with open(path) as f:
        lines = f.read().split("\n")
    found = set()
    for i, line in enumerate(lines):
        parts = line.split(" ")
        if len(parts) != 3 or parts[0] != "W":
            continue
        key = bytes.fromhex(parts[1]).decode("latin-1").rstrip()
        if key not in rules:
            continue
        rec = bytearray.fromhex(parts[2])
        rec[TY_IMAGE + TY_REDUCTION_RULE] = int(rules[key])
        lines[i] = "W %s %s" % (parts[1], bytes(rec).hex())
        found.add(key)
    with open(path, "w") as f:
        f.write("\n".join(lines))
    return found == set(rules)


# Image offsets: key (9), name (length byte and 10), reinsurer (2), the
# share of capacity band 2 (32-bit).
TY_KEY, TY_NAME, TY_REINSURER, TY_BAND2_SHARE = 174, 501, 523, 106


def set_treaties(folder, treaties):
    """Copies of treaties and band-2 shares in FOLDER/ty.ops; False when a
    treaty named is not there."""
    path = os.path.join(folder, "ty.ops")
    with open(path) as f:
        lines = [l for l in f.read().split("\n") if l]
    records = {}
    order = []
    for i, line in enumerate(lines):
        parts = line.split(" ")
        if len(parts) == 3 and parts[0] == "W":
            key = bytes.fromhex(parts[1]).decode("latin-1").rstrip()
            records[key] = bytearray.fromhex(parts[2])
            order.append(key)
    for key, change in treaties.items():
        if "from" in change:
            if change["from"] not in records or len(key) != 9:
                return False
            rec = bytearray(records[change["from"]])
            rec[0:9] = key.encode("latin-1")
            rec[TY_IMAGE + TY_KEY:TY_IMAGE + TY_KEY + 9] = key.encode("latin-1")
            name = ("T-" + key)[:10].encode("latin-1")
            rec[TY_IMAGE + TY_NAME:TY_IMAGE + TY_NAME + 11] = bytes([len(name)]) + name.ljust(10)
            rec[TY_IMAGE + TY_REINSURER:TY_IMAGE + TY_REINSURER + 2] = key[5:7].encode("latin-1")
            records[key] = rec
            if key not in order:
                order.append(key)
        if key not in records:
            return False
        if "share" in change:
            at = TY_IMAGE + TY_BAND2_SHARE
            records[key][at:at + 4] = int(change["share"]).to_bytes(4, "little", signed=True)
    out = [l for l in lines if not l.startswith("W ")]
    out += ["W %s %s" % (k.ljust(9).encode("latin-1").hex(), bytes(records[k]).hex()) for k in sorted(order)]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    return True


def add_plan_header(folder, old, new):
    """A copy of plan `old`'s header under the code `new` in FOLDER/ph.ops
    (lines "W <key hex> <record hex>" in key order after the "H" line);
    nothing when the file is missing, already has `new`, or lacks `old`."""
    path = os.path.join(folder, "ph.ops")
    if not os.path.exists(path):
        return
    with open(path) as f:
        lines = f.read().splitlines()
    old_code = old.ljust(10)[:10].encode("latin-1")
    new_code = new.ljust(10)[:10].encode("latin-1")
    records = {}
    for line in lines[1:]:
        _, key, rec = line.split()
        records[bytes.fromhex(key)] = bytes.fromhex(rec)
    if new_code in records or old_code not in records:
        return
    # The code is the record's first field; the rest (description, unit
    # table, benefits) stays the old plan's.
    records[new_code] = records[old_code].replace(old_code, new_code, 1)
    out = [lines[0]] + ["W %s %s" % (k.hex(), records[k].hex()) for k in sorted(records)]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def widen(folder, records, fields, length, more):
    """Further fields [name, width] at the end of every record, before its
    CR LF, and in the layout file (rewritten with the new record length)."""
    path = os.path.join(folder, "EXTRACT.cnf")
    with open(path, "rb") as f:
        lines = [l for l in f.read().split(b"\r\n") if l]
    extra = 0
    for name, width in more:
        lines.append(("%-25s%-4d,%d,\"%s\"" % (name, length - 1 + extra, width, name.lower())).encode("latin-1"))
        fields[name] = (length - 1 + extra, width)
        extra += width
    length += extra
    lines[0] = ("*" + " " * 24 + "%4d" % length).encode("latin-1")
    with open(path, "wb") as f:
        f.write(b"".join(l + b"\r\n" for l in lines))
    records = [r[:-2] + bytearray(b" " * extra) + r[-2:] for r in records]
    return records, fields, length


def main(args):
    if len(args) != 2:
        sys.stderr.write(__doc__)
        return 4
    description_path, folder = args
    with open(description_path, encoding="latin-1") as f:
        desc = json.load(f)
    fields, length = read_layout(folder)
    with open(os.path.join(folder, desc.get("extract", "BOOK.XTR")), "rb") as f:
        data = f.read()
    records = [bytearray(data[i:i + length]) for i in range(0, len(data), length)]
    if desc.get("fields"):
        records, fields, length = widen(folder, records, fields, length, desc["fields"])

    def first_record(policy):
        for r in records:
            if r[:1] in (b"\x01", b"\xfe"):
                continue
            if field(r, fields, "POLICY NUMBER").strip() != policy:
                continue
            if "JOINT SEQUENCE" in fields and field(r, fields, "JOINT SEQUENCE").strip() not in ("", "0"):
                continue
            return r
        return None

    if desc.get("treaties") and not set_treaties(folder, desc["treaties"]):
        sys.stderr.write("a treaty of \"treaties\" is not in ty.ops\n")
        return 2
    if desc.get("rules") and not set_rules(folder, desc["rules"]):
        sys.stderr.write("a treaty of \"rules\" is not in ty.ops\n")
        return 2

    lines = []
    for change in desc.get("changes", []):
        kind = change["kind"]
        if kind not in KINDS:
            sys.stderr.write("unknown change kind %s\n" % kind)
            return 4
        name, message, code, bit = KINDS[kind]
        if name is not None and name not in fields:
            sys.stderr.write("the layout has no field %s\n" % name)
            return 2
        r = first_record(change["policy"])
        if r is None:
            sys.stderr.write("policy %s is not in the extract\n" % change["policy"])
            return 2
        policy_date = int(field(r, fields, "POLICYDATE"))
        if "date" in change:
            put(r, fields, "CHANGE", change["date"])
        if "action" in change:
            put(r, fields, "MANUAL ACTION", change["action"])
        changed = field(r, fields, "CHANGE").strip() if "CHANGE" in fields else ""
        change_date = int(changed) if changed.isdigit() and int(changed) >= policy_date else policy_date
        if kind in FROM_ISSUE:
            change_date = policy_date
        value = change.get("value", "")
        if kind == "none":
            continue
        if kind == "face":
            old = int(field(r, fields, "FACEX").strip() or 0)
            if int(value) > old:
                code, bit = "IC", 9
            put(r, fields, "FACEX", value.rjust(fields["FACEX"][1]))
            if "CASHVALUE" in fields:
                put(r, fields, "CASHVALUE", str(int(value) * 100).rjust(fields["CASHVALUE"][1]))
        elif kind == "benefit":
            put(r, fields, "ADBPL", value)
            put(r, fields, "ADBF", str(change["face"]).rjust(fields["ADBF"][1]))
            put(r, fields, "ADBI", "Y")
        elif kind == "plan":
            add_plan_header(folder, field(r, fields, "PLAN").strip(), value)
            put(r, fields, "PLAN", value)
        elif kind == "endbenefit":
            for n in ("ADBPL", "ADBF", "ADBI"):
                put(r, fields, n, "")
        else:
            put(r, fields, name, name_field(value, fields[name][1]) if kind == "name" else value)
        lines.append("%s %d %s %d %d" % (change["policy"], message, code, bit, change_date))
    # "drop": policies whose records are left out of OUT.
    dropped = set(desc.get("drop", []))
    kept = [r for r in records
            if r[:1] in (b"\x01", b"\xfe") or field(r, fields, "POLICY NUMBER").strip() not in dropped]
    with open(os.path.join(folder, desc.get("out", "NEXT.XTR")), "wb") as f:
        f.write(b"".join(bytes(r) for r in kept))
    with open(os.path.join(folder, desc.get("expected", "NEXT.expected")), "w", newline="\n") as f:
        f.write("".join(l + "\n" for l in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
