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
Records of other policies, headers and trailers are copied as they are.

EXPECTED gets one line per change, in the order of DESCRIPTION:
  <policy> <message> <code> <bit> <change date>
the message number, the two-letter change code and ChangeMask bit the
check records, and the change date the policy keeps (the extract's change
date when it is not before the policy date, else the policy date as the
in-force record holds it, that is the date before the change).

Exit 0; 2 for a policy that is not in the extract or a field the layout
does not have; 4 for a kind that is not known.
"""

import json
import os
import sys

# kind -> (layout field, message, code, bit)
KINDS = {
    "name": ("INSURED NAME", 1006, "NC", 8),
    "birth": ("INSUREDBIRTH", 1001, "BD", 14),
    "policydate": ("POLICYDATE", 1007, "PD", 6),
}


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

    lines = []
    for change in desc.get("changes", []):
        kind = change["kind"]
        if kind not in KINDS:
            sys.stderr.write("unknown change kind %s\n" % kind)
            return 4
        name, message, code, bit = KINDS[kind]
        if name not in fields:
            sys.stderr.write("the layout has no field %s\n" % name)
            return 2
        r = first_record(change["policy"])
        if r is None:
            sys.stderr.write("policy %s is not in the extract\n" % change["policy"])
            return 2
        policy_date = int(field(r, fields, "POLICYDATE"))
        changed = field(r, fields, "CHANGE").strip() if "CHANGE" in fields else ""
        change_date = int(changed) if changed.isdigit() and int(changed) >= policy_date else policy_date
        value = change["value"]
        put(r, fields, name, name_field(value, fields[name][1]) if kind == "name" else value)
        lines.append("%s %d %s %d %d" % (change["policy"], message, code, bit, change_date))
    with open(os.path.join(folder, desc.get("out", "NEXT.XTR")), "wb") as f:
        f.write(b"".join(bytes(r) for r in records))
    with open(os.path.join(folder, desc.get("expected", "NEXT.expected")), "w", newline="\n") as f:
        f.write("".join(l + "\n" for l in lines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
