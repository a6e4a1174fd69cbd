"""A month of new business for a company simple enough to work out by hand
(Python standard library only; called by bookgen.py "newbusiness FOLDER").

The company keeps 250,000 of every life (its own treaty, reinsurer code
"ZZ"); two reinsurers, "AA" and "BB", share what lies above half and half,
each up to 1,000,000. Plans whose code begins with "ABC" cede fixed
amounts; plans beginning with "RAT" cede by ratio (the company's treaty of
that prefix asks for ratio cessions, so every cession of such a coverage
keeps 2,147,483,648 + ratio x 10,000,000 in its ceded-amount field).

Writes into FOLDER:
  newbusiness.json  the treaties and the retention schedule, for
                    "bookgen.py treaties" (ty.ops and rs.ops are written too)
  EXTRACT.cnf       the extract layout
  NEWBUS.XTR        header, one record per coverage (base and two riders per
                    policy), trailer
  expected.txt      per coverage: policy, rider number, plan, face, then
                    per cession "reinsurer:ceded amount:stored field"

A share of an odd excess: the first reinsurer takes the odd unit.
"""

import json
import os
import sys

RETENTION = 250000
LIMIT = 1000000
OWN, FIRST, SECOND = "ZZ", "AA", "BB"
BY_RATIO_BASE = 2147483648

# (policy number, policy date, [(plan, face) of the base coverage and its riders])
POLICIES = [
    ("N000000101", "20240105", [("ABCWL", 1000000), ("ABCADB", 200000), ("ABCWP", 50000)]),
    ("N000000102", "20240110", [("ABCWL", 250000), ("ABCADB", 100001), ("ABCWP", 300000)]),
    ("N000000103", "20240115", [("RATWL", 1000000), ("RATADB", 500000), ("RATWP", 250000)]),
    ("N000000104", "20240120", [("ABCWL", 2250000), ("RATADB", 750001), ("ABCWP", 1)]),
]


def treaties():
    out = []
    for prefix in ("ABC", "RAT"):
        out.append({"key": prefix + "00" + OWN + "01", "reinsurer": OWN,
                    "capacity": [[0, 10000000], [RETENTION, 0]], "cumulative": 1})
        for n, code in ((1, FIRST), (2, SECOND)):
            out.append({"key": "%s%02d%s01" % (prefix, n, code), "reinsurer": code,
                        "capacity": [[0, 0], [RETENTION, 5000000]], "max_auto": LIMIT, "cumulative": 1})
    return {"treaties": out, "retention": [{"key": "ZZ0", "amount": RETENTION}]}


def cessions(plan, face):
    """(reinsurer, ceded amount, stored field) of each cession of a coverage."""
    kept = min(face, RETENTION)
    excess = face - kept
    first = excess - excess // 2
    second = excess // 2
    by_ratio = plan.startswith("RAT")
    out = []
    for code, amount in ((OWN, kept), (FIRST, first), (SECOND, second)):
        if amount <= 0:
            continue
        if by_ratio:
            parts = amount * 10000000 / face
            # Rounded half to even, as the engine rounds.
            whole = int(parts)
            rest = parts - whole
            if rest > 0.5 or (rest == 0.5 and whole % 2 == 1):
                whole += 1
            out.append((code, amount, BY_RATIO_BASE + whole))
        else:
            out.append((code, amount, amount))
    return out


def mark_ratio_treaties(ops_path):
    """Sets image byte 24 (ratio cessions) of the company's "RAT" treaty."""
    with open(ops_path) as f:
        lines = f.read().splitlines()
    out = []
    for line in lines:
        parts = line.split(" ")
        if parts[0] == "W" and bytes.fromhex(parts[1]).startswith(b"RAT00" + OWN.encode()):
            rec = bytearray(bytes.fromhex(parts[2]))
            rec[11 + 24] = 1
            line = "W %s %s" % (parts[1], bytes(rec).hex())
        out.append(line)
    with open(ops_path, "w") as f:
        f.write("\n".join(out) + "\n")


def write_book(folder, bookgen):
    os.makedirs(folder, exist_ok=True)
    desc = treaties()
    path = os.path.join(folder, "newbusiness.json")
    with open(path, "w") as f:
        json.dump(desc, f, indent=1)
    bookgen.treaty_files(path, folder)
    mark_ratio_treaties(os.path.join(folder, "ty.ops"))
    recs = [bookgen.header()]
    lines = []
    for number, date, coverages in POLICIES:
        for rider, (plan, face) in enumerate(coverages):
            recs.append(bookgen.policy(number, date=date, face=str(face), PLAN=plan))
            parts = " ".join("%s:%d:%d" % c for c in cessions(plan, face))
            lines.append("%s %d %s %d %s" % (number, rider, plan, face, parts))
    recs.append(bookgen.trailer())
    bookgen.write(folder, "EXTRACT.cnf", bookgen.layout())
    bookgen.write(folder, "NEWBUS.XTR", b"".join(recs))
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


def main(folder):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import bookgen
    return write_book(folder, bookgen)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]) if len(sys.argv) == 2 else 4)
