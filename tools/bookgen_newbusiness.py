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

"bookgen.py newbusiness FOLDER --month" writes a month of new business for
a run of vtre01 instead (processing date 31 January 2024), on the company
of the month scenario (bookgen_scenario.py: SetUp.CNF, plan headers with
unit tables, the premium table, treaties with their band) with the "RAT"
plans and the ratio treaty added. The month's policies each show one rule
of the new-business path (see MONTH below). Writes ph.ops, rf.ops, ty.ops,
rs.ops, SetUp.CNF, EXTRACT.cnf, EKRE01IN.XTR and expected.txt (see
month_expected).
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


# The month: number, status, policy date, mode, insured ages, plan, face,
# rider (plan, face) or None, the extract's policy sequence, and what the
# run does with it when it is not reinsured.
MONTH = [
    # A base coverage and an accidental death rider, each allocated alone.
    ("N000000201", "1", "20240105", "A", [40], "ABCWL", 1000000, ("ABCADB", 400000), 0, None),
    # Every cession by ratio (the ratio treaty): 250,000 of 1,000,000.
    ("N000000202", "1", "20240108", "Q", [35], "RATWL", 1000000, None, 0, None),
    # The rider's code is "N/A": no cession for it.
    ("N000000203", "1", "20240110", "A", [45], "ABCWL", 500000, ("N/A", 300000), 0, None),
    # Two insureds: a PO record each, the same cessions for each life.
    ("N000000204", "1", "20240112", "M", [30, 28], "ABCWL", 600000, None, 0, None),
    # Sequence 2 of a policy whose sequence 1 was never reinsured.
    ("N000000205", "1", "20240115", "A", [50], "ABCWL", 400000, None, 1, "406"),
    # No face and no rider.
    ("N000000206", "1", "20240116", "A", [50], "ABCWL", 0, None, 0, "401"),
    # A plan the company does not have; the next policy is reinsured.
    ("N000000207", "1", "20240117", "A", [50], "XYZWL", 400000, None, 0, "100"),
    # Not-paid status 21: the first transaction is "NP".
    ("N000000208", "21", "20240118", "A", [41], "ABCWL", 300000, None, 0, None),
    # Status 81: reason "PT".
    ("N000000209", "81", "20240119", "A", [42], "ABCWL", 300000, None, 0, None),
    # A terminated new policy: nothing written (311).
    ("N000000210", "86", "20240120", "A", [43], "ABCWL", 300000, None, 0, "311"),
]

def month_plans(scenario):
    """The scenario's plans, the ratio plan, and "N/A": a benefit plan the
    company keeps wholly (the rider code of a coverage without reinsurance)."""
    out = []
    for p in scenario.plans():
        out.append(p)
        if p["code"] == "ABCWL":
            rat = dict(p)
            rat["code"] = "RATWL"
            rat["benefits"] = {}
            out.append(rat)
        if p["code"] == "ABCADB":
            kept = dict(p)
            kept["code"] = "N/A"
            out.append(kept)
    return out


def month_extract(bookgen):
    recs = [bookgen.header()]
    for number, status, date, mode, ages, plan, face, rider, seq, _ in MONTH:
        joint = len(ages) > 1
        for n, age in enumerate(ages):
            birth = "%04d%s" % (int(date[:4]) - age, date[4:])
            values = {"PLAN": plan, "INSUREDBIRTH": birth, "AGEXISSUE": str(age), "RATINGAGEZ": str(age),
                      "MOD": mode, "SEX": "M", "CASHVALUE": str(face * 100), "POLICY SEQ": str(seq),
                      "CHANGE": date}
            if joint:
                values["AJOIT JOINT CODE"] = "J"
            if n == 0 and rider:
                values.update({"ADBPL": rider[0], "ADBF": str(rider[1]), "ADBI": "Y"})
            recs.append(bookgen.policy(number, status=status, date=date, insured=str(n), face=str(face),
                                       **values))
    recs.append(bookgen.trailer())
    return b"".join(recs)


def month_expected(scenario):
    """The lines of expected.txt in the form of the month scenario's (the
    run's checker reads both): per coverage "policy insured rider plan face
    mode reinsurer:ceded amount:annual premium ...", "policy discarded" for
    a policy the run fails, "policy unprocessed" for one it leaves alone. A
    rider is priced from its own plan's direct rates and its plan names no
    premium table: no premium. A by-ratio cession is priced on its share."""
    lines = []
    for number, status, date, mode, ages, plan, face, rider, seq, outcome in MONTH:
        if outcome:
            lines.append("%s %s" % (number, "unprocessed" if outcome == "311" else "discarded"))
            continue
        coverages = [(plan, face)] + ([rider] if rider else [])
        for n in range(len(ages)):
            for r, (cplan, amount) in enumerate(coverages if n == 0 else coverages[:1]):
                parts = ["%s:%d:%s" % (code, ceded, scenario.annual_premium(ceded) if r == 0 else "0.00")
                         for code, ceded, _ in (cessions(cplan, amount) if cplan != "N/A" else [])]
                lines.append(" ".join(["%s %d %d %s %d %s" % (number, n, r, cplan, amount, mode)] + parts))
    return lines


def write_month(folder):
    import bookgen
    import bookgen_plans
    import bookgen_scenario as scenario
    import refgen
    os.makedirs(folder, exist_ok=True)
    ps = month_plans(scenario)
    headers = [scenario.plan_header(p) for p in ps]
    tables = {}
    for p in ps:
        key, rec = bookgen_plans.unit_table(p["unit"])
        tables[key] = rec
    tables.update(scenario.rate_tables())
    with open(os.path.join(folder, "ph.ops"), "w") as f:
        f.write(bookgen_plans.ops("PH", 10, bookgen_plans.PH_LENGTH, bookgen_plans.PH_VERSION, headers))
    with open(os.path.join(folder, "rf.ops"), "w") as f:
        f.write(bookgen_plans.ops("RF", 10, refgen.RF_RECORD, "000a", list(tables.items())))
    scenario.write_treaties(folder)
    mark_ratio_treaties(os.path.join(folder, "ty.ops"))
    with open(os.path.join(folder, "SetUp.CNF"), "w") as f:
        f.write("CEDING COMPANY   %s\n" % OWN)
    for name, width in scenario.EXTRA:
        bookgen.add_field(name, width)
    bookgen.write(folder, "EXTRACT.cnf", scenario.layout())
    bookgen.write(folder, "EKRE01IN.XTR", month_extract(bookgen))
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        f.write("\n".join(month_expected(scenario)) + "\n")
    return 0


def main(args):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    if isinstance(args, str):
        args = [args]
    if len(args) == 2 and args[1] == "--month":
        return write_month(args[0])
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 4
    import bookgen
    return write_book(args[0], bookgen)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
