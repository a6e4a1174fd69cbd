"""A small company for a month of the transaction run, worked out by hand
(Python standard library only; called by "bookgen.py scenario FOLDER
--month 1 [--failing] [--month2-book]" or "... --month 2 [--without-failing]").

The company keeps 250,000 of every coverage (its own treaty, reinsurer code
"ZZ", the CEDING COMPANY code of its SetUp.CNF); "AA" and "BB" share what
lies above half and half, each up to 1,000,000 (the treaties and the
retention schedule of bookgen_newbusiness). Every treaty prices its
cessions from one round-number yearly renewable term table: 2.40 per 1,000
of the ceded amount a year at every age, per unit of 1,000 (the plans' unit
tables), with premium mode factors of 0.09 (monthly), 0.26 (quarterly)
and 0.52 (half-yearly). The reinsurers' treaties pay back an allowance of
15 % of that premium (their allowance table "AL00S"); the company's own
treaty none.

Month 1 (processing date 31 January 2024): seven new policies of annual,
quarterly and monthly modes; S000000140 carries an accidental death rider
(trailer code "A"); S000000160 has two insureds. The extract's
"CASHVALUE" field holds each coverage's amount at risk in cents (the engine
takes face less it as the cash value): the face, as nothing is reserved yet.

With --failing an eighth policy, S000000135 (800,000 with an accidental
death rider of 300,000), comes between them, and a trailer file (ENGINE.CNF
names it) gives its rider an amount-at-risk schedule that ends before the
first policy year: the amount at risk is extended past the trailer, and the
policy fails after its base coverage's records were written.

Month 2 (processing date 29 February 2024), over the tree month 1's run
left: the same book, the joint policy S000000160 with both insureds, one new
policy, S000000180 (annual, 600,000, issued 5 February 2024), a face
decrease of S000000150 from 2,000,000 to 1,500,000 on 15 February, inside
its paid quarter, and a lapse (status 2) of S000000120 on 8 February,
inside its paid quarter. The monthly S000000130 reaches its second monthly
premium on 10 February and the monthly joint policy S000000160 on 18
February, for each insured ("FO"/"FO", policy year 1); nothing else is due
before 29 February. expected2.txt adds the new coverages, the decreased
coverage's new cessions and, per premium due or reversed, "policy insured
date code reinsurer:amount at risk:premium ...". A further new policy,
S000000210, a joint policy whose second insured's accidental death rider
names a premium table the rate file lacks, fails at level 3 after its base
coverages were written and is rolled back ("discarded" in expected2.txt,
with the key records the roll-back keeps in the X9); the same month without
it is written with --without-failing.

With --month2-book month 1 also issues the two policies month 2's
recapture and renewal-only cases run on (S000000190, S000000200, see
their block below), a trailer file and a specified-reinsurance file; month
2 takes those cases when month 1 issued them (its expected.txt lists them),
writing the renewal file RENEW.REN and naming it in ENGINE.CNF.

Month 1 writes into FOLDER:
  ph.ops, rf.ops   plan headers, unit tables and the premium table, for
                   "vtrefdump make FOLDER FILE"
  ty.ops, rs.ops   treaties and the retention schedule
  scenario.json    the treaties and retention as "bookgen.py treaties" reads them
  SetUp.CNF        the company's set-up (CEDING COMPANY ZZ)
  EXTRACT.cnf      the extract layout
  EKRE01IN.XTR     header, one record per insured, trailer
  TRAILER.TXT, ENGINE.CNF   with --failing or --month2-book
  RNS.DAT          with --month2-book: the specified-reinsurance file
  expected.txt     per coverage: policy, insured, rider number, plan, face,
                   mode, then per cession "reinsurer:ceded amount:annual
                   premium at the table rate"; the failing policy's line
                   says "discarded"
"""

import json
import os
import sys
from decimal import Decimal, ROUND_HALF_EVEN

import bookgen
import bookgen_newbusiness
import bookgen_plans
import refgen

RATE = 240            # 2.40 per 1,000 (stored with 2 decimals)
UNIT = 1000
RATE_TABLE = "YRT01"  # the treaties' standard table; the engine adds class, sex, smoker, '0' and the band

# number, date, mode, [insured ages], face, rider (plan, face) or None
POLICIES = [
    ("S000000110", "20240105", "A", [40], 1000000, None),
    ("S000000120", "20240108", "Q", [34], 300000, None),
    ("S000000130", "20240110", "M", [45], 150000, None),
    ("S000000140", "20240112", "A", [50], 500000, ("ABCADB", 600000)),
    ("S000000150", "20240115", "Q", [38], 2000000, None),
    ("S000000160", "20240118", "M", [30, 28], 400000, None),
    ("S000000170", "20240122", "A", [55], 250000, None),
]

FAILING = ("S000000135", "20240111", "A", [42], 800000, ("ABCADB", 300000))
# The failing policy's rider (trailer code "A"): an amount-at-risk line whose
# schedule ends (" -1") before its first value.
FAILING_TRAILER = {"K": 15, "C": 2, "lines": [{"policy": FAILING[0], "cov": "00", "suffix": "0", "code": "A",
                                               "type": "A", "decade": "1", "kind": "V", "raw": "       -1"}]}

MODES = {"A": 1, "Q": 4, "M": 12}


def plans(book2=False):
    unit = {"name": "UNIT01", "letter": "D", "amounts": [UNIT * 100] * 121, "decimals": 2}
    return [
        {"code": "ABCWL", "min": 0, "max": 80, "years": 99, "benefits": {"ADB": "ABCADB"}, "unit": unit},
        {"code": "ABCADB", "min": 0, "max": 80, "years": 70, "letter": "A", "unit": unit},
    ] + (recapture_plans(unit) + missing_table_plans(unit) if book2 else [])


# The premium mode factors of every plan (stored field 22: four 32-bit
# numbers in hundred-thousandths, modes M, P, Q and S).
MODE_FACTORS = {"M": Decimal("0.09"), "P": Decimal(1), "Q": Decimal("0.26"), "S": Decimal("0.52")}
PH_MODE_FACTORS = 80  # stored offset of field 22


def plan_header(p):
    key, rec = bookgen_plans.plan_header(p)
    rec = bytearray(rec)
    for i, mode in enumerate("MPQS"):
        rec[PH_MODE_FACTORS + 4 * i:PH_MODE_FACTORS + 4 * i + 4] = refgen.i32(int(MODE_FACTORS[mode] * 100000))
    return key, bytes(rec)


def treaties(book2=False):
    desc = bookgen_newbusiness.treaties()
    if book2:
        desc["treaties"] += recapture_treaties()
    for t in desc["treaties"]:
        t["bands"] = [[0, "S" + RATE_TABLE, ""]]
    if book2:
        desc["treaties"] += missing_table_treaties()
    return desc


def rate_keys():
    """The premium tables the engine reads: the table name, then the class
    (blank: the extract carries none), sex, smoker 'N', '0' and band 1."""
    return [RATE_TABLE + " " + sex + "N01" for sex in "MF"]


# The reinsurers' treaties (not the company's own) pay an allowance of
# ALLOWANCE % of the standard premium: allowance table DAL00* with the
# standard code "S" (no other item has a table); the engine reads the key
# "AL00S" + class, sex, smoker, "0" and the band digit.
ALLOWANCE = 1500  # 15.00 %, in the table's hundredths of a percent
ALLOWANCE_TERMS = {"allowance_table": "DAL00*", "allowance_codes": "S"}


def rate_tables():
    """The premium tables and the allowance tables, name -> record."""
    tables = {}
    for name in rate_keys():
        key, rec = refgen.rate_table(name, [RATE] * 121, decimals=2)
        tables[key] = rec
    for sex in "MF":
        key, rec = refgen.rate_table("AL00S " + sex + "N01", [ALLOWANCE] * 121, decimals=2)
        tables[key] = rec
    return tables


def annual_premium(amount):
    return (Decimal(amount) / UNIT * Decimal(RATE) / 100).quantize(Decimal("0.01"), rounding=ROUND_HALF_EVEN)


def write_treaties(folder, book2=False):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    desc = treaties(book2)
    path = os.path.join(folder, "scenario.json")
    with open(path, "w") as f:
        json.dump(desc, f, indent=1)
    # The band tables go in through refgen.treaty's own field.
    lines = ["H TY 9 898 000a"]
    for t in desc["treaties"]:
        fields = {"cumulative": t.get("cumulative", 0), "capacity": [tuple(c) for c in t["capacity"]],
                  "bands": [tuple(b) for b in t["bands"]]}
        if "max_auto" in t:
            fields["max_auto"] = t["max_auto"]
        if t["reinsurer"] != bookgen_newbusiness.OWN:
            fields.update(ALLOWANCE_TERMS)
        key, rec = refgen.treaty(t["key"], t.get("name", "T-" + t["key"]), 1, **fields)
        rec = bytearray(rec)
        rec[11 + 53] = 0
        rec[11 + 54] = 255
        rec[11 + 58] = 0
        rec[11 + 59] = 255
        rec[11 + 56] = 255
        rec[11 + 523:11 + 525] = refgen.text(t["reinsurer"], 2)
        set_recapture_terms(rec, t)
        lines.append("W %s %s" % (key.hex(), bytes(rec).hex()))
    with open(os.path.join(folder, "ty.ops"), "w") as f:
        f.write("\n".join(lines) + "\n")
    lines = ["H RS 10 150 000r"]
    for r in desc["retention"]:
        key, rec = refgen.retention(r["key"], r["amount"], classes=bytes([0, 255]), ages=(0, 255))
        lines.append("W %s %s" % (key.hex(), rec.hex()))
    with open(os.path.join(folder, "rs.ops"), "w") as f:
        f.write("\n".join(lines) + "\n")


def write_plans(folder, book2=False):
    ps = plans(book2)
    headers = [plan_header(p) for p in ps]
    tables = {}
    for p in ps:
        key, rec = bookgen_plans.unit_table(p["unit"])
        tables[key] = rec
    tables.update(rate_tables())
    with open(os.path.join(folder, "ph.ops"), "w") as f:
        f.write(bookgen_plans.ops("PH", 10, bookgen_plans.PH_LENGTH, bookgen_plans.PH_VERSION, headers))
    with open(os.path.join(folder, "rf.ops"), "w") as f:
        f.write(bookgen_plans.ops("RF", 10, refgen.RF_RECORD, "000a", list(tables.items())))


# The extract: the engine's book layout, the mode, sex and the accidental
# death group (plan, face, present flag; the present flag's description
# names the rider's trailer code "A").
EXTRA = [("MOD", 1), ("SEX", 1), ("ADBPL", 10), ("ADBF", 9), ("ADBI", 1)]

# ---- The extract's reverse-to date (month 2) ----
# The scenario's layout names the book's reverse-to amount field (unused
# here) as the reverse-to date instead, from month 1 on, so that the records
# keep their length: blank, it is no date; where month 2 fills it, the run
# reverses the policy's premiums back to that date at no premium and renews
# them again forward. The date is written from the field's first byte.
REVERSE_TO_FIELD = "REVOA"
REVERSE_TO_NAME = "REVOR"
# Policies of month 2 whose extract carries a reverse-to date.
MONTH2_REVERSE_TO = {"S000000110": "20240205"}
# ---- end of the reverse-to date ----


def layout():
    data = bookgen.layout().decode("latin-1")
    data = data.replace('"adbi"', '"A<adb present"')
    data = data.replace(REVERSE_TO_FIELD.ljust(25), REVERSE_TO_NAME.ljust(25))
    return data.encode("latin-1")


def extract_records(policies, changes=None, statuses=None, sexes=None, reverse_to=None):
    """The extract; `changes` gives per policy a later face and the date of
    the change, `statuses` a later status and its date."""
    changes = changes or {}
    statuses = statuses or {}
    sexes = sexes or {}
    reverse_to = reverse_to or {}
    recs = [bookgen.header()]
    for number, date, mode, ages, face, rider in sorted(policies):
        more = {}
        if number in changes:
            face, more = changes[number][0], {"CHANGE": changes[number][1]}
        if number in statuses:
            more = {"STATUS": statuses[number][0], "CHANGE": statuses[number][1]}
        joint = len(ages) > 1
        for n, age in enumerate(ages):
            birth = "%04d%s" % (int(date[:4]) - age, date[4:])
            values = {"PLAN": PLANS.get(number, "ABCWL"), "INSUREDBIRTH": birth, "AGEXISSUE": str(age),
                      "RATINGAGEZ": str(age),
                      "MOD": mode, "SEX": sexes.get(number, "M"), "CASHVALUE": str(face * 100)}
            if joint:
                values["AJOIT JOINT CODE"] = "J"
            benefit = rider if n == 0 else SECOND_INSURED_RIDERS.get(number)
            if benefit:
                values.update({"ADBPL": benefit[0], "ADBF": str(benefit[1]), "ADBI": "Y"})
            values.update(more)
            if number in reverse_to:
                values[REVERSE_TO_FIELD] = reverse_to[number].encode("latin-1")
            recs.append(bookgen.policy(number, date=date, insured=str(n), face=str(face), **values))
    recs.append(bookgen.trailer())
    return b"".join(recs)


def expected_lines(policies):
    lines = []
    for number, date, mode, ages, face, rider in sorted(policies):
        if number == FAILING[0]:
            lines.append("%s discarded" % number)
            continue
        coverages = [(PLANS.get(number, "ABCWL"), face)] + ([rider] if rider else [])
        for n in range(len(ages)):
            for r, (plan, amount) in enumerate(coverages if n == 0 else coverages[:1]):
                # A rider of the first insured is priced from its own plan's
                # direct rates (the company has no rider-rates option) and
                # its plan names no premium table: no premium.
                rate = annual_premium if r == 0 else (lambda ceded: Decimal(0).quantize(Decimal("0.01")))
                parts = " ".join("%s:%d:%s" % (code, ceded, rate(ceded))
                                 for code, ceded in scenario_cessions(plan, amount))
                lines.append("%s %d %d %s %d %s %s" % (number, n, r, plan, amount, mode, parts))
    return lines


def write_month1(folder, failing, book2=False):
    os.makedirs(folder, exist_ok=True)
    write_plans(folder, book2)
    write_treaties(folder, book2)
    with open(os.path.join(folder, "SetUp.CNF"), "w") as f:
        f.write("CEDING COMPANY   %s\n" % bookgen_newbusiness.OWN)
    for name, width in EXTRA:
        bookgen.add_field(name, width)
    policies = POLICIES + ([FAILING] if failing else []) + (RECAPTURE_NEW if book2 else [])
    if failing or book2:
        path = os.path.join(folder, "trailer.json")
        with open(path, "w") as f:
            json.dump(FAILING_TRAILER if failing else BOOK2_TRAILER, f)
        bookgen.trailer_file(path, os.path.join(folder, "TRAILER.TXT"))
        bookgen.write(folder, "ENGINE.CNF", (book2_engine_cnf() if book2 else b"") +
                      b"TRAILER          TRAILER.TXT\r\nTRAILER K        15\r\nTRAILER C        2\r\n")
    if book2:
        write_rns_file(folder)
    bookgen.write(folder, "EXTRACT.cnf", layout())
    bookgen.write(folder, "EKRE01IN.XTR", extract_records(policies))
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        f.write("\n".join(expected_lines(policies)) + "\n")
    return 0


# The new business of month 2.
MONTH2_NEW = [("S000000180", "20240205", "A", [47], 600000, None)]
# Policies of month 1 left out of month 2's extract (their records stay as
# month 1 left them); the joint policy S000000160 is in, both insureds.
MONTH2_LEFT_OUT = ()
# Face decreases: policy -> (face, change date).
MONTH2_CHANGES = {"S000000150": (1500000, "20240215")}
# Terminations: policy -> (extract status, change date).
MONTH2_STATUS = {"S000000120": ("2", "20240208")}
# Sex corrections from issue: policy -> the corrected sex.
MONTH2_SEX = {"S000000170": "F"}


def month2_policies(book2=False):
    """The month-2 extract: month 1's book but the policies left out, and
    the new policy (with `book2`, the recapture policy too)."""
    return [p for p in POLICIES if p[0] not in MONTH2_LEFT_OUT] + MONTH2_NEW + ([RECAPTURE_POLICY] if book2 else [])


def renewal_lines(month):
    """Per monthly cession due in the month: policy, insured, date,
    reinsurer:ceded amount:premium of the month (the annual premium at the
    table rate times the monthly mode factor)."""
    lines = []
    for number, date, mode, ages, face, rider in sorted(month2_policies()):
        if mode != "M":
            continue
        due = "2024%02d%s" % (month, date[6:])
        for n in range(len(ages)):
            parts = " ".join("%s:%d:%s" % (code, ceded, (annual_premium(ceded) * MODE_FACTORS["M"]).quantize(
                Decimal("0.01"), rounding=ROUND_HALF_EVEN)) for code, ceded, _ in bookgen_newbusiness.cessions(
                    "ABCWL", face))
            lines.append("%s %d %s FO %s" % (number, n, due, parts))
    return lines


def modal(annual, mode):
    return (annual * MODE_FACTORS[mode if mode != "A" else "P"]).quantize(Decimal("0.01"), rounding=ROUND_HALF_EVEN)


def decrease_lines():
    """Per face decrease: the coverage's new cessions (every cession scaled
    by new face / old face, the treaties keep no retention apart), the
    reversal of the paid mode that holds the change date (negative amounts
    at risk and premiums of the old cessions, dated at the mode's start) and
    the same mode again at the new amounts ("CC", the catch-up after a
    decrease)."""
    lines = []
    for number, date, mode, ages, face, rider in sorted(month2_policies()):
        if number not in MONTH2_CHANGES:
            continue
        new_face = MONTH2_CHANGES[number][0]
        old = [(code, ceded) for code, ceded, _ in bookgen_newbusiness.cessions("ABCWL", face)]
        scale = Decimal(new_face) / Decimal(face)
        new = [(code, int((ceded * scale).quantize(Decimal(1), rounding=ROUND_HALF_EVEN))) for code, ceded in old]
        lines.append("%s 0 0 ABCWL %d %s %s" % (number, new_face, mode, " ".join(
            "%s:%d:%s" % (code, ceded, annual_premium(ceded)) for code, ceded in new)))
        lines.append("%s 0 %s DC %s" % (number, date, " ".join(
            "%s:%d:%s" % (code, -ceded, -modal(annual_premium(ceded), mode)) for code, ceded in old)))
        lines.append("%s 0 %s CC %s" % (number, date, " ".join(
            "%s:%d:%s" % (code, ceded, modal(annual_premium(ceded), mode)) for code, ceded in new)))
    return lines


def lapse_lines():
    """Per termination: the reversal of the paid mode that holds the change
    date (negative amounts at risk and premiums of the cessions, dated at
    the mode's start), code "LP" for a lapse."""
    lines = []
    for number, date, mode, ages, face, rider in sorted(month2_policies()):
        if number not in MONTH2_STATUS:
            continue
        cessions = [(code, ceded) for code, ceded, _ in bookgen_newbusiness.cessions("ABCWL", face)]
        lines.append("%s 0 %s LP %s" % (number, date, " ".join(
            "%s:%d:%s" % (code, -ceded, -modal(annual_premium(ceded), mode)) for code, ceded in cessions)))
    return lines


def sex_lines():
    """Per sex correction from issue (an annual policy, its one year paid):
    the reversal back to the policy date of the paid year (negative amounts
    at risk and premiums of the cessions) and the year again, both "MF" and
    dated at the policy date. Every treaty prices both sexes alike: the
    catch-up bills what the reversal took back."""
    lines = []
    for number, date, mode, ages, face, rider in sorted(month2_policies()):
        if number not in MONTH2_SEX:
            continue
        cessions = [(code, ceded) for code, ceded, _ in bookgen_newbusiness.cessions("ABCWL", face)]
        for sign in (-1, 1):
            lines.append("%s 0 %s MF %s" % (number, date, " ".join(
                "%s:%d:%s" % (code, sign * ceded, sign * modal(annual_premium(ceded), mode))
                for code, ceded in cessions)))
    return lines


# ---- The extract's reverse-to date (month 2), expected pieces ----
def reverse_to_lines():
    """Per policy whose month-2 extract carries a reverse-to date (an annual
    policy, its first year paid): the reversal from that date to the paid-to
    date ("CC", every premium 0, negative amounts at risk) and the renewal of
    the same part of the year again ("CC", the annual premium times the
    months left over 12)."""
    lines = []
    for number, date, mode, ages, face, rider in sorted(month2_policies()):
        if number not in MONTH2_REVERSE_TO:
            continue
        if mode != "A":
            raise ValueError("%s: a reverse-to date on an annual policy only" % number)
        back_to = MONTH2_REVERSE_TO[number]
        months = 12 - ((int(back_to[:4]) - int(date[:4])) * 12 + int(back_to[4:6]) - int(date[4:6]))
        cessions = [(code, ceded) for code, ceded, _ in bookgen_newbusiness.cessions("ABCWL", face)]
        lines.append("%s 0 %s CC %s" % (number, back_to, " ".join(
            "%s:%d:0.00" % (code, -ceded) for code, ceded in cessions)))
        lines.append("%s 0 %s CC %s" % (number, back_to, " ".join(
            "%s:%d:%s" % (code, ceded, (annual_premium(ceded) * months / 12).quantize(
                Decimal("0.01"), rounding=ROUND_HALF_EVEN)) for code, ceded in cessions)))
    return lines
# ---- end of the reverse-to date, expected pieces ----


# ---- The failing policy of month 2 ----
# A new joint policy whose second insured carries an accidental death rider
# of the plan MISADB. A rider of a further insured is priced from its
# treaty's own table, and the MIS treaties name one the rate file does not
# hold: the rider's cession fails at level 3 (message 0010) after both
# insureds' base coverages were written, and the policy is rolled back and
# discarded, nothing of it in any file. "--without-failing" writes the same
# month without it. The plan and its treaties come with month 1's
# --month2-book.
MONTH2_FAILING = ("S000000210", "20240206", "A", [44, 41], 700000, None)
MISSING_PLAN = "MISADB"
MISSING_TABLE = "NOYRT"
# Riders of a policy's second insured: policy -> (plan, face).
SECOND_INSURED_RIDERS = {MONTH2_FAILING[0]: (MISSING_PLAN, 300000)}


def missing_table_plans(unit):
    return [{"code": MISSING_PLAN, "min": 0, "max": 80, "years": 70, "letter": "A", "unit": unit}]


def missing_table_treaties():
    desc = bookgen_newbusiness.treaties()["treaties"]
    out = []
    for t in desc:
        if t["key"].startswith("ABC"):
            t = dict(t, key="MIS" + t["key"][3:], bands=[[0, "S" + MISSING_TABLE, ""]])
            out.append(t)
    return out


# The key records its roll-back keeps in the X9's count: its three shares,
# keyed once at the first insured's base coverage.
MONTH2_FAILING_KEYS = 3


def failing_lines():
    return ["%s discarded %d" % (MONTH2_FAILING[0], MONTH2_FAILING_KEYS)]
# ---- end of the failing policy of month 2 ----


def write_month2(folder, failing=True):
    """The month-2 extract over month 1's tree, and what it is expected to
    write: the new policy's cessions, then the renewals due; with `failing`
    (and month 1's --month2-book) the failing policy too."""
    if not os.path.isfile(os.path.join(folder, "PO")):
        sys.stderr.write("%s: no in-force files of month 1\n" % folder)
        return 4
    for name, width in EXTRA:
        bookgen.add_field(name, width)
    book2 = month1_issued_book2(folder)
    changes = dict(MONTH2_CHANGES)
    if book2:
        changes.update({number: (RECAPTURE_POLICY[4], date) for number, date in RECAPTURE_CHANGE.items()})
        write_renewal_file(folder)
    # The failing policy's plan and treaties come with month 1's book of
    # month 2's cases; without them it stays out.
    failing = failing and book2
    policies = month2_policies(book2) + ([MONTH2_FAILING] if failing else [])
    bookgen.write(folder, "EKRE01IN.XTR", extract_records(policies, changes, MONTH2_STATUS, MONTH2_SEX,
                                                          MONTH2_REVERSE_TO))
    with open(os.path.join(folder, "expected2.txt"), "w") as f:
        f.write("\n".join(expected_lines(MONTH2_NEW) + renewal_lines(2) + decrease_lines() + lapse_lines() +
                           sex_lines() + reverse_to_lines() + (book2_lines() if book2 else []) +
                           (failing_lines() if failing else [])) + "\n")
    return 0

# ---- Month 2: the recapture by a third reinsurer and the renewal-only policy ----------
#
# A third reinsurer, "CC", takes the excess over the retention of the plan
# RCPWL (its own treaties "RCP...": the company's and CC's only) and
# recaptures by term: recapture term 1 (a policy year) with the
# recapture-by-term flag, so a cession of policy year 2 or later goes back to
# the company. S000000190 is issued a year before month 1 and comes in as new
# business in month 1 (its first year paid to 20240215); its renewal of
# 20240215, policy year 2, falls in month 2: the CC cession is recaptured
# ("RC"/"TR", message 1122, status 11) and, the month-2 extract's change
# date being the renewal's date (the date it pays to, 20250215), the
# company's "RC"/"NB" retention record follows. S000000200 is new business
# in month 1 too; month 2's extract leaves it out and the renewal file lists
# it (a renewal-only policy). Month 1 also names a trailer file with a line
# of S000000190 and a specified-reinsurance (RNS) file used by S000000200's
# new business; the test lists the status bytes the runs change in them.

RECAPTURER = "CC"
RECAPTURE_PLAN = "RCPWL"
RECAPTURE_TERM = 1          # a policy year (1 to 99)
TY_RECAPTURE_BY_TERM = 214  # image offsets of the treaty record
TY_RECAPTURE_TERM = 713
TY_IMAGE = 11

RECAPTURE_POLICY = ("S000000190", "20230215", "A", [40], 500000, None)
RENEWAL_ONLY_POLICY = ("S000000200", "20230220", "A", [36], 400000, None)
RECAPTURE_NEW = [RECAPTURE_POLICY, RENEWAL_ONLY_POLICY]
# Plans other than ABCWL, by policy.
PLANS = {RECAPTURE_POLICY[0]: RECAPTURE_PLAN}
# Month 2's extract: the recapture policy's change date (its renewal's date).
RECAPTURE_CHANGE = {RECAPTURE_POLICY[0]: "20250215"}
RENEWAL_FILE = "RENEW.REN"
RNS_FILE = "RNS.DAT"

# The trailer file of month 1 (without --failing, which brings its own): an
# amount-at-risk line of S000000190's base coverage (trailer code "0"),
# the face for policy years 1 to 10, that an earlier run took up (status
# byte 0xA0, bit 7 set): the run that writes the policy's new business
# marks it again as taken up, 254; the next month does not take it again
# (message 508) and the amount at risk stays the extract's.
BOOK2_TRAILER = {"K": 15, "C": 2, "lines": [
    {"policy": RECAPTURE_POLICY[0], "cov": "00", "suffix": "0", "code": "0", "type": "A", "decade": "1",
     "kind": "V", "status": "\xa0", "values": [RECAPTURE_POLICY[4]] * 10}]}


def recapture_plans(unit):
    return [{"code": RECAPTURE_PLAN, "min": 0, "max": 80, "years": 99, "unit": unit}]


def recapture_treaties():
    own = bookgen_newbusiness.OWN
    retention = bookgen_newbusiness.RETENTION
    return [
        {"key": "RCP00" + own + "01", "reinsurer": own, "capacity": [[0, 10000000], [retention, 0]],
         "cumulative": 1},
        {"key": "RCP03" + RECAPTURER + "01", "reinsurer": RECAPTURER, "capacity": [[0, 0], [retention, 10000000]],
         "max_auto": bookgen_newbusiness.LIMIT, "cumulative": 1, "recapture_term": RECAPTURE_TERM},
    ]


def set_recapture_terms(rec, t):
    """The recapture by term of treaty `t` (its "recapture_term"), in the
    stored record `rec`."""
    if "recapture_term" not in t:
        return
    rec[TY_IMAGE + TY_RECAPTURE_BY_TERM] = 1
    rec[TY_IMAGE + TY_RECAPTURE_TERM:TY_IMAGE + TY_RECAPTURE_TERM + 4] = refgen.i32(t["recapture_term"])


def scenario_cessions(plan, face):
    """(reinsurer, ceded amount) of each cession of a coverage of `plan`."""
    if plan != RECAPTURE_PLAN:
        return [(code, ceded) for code, ceded, _ in bookgen_newbusiness.cessions(plan, face)]
    kept = min(face, bookgen_newbusiness.RETENTION)
    return [(code, amount) for code, amount in ((bookgen_newbusiness.OWN, kept), (RECAPTURER, face - kept))
            if amount > 0]


def month1_issued_book2(folder):
    """Whether month 1 issued the policies of the recapture and the
    renewal-only cases (its expected.txt lists them)."""
    path = os.path.join(folder, "expected.txt")
    if not os.path.isfile(path):
        return False
    with open(path) as f:
        return any(line.split()[:1] == [RECAPTURE_POLICY[0]] for line in f)


def book2_lines():
    """What month 2 writes for the two policies, per premium due
    ("policy insured date code reinsurer:amount at risk:premium ..."):
    S000000190's renewal of its policy year 2 ("RL" for the company's
    cession), the recapture of CC's cession ("RC", its amount at risk taken
    back, no premium) and the company's retention record ("RC", the amount
    recaptured, no premium); S000000200's renewal from the renewal file,
    policy year 2: "RL" for every cession. The recapture policy's coverage
    then holds the company's cession twice."""
    lines = []
    number, date, mode, ages, face, rider = RECAPTURE_POLICY
    renewal = "2024" + date[4:]
    kept, recaptured = scenario_cessions(RECAPTURE_PLAN, face)
    own = bookgen_newbusiness.OWN
    lines.append("%s 0 0 %s %d %s %s:%d:%s %s:%d:%s" % (number, RECAPTURE_PLAN, face, mode, own, kept[1],
                                                        annual_premium(kept[1]), own, recaptured[1],
                                                        annual_premium(recaptured[1])))
    lines.append("%s 0 %s RL %s:%d:%s" % (number, renewal, own, kept[1], modal(annual_premium(kept[1]), mode)))
    lines.append("%s 0 %s RC %s:%d:0.00 %s:%d:0.00" % (number, renewal, RECAPTURER, -recaptured[1], own,
                                                      recaptured[1]))
    number, date, mode, ages, face, rider = RENEWAL_ONLY_POLICY
    lines.append("%s 0 %s RL %s" % (number, "2024" + date[4:], " ".join(
        "%s:%d:%s" % (code, ceded, modal(annual_premium(ceded), mode)) for code, ceded in scenario_cessions(
            "ABCWL", face))))
    return lines


def write_renewal_file(folder):
    """The renewal file listing the renewal-only policy, and ENGINE.CNF
    naming it besides the files month 1 named."""
    bookgen.write(folder, RENEWAL_FILE, bookgen.renewal(RENEWAL_ONLY_POLICY[0]))
    path = os.path.join(folder, "ENGINE.CNF")
    settings = b""
    if os.path.isfile(path):
        with open(path, "rb") as f:
            settings = b"".join(line for line in f.read().splitlines(keepends=True)
                                if not line.startswith(b"RENEWAL "))
    bookgen.write(folder, "ENGINE.CNF", settings + ("RENEWAL          %s\r\n" % RENEWAL_FILE).encode("latin-1"))


def book2_engine_cnf():
    """The settings of the specified-reinsurance (RNS) file: second layout,
    keys of the policy number (10), the suffix number (2), "0" and the
    sequence."""
    return ("RNS              %s\r\nRNS KEY LENGTH   10\r\nRNS SUFFIX WIDTH 2\r\n"
            "RNS LAYOUT       1\r\n" % RNS_FILE).encode("latin-1")


def write_rns_file(folder):
    """The RNS file: one record for S000000200's base coverage naming the
    cessions the treaties would make anyway (the company 250,000, AA and BB
    75,000 each). The run that writes the policy's new business marks the
    record used: bit 7 of its status byte (offset 17), 20 -> A0."""
    number, face = RENEWAL_ONLY_POLICY[0], RENEWAL_ONLY_POLICY[4]
    desc = {"layout": 2, "records": [{"key": number.ljust(10) + "00" + "0" + "0", "slots": [
        {"reinsurer": code, "amount": ceded} for code, ceded in scenario_cessions("ABCWL", face)]}]}
    path = os.path.join(folder, "rns.json")
    with open(path, "w") as f:
        json.dump(desc, f)
    bookgen.rns_file(path, os.path.join(folder, RNS_FILE))


def main(argv):
    args = list(argv)
    options = {}
    for option in ("--failing", "--month2-book", "--without-failing"):
        options[option] = option in args
        if options[option]:
            args.remove(option)
    if len(args) != 3 or args[1] != "--month" or args[2] not in ("1", "2") or (
            args[2] == "2" and (options["--failing"] or options["--month2-book"])) or (
            args[2] == "1" and options["--without-failing"]):
        sys.stderr.write(__doc__)
        return 4
    if args[2] == "2":
        return write_month2(args[0], not options["--without-failing"])
    return write_month1(args[0], options["--failing"], options["--month2-book"])
