"""A large generated company for the engine's benchmarks (Python standard
library only; called by "bookgen.py bench FOLDER --policies N --seed S
[--month 2] [--kind KIND] [--behind YEARS]").

Month 1 (the default) writes a book of N new policies dated in January 2024
(processing date 31 January 2024), drawn from a fixed seed:
  * 16 plan families "BAA" .. "BAP", each a base plan <family>WL and two
    riders, <family>ADB (accidental death, trailer code "A") and <family>CIR;
    a policy carries its base and up to two riders;
  * 50 treaties: per family the company's own ("ZZ", retention 250,000) and
    two reinsurers "AA" and "BB" sharing the excess half and half up to
    1,000,000 each (48), and two more families' own treaties ("BAQ", "BAR")
    that no plan uses; a coverage gets one to three cessions;
  * 300 rate tables: per family a yearly renewable term table for each sex
    (32, every treaty's band names its family's; 0.01 or 0.02 per 1,000, so
    that a month's premium sums of a large book fit the closing record's
    32-bit premium fields), the plans' unit table and
    267 tables no treaty names;
  * a trailer file of 5,000 lines (ENGINE.CNF names it) for policy numbers
    that sort among the book's but are not in it (every policy's rider is
    searched for, none is found);
  * modes monthly, quarterly, half-yearly and annual.
With --behind YEARS the policy dates lie YEARS years before January 2024
and every policy is on the monthly mode (a catch-up of YEARS x 12 months).
With --pricing on|off every third policy carries an accidental death rider
(and no other policy a rider); "on" gives every treaty its allowances (a
table for the standard, substandard, fee and flat-extra codes), the
reinsurers' treaties a premium charge, stamp duty and a commission, and
every rider plan three premium periods of its own (the riders price on
them); "off" gives the same policies under treaties and plans without
those terms (the riders carry no premium).

--month 2 rewrites the extract (EKRE01IN.XTR) of FOLDER, written by month 1,
as the next month's (processing date 29 February 2024): of the policies,
5 % changed (one of face, status, sex, rating in turn), 2 % terminated
(status 3), 0.5 % recaptured (status 11), the rest unchanged. With --kind
KIND every policy gets the one change KIND instead: none, face-decrease,
face-increase, sex, plan, new-benefit, ended-benefit. The policies and their
kinds are listed in FOLDER/month2.txt ("<policy> <kind>").

Writes into FOLDER (month 1): ph.ops, rf.ops, ty.ops, rs.ops (for
"vtrefdump make FOLDER FILE"), SetUp.CNF, EXTRACT.cnf, EKRE01IN.XTR,
TRAILER.TXT, ENGINE.CNF and book.txt (policy, coverage and cession counts).
"""

import json
import os
import random
import sys

import bookgen
import bookgen_newbusiness
import bookgen_plans
import refgen

FAMILIES = ["BA" + chr(ord("A") + i) for i in range(16)]
SPARE_FAMILIES = ["BAQ", "BAR"]
RETENTION = bookgen_newbusiness.RETENTION
LIMIT = bookgen_newbusiness.LIMIT
OWN, FIRST, SECOND = bookgen_newbusiness.OWN, bookgen_newbusiness.FIRST, bookgen_newbusiness.SECOND
# Rates low enough (0.01 and 0.02 per 1,000) that a month's premium sums of a
# large book, checked as the run goes, fit the closing X9 record's 32-bit
# fields (its amount totals still pass them from about 2,000 policies on).
RATE = 1
UNIT = {"name": "UNIT01", "letter": "D", "amounts": [1000 * 100] * 121, "decimals": 2}
RATE_TABLES = 300
TRAILER_LINES = 5000
MODES = "MQSA"
MODE_FACTORS = {"M": 9000, "P": 100000, "Q": 26000, "S": 52000}  # hundred-thousandths
PH_MODE_FACTORS = 80
# The riders' benefit groups and the extract fields they fill (the ADB
# present flag's description names its trailer code "A").
RIDERS = [("ADB", "ADB"), ("CIR", "CI ")]
CHANGED_KINDS = ["face", "status", "sex", "rating"]
# --pricing on: the allowance terms of every treaty, the reinsurers' charges,
# the riders' premium periods and the tables they name.
ALLOWANCE_TERMS = {"allowance_table": "DAL00*", "allowance_codes": "STFEG", "flat_extra_years": 10}
CHARGE_TERMS = {"premium_charge": 2000, "duty_per_premium": 500, "duty_per_policy": 100, "commission": 5000}
ALLOWANCE_TABLES = {"S": [8000] + [1000] * 120, "T": [5000] + [500] * 120, "F": [10000] + [0] * 120,
                    "E": [2500] * 121, "G": [1000] * 121}
RIDER_PERIODS = [{"table": "SRTINI", "length": 2, "index": 1}, {"table": "DRTSEC", "length": 3, "index": 1},
                 {"table": "SRTULT", "index": 1}]
RIDER_TABLES = {"RTINI": [1 + age // 20 for age in range(121)], "RTSEC": [2] * 121,
                "RTULT": [3 + age // 20 for age in range(121)]}
KINDS = ["none", "face-decrease", "face-increase", "sex", "plan", "new-benefit", "ended-benefit"]


def table_name(family):
    return "Y" + family + "T"


def plans(pricing=False):
    riders = {"periods": RIDER_PERIODS} if pricing else {}
    out = []
    for f in FAMILIES:
        out.append({"code": f + "WL", "min": 0, "max": 80, "years": 99, "unit": UNIT,
                    "benefits": {"ADB": f + "ADB", "CIR": f + "CIR"}})
        out.append(dict(riders, code=f + "ADB", min=0, max=80, years=70, letter="A", unit=UNIT))
        out.append(dict(riders, code=f + "CIR", min=0, max=80, years=70, unit=UNIT))
    return out


def plan_header(p):
    key, rec = bookgen_plans.plan_header(p)
    rec = bytearray(rec)
    for i, mode in enumerate("MPQS"):
        rec[PH_MODE_FACTORS + 4 * i:PH_MODE_FACTORS + 4 * i + 4] = refgen.i32(MODE_FACTORS[mode])
    return key, bytes(rec)


def treaties(pricing=False):
    own_terms = dict(ALLOWANCE_TERMS) if pricing else {}
    terms = dict(ALLOWANCE_TERMS, **CHARGE_TERMS) if pricing else {}
    out = []
    for f in FAMILIES:
        band = [[0, "S" + table_name(f), ""]]
        out.append({"key": f + "00" + OWN + "01", "reinsurer": OWN, "capacity": [[0, 10000000], [RETENTION, 0]],
                    "cumulative": 1, "bands": band, "terms": own_terms})
        for n, code in ((1, FIRST), (2, SECOND)):
            out.append({"key": "%s%02d%s01" % (f, n, code), "reinsurer": code,
                        "capacity": [[0, 0], [RETENTION, 5000000]], "max_auto": LIMIT, "cumulative": 1,
                        "bands": band, "terms": terms})
    for f in SPARE_FAMILIES:
        out.append({"key": f + "00" + OWN + "01", "reinsurer": OWN, "capacity": [[0, 10000000], [RETENTION, 0]],
                    "cumulative": 1, "bands": [[0, "S" + table_name(f), ""]]})
    return out


def write_reference(folder, pricing=False):
    headers = [plan_header(p) for p in plans(pricing)]
    tables = {}
    key, rec = bookgen_plans.unit_table(UNIT)
    tables[key] = rec
    for f in FAMILIES:
        for sex in "MF":
            key, rec = refgen.rate_table(table_name(f) + " " + sex + "N01", [RATE + FAMILIES.index(f) % 2] * 121,
                                         decimals=2)
            tables[key] = rec
    if pricing:
        for sex in "MF":
            for code, values in ALLOWANCE_TABLES.items():
                key, rec = refgen.rate_table("AL00" + code + " " + sex + "N01", values, decimals=2)
                tables[key] = rec
            for name, values in RIDER_TABLES.items():
                key, rec = refgen.rate_table(name + " " + sex + "N01", values, decimals=2)
                tables[key] = rec
    n = 0
    while len(tables) < RATE_TABLES:
        key, rec = refgen.rate_table("ZQ%04d  M0" % n, [RATE + n % 50] * 121, decimals=2)
        tables[key] = rec
        n += 1
    with open(os.path.join(folder, "ph.ops"), "w") as f:
        f.write(bookgen_plans.ops("PH", 10, bookgen_plans.PH_LENGTH, bookgen_plans.PH_VERSION, headers))
    with open(os.path.join(folder, "rf.ops"), "w") as f:
        f.write(bookgen_plans.ops("RF", 10, refgen.RF_RECORD, "000a", list(tables.items())))
    lines = ["H TY 9 898 000a"]
    for t in treaties(pricing):
        key, rec = refgen.treaty(t["key"], "T-" + t["key"], 1, cumulative=t["cumulative"],
                                 capacity=[tuple(c) for c in t["capacity"]], bands=[tuple(b) for b in t["bands"]],
                                 **({"max_auto": t["max_auto"]} if "max_auto" in t else {}), **t.get("terms", {}))
        rec = bytearray(rec)
        rec[11 + 53] = 0
        rec[11 + 54] = 255
        rec[11 + 58] = 0
        rec[11 + 59] = 255
        rec[11 + 56] = 255
        rec[11 + 523:11 + 525] = refgen.text(t["reinsurer"], 2)
        lines.append("W %s %s" % (key.hex(), bytes(rec).hex()))
    with open(os.path.join(folder, "ty.ops"), "w") as f:
        f.write("\n".join(lines) + "\n")
    key, rec = refgen.retention("ZZ0", RETENTION, classes=bytes([0, 255]), ages=(0, 255))
    with open(os.path.join(folder, "rs.ops"), "w") as f:
        f.write("H RS 10 150 000r\nW %s %s\n" % (key.hex(), rec.hex()))


def setup_layout():
    for group, prefix in RIDERS:
        for element, width in bookgen_plans.ELEMENTS:
            bookgen.add_field(prefix + element, width)
    for name, width in (("MOD", 1), ("SEX", 1)):
        bookgen.add_field(name, width)


def layout():
    return bookgen.layout().decode("latin-1").replace('"adbi"', '"A<adb present"').encode("latin-1")


def cession_count(face):
    return len(bookgen_newbusiness.cessions("X", face))


def make_policies(count, seed, behind, kind=None, third=False):
    rnd = random.Random(seed)
    out = []
    for i in range(count):
        number = "B%09d" % (2 * i + 2)
        family = FAMILIES[rnd.randrange(len(FAMILIES))]
        day = 1 + rnd.randrange(28)
        date = "%04d01%02d" % (2024 - behind, day)
        age = 20 + rnd.randrange(46)
        draw = rnd.random()
        if draw < 0.4:
            face = 10000 * (5 + rnd.randrange(21))          # one cession
        elif draw < 0.45:
            face = RETENTION + 1                              # two
        else:
            face = 50000 * (6 + rnd.randrange(40))          # three
        mode = "M" if behind else MODES[rnd.randrange(len(MODES))]
        riders = {}
        if rnd.random() < 0.3:
            riders["ADB"] = 10000 * (5 + rnd.randrange(46))
        if rnd.random() < 0.2:
            riders["CIR"] = 10000 * (5 + rnd.randrange(46))
        # A benefit to end must be there in month 1; one to add must not
        # (the same --kind is given to both months).
        if kind == "ended-benefit" and not riders:
            riders["ADB"] = 100000
        if kind == "new-benefit":
            riders.pop("CIR", None)
        if third:  # a rider on every third policy and no other
            riders = {"ADB": 10000 * (5 + i % 46)} if i % 3 == 0 else {}
        out.append({"number": number, "family": family, "date": date, "age": age, "face": face, "mode": mode,
                    "sex": "MF"[rnd.randrange(2)], "riders": riders})
    return out


def policy_record(p, status="1", rating=" "):
    birth = "%04d%s" % (int(p["date"][:4]) - p["age"], p["date"][4:])
    values = {"PLAN": p.get("plan", p["family"] + "WL"), "INSUREDBIRTH": birth, "AGEXISSUE": str(p["age"]),
              "RATINGAGEZ": str(p["age"]), "MOD": p["mode"], "SEX": p["sex"], "CASHVALUE": str(p["face"] * 100),
              "TABLERATING": rating}
    for group, prefix in RIDERS:
        if group in p["riders"]:
            values[prefix + "PL"] = p["family"] + group
            values[prefix + "AO"] = str(p["riders"][group])
            values[prefix + "I"] = "Y"
    return bookgen.policy(p["number"], status=status, date=p["date"], insured="0", face=str(p["face"]), **values)


def write_trailer(folder, count):
    # Numbers between the book's (the book's are even): found by no search.
    lines = []
    step = max(1, count // TRAILER_LINES)
    for n in range(TRAILER_LINES):
        number = "B%09d" % (2 * n * step + 1)
        lines.append({"policy": number, "cov": "00", "suffix": "0", "code": "A", "type": "A", "decade": "1",
                      "kind": "V", "raw": "       -1"})
    desc = {"K": 15, "C": 2, "lines": lines}
    path = os.path.join(folder, "trailer.json")
    with open(path, "w") as f:
        json.dump(desc, f)
    saved = sys.stdout
    sys.stdout = open(os.devnull, "w")
    try:
        bookgen.trailer_file(path, os.path.join(folder, "TRAILER.TXT"))
    finally:
        sys.stdout.close()
        sys.stdout = saved
    os.remove(path)
    bookgen.write(folder, "ENGINE.CNF", b"TRAILER          TRAILER.TXT\r\nTRAILER K        15\r\n"
                                        b"TRAILER C        2\r\n")


def write_month1(folder, count, seed, behind, kind, pricing=None):
    os.makedirs(folder, exist_ok=True)
    write_reference(folder, pricing == "on")
    with open(os.path.join(folder, "SetUp.CNF"), "w") as f:
        f.write("CEDING COMPANY   %s\n" % OWN)
    setup_layout()
    bookgen.write(folder, "EXTRACT.cnf", layout())
    policies = make_policies(count, seed, behind, kind, pricing is not None)
    with open(os.path.join(folder, "EKRE01IN.XTR"), "wb") as f:
        f.write(bookgen.header())
        for p in policies:
            f.write(policy_record(p))
        f.write(bookgen.trailer())
    write_trailer(folder, count)
    coverages = sum(1 + len(p["riders"]) for p in policies)
    cessions = sum(cession_count(p["face"]) + sum(cession_count(a) for a in p["riders"].values())
                   for p in policies)
    with open(os.path.join(folder, "book.txt"), "w") as f:
        f.write("policies %d\ncoverages %d\ncessions %d\n" % (count, coverages, cessions))
    return 0


def month2_kind(i, rnd):
    """The mixed month: 5 % changed, 2 % terminated, 0.5 % recaptured."""
    draw = rnd.random()
    if draw < 0.05:
        return CHANGED_KINDS[i % len(CHANGED_KINDS)]
    if draw < 0.07:
        return "terminated"
    if draw < 0.075:
        return "recaptured"
    return "none"


def changed_record(p, kind):
    p = dict(p, riders=dict(p["riders"]))
    status, rating = "1", " "
    if kind == "face":
        p["face"] = p["face"] * 6 // 5
    elif kind == "face-decrease":
        p["face"] = max(RETENTION // 5, p["face"] * 4 // 5)
    elif kind == "face-increase":
        p["face"] = p["face"] * 5 // 4
    elif kind in ("sex",):
        p["sex"] = "F" if p["sex"] == "M" else "M"
    elif kind == "status":
        status = "19"
    elif kind == "rating":
        rating = "2"
    elif kind == "terminated":
        status = "3"
    elif kind == "recaptured":
        status = "11"
    elif kind == "plan":
        p["plan"] = FAMILIES[(FAMILIES.index(p["family"]) + 1) % len(FAMILIES)] + "WL"
    elif kind == "new-benefit":
        missing = [g for g, _ in RIDERS if g not in p["riders"]]
        if missing:
            p["riders"][missing[0]] = 100000
    elif kind == "ended-benefit":
        if p["riders"]:
            del p["riders"][sorted(p["riders"])[0]]
    return policy_record(p, status=status, rating=rating)


def write_month2(folder, count, seed, behind, kind):
    setup_layout()
    policies = make_policies(count, seed, behind, kind)
    rnd = random.Random(seed + 1)
    listing = []
    with open(os.path.join(folder, "EKRE01IN.XTR"), "wb") as f:
        f.write(bookgen.header())
        for i, p in enumerate(policies):
            k = month2_kind(i, rnd) if kind is None else kind
            listing.append("%s %s" % (p["number"], k))
            f.write(policy_record(p) if k == "none" else changed_record(p, k))
        f.write(bookgen.trailer())
    with open(os.path.join(folder, "month2.txt"), "w") as f:
        f.write("\n".join(listing) + "\n")
    return 0


def main(argv):
    opts = {"--policies": None, "--seed": "1", "--month": "1", "--kind": None, "--behind": "0", "--pricing": None}
    folder = bookgen.options(argv, opts)
    if folder is None or opts["--policies"] is None or opts["--month"] not in ("1", "2") or \
            (opts["--kind"] is not None and opts["--kind"] not in KINDS) or \
            opts["--pricing"] not in (None, "on", "off"):
        sys.stderr.write(__doc__)
        return 4
    count, seed, behind = int(opts["--policies"]), int(opts["--seed"]), int(opts["--behind"])
    if opts["--month"] == "1":
        return write_month1(folder, count, seed, behind, opts["--kind"], opts["--pricing"])
    return write_month2(folder, count, seed, behind, opts["--kind"])
