"""Next month's extract of an unchanged book, and next month's extract with
one status change per policy (Python standard library only; called by
"bookgen.py inforce LAYOUT_FOLDER THIS NEXT [STATUSES]").

The insurer's system sends the whole book every month. A run marks each
extract record it took up as processed (the high bit of the "PRI MARKER"
byte); next month's file comes fresh from the insurer, so the copy clears
that bit and changes nothing else: the in-force files alone tell the run
that the policies are no longer new.

LAYOUT_FOLDER holds EXTRACT.cnf; THIS is the extract as the run left it,
NEXT the file written.

STATUSES (optional, JSON) names one status change per policy:
  {"expected": "NEXT.expected",
   "changes": [{"policy": "S000000110", "status": "2", "sub": " ",
                "change": "20240215", "expect": "1101 LP TR 2"}]}
"status" (when given) goes into the two-character STATUS field of every
record of the policy (all insureds, or only the one numbered "insured", 1
for the first); "fields" (an object of layout names
and texts) into the first insured's record; "change" into CHANGE (blank: left as it is); "sub"
(when given) into the sub-status field "SUB STATUS" when the layout has
it. EXPECTED gets one line per change in the order given:
  <policy> <old status> -> <new status> | <field>=<text> ... <change date> <expect>
where "expect" is the hand-written outcome carried through unchanged.

Exit 0; 2 for a policy not in the extract or a field the layout lacks;
4 for bad arguments.
"""

import json
import os
import sys

import bookgen_changes

PROCESSED = 0x80  # the processed mark of the PRI MARKER byte


def is_policy_record(r):
    return r[:1] not in (b"\x01", b"\xfe")


def next_month(fields, records):
    """The records with the processed marks cleared."""
    out = []
    for r in records:
        r = bytearray(r)
        if is_policy_record(r) and "PRI MARKER" in fields:
            pos, _ = fields["PRI MARKER"]
            r[pos - 1] &= ~PROCESSED & 0xFF
        out.append(r)
    return out


def apply_statuses(fields, records, desc):
    lines = []
    for change in desc.get("changes", []):
        mine = [r for r in records if is_policy_record(r) and
                bookgen_changes.field(r, fields, "POLICY NUMBER").strip() == change["policy"]]
        if not mine:
            sys.stderr.write("policy %s is not in the extract\n" % change["policy"])
            return None
        old = bookgen_changes.field(mine[0], fields, "STATUS").strip()
        for name in change.get("fields", {}):
            if name not in fields:
                sys.stderr.write("the layout has no field %s\n" % name)
                return None
        for n, r in enumerate(mine):
            # "insured" (1 for the first) names the one record that changes.
            if "insured" in change and n + 1 != int(change["insured"]):
                continue
            # "fields" go into the first insured's record only.
            if n == 0:
                for name, text in change.get("fields", {}).items():
                    bookgen_changes.put(r, fields, name, text)
            if "status" not in change:
                continue
            bookgen_changes.put(r, fields, "STATUS", change["status"].rjust(2))
            if change.get("change"):
                bookgen_changes.put(r, fields, "CHANGE", change["change"])
            if "sub" in change:
                if "SUB STATUS" not in fields:
                    sys.stderr.write("the layout has no field SUB STATUS\n")
                    return None
                bookgen_changes.put(r, fields, "SUB STATUS", change["sub"])
        change_date = change.get("change") or bookgen_changes.field(mine[0], fields, "CHANGE").strip()
        what = "%s -> %s" % (old, change["status"].strip()) if "status" in change else \
            " ".join("%s=%s" % (k, v.strip() or "blank") for k, v in change.get("fields", {}).items())
        lines.append("%s %s %s %s" % (change["policy"], what, change_date or "-", change.get("expect", "")))
    return lines


def main(args):
    if len(args) not in (3, 4):
        sys.stderr.write(__doc__)
        return 4
    folder, this, nxt = args[:3]
    fields, length = bookgen_changes.read_layout(folder)
    with open(this, "rb") as f:
        data = f.read()
    if length <= 0 or len(data) % length:
        sys.stderr.write("%s is not a whole number of %d-byte records\n" % (this, length))
        return 2
    records = next_month(fields, [data[i:i + length] for i in range(0, len(data), length)])
    lines = None
    if len(args) == 4:
        with open(args[3], encoding="latin-1") as f:
            desc = json.load(f)
        lines = apply_statuses(fields, records, desc)
        if lines is None:
            return 2
    with open(nxt, "wb") as f:
        f.write(b"".join(bytes(r) for r in records))
    if lines is not None:
        expected = os.path.join(os.path.dirname(os.path.abspath(nxt)), desc.get("expected", "NEXT.expected"))
        with open(expected, "w", newline="\n") as f:
            f.write("".join(l.rstrip() + "\n" for l in lines))
    return 0
