"""A month-1 book whose treaties and plans carry their pricing terms, every
amount worked out here by hand (Python standard library only; called by
"bookgen.py allowances FOLDER").

The company keeps 250,000 of every coverage under its own treaty ALW00ZZ01
(reinsurer "ZZ", the CEDING COMPANY code); "AA" (ALW01AA01) and "BB"
(ALW02BB01) share what lies above it half and half. The treaties price the
base coverages from one yearly renewable term table by attained age and
sex, YRTAL (per 1,000: male 0.50 + 0.05 x age, female 0.30 + 0.04 x age),
no substandard table. The two reinsurers' treaties carry:

  AA  allowance table DAL00* with the codes S T F E G U (standard,
      substandard, policy fee, flat extra 1 and 2, substitute) and a
      flat-extra year limit of 10; table multiple 1 (the rating as it is);
      its own policy fee (table DTFEE, base coverages only); a premium
      charge of 2 % and a stamp duty of 0.5 % of the gross premium plus
      1.00 a policy; a charge-back by tables (DCB00*, code C), which a
      month of new business never reaches.
  BB  the same allowances; table multiple 0 (a rating above 100 % is
      priced as 200 %); no fee; a premium charge of 2 % and a stamp duty of
      0.5 % of the net premium plus 0.1 % of a tenth of the amount at risk;
      a commission of 5 % of the net premium.

Allowance tables by policy year (the same for both sexes): S 80 % then
10 %; T 50 % then 5 %; F 100 % then 0; E 25 %; G 10 %. The treaty fee table
DTFEE: 25.00 in the first policy year, 10.00 after.

Plans (unit 1,000; end age 100):
  ALWWL  the base plan; names ALWTR as its accidental death benefit.
  ALWTR  a term rider priced on its own direct rates (the company has no
         rider-rates option), three premium periods: initial RTINI (2
         years, by attained age: 1.00 + 0.02 x age), secondary RTSEC (2
         years, by duration: 3.00 + 0.10 x index), ultimate RTULT (by
         attained age: 5.00 + 0.03 x age), index code 1 each.
  ALWTS  the same periods (their tables named for the male sex) with the
         reset flag (the secondary period's index is the policy year - 1)
         and a sex setback of 3 years (a female insured reads the male
         tables 3 years younger).

Policies (processing date 31 January 2024, all annual):
  A000000101  20240110, male 40, ALWWL 1,000,000, table B (150 %), a flat
              extra of 5.00 per 1,000 for 5 years: new business.
  A000000102  20190301, female 45, ALWWL 300,000 and ALWTS 400,000: new
              business of policy year 1 and the renewals of years 2 to 5.
  A000000103  20190401, male 35, ALWWL 250,000 and ALWTR 600,000: the same.

"bookgen.py allowances --table" writes the table of every X4 with its
amounts (the hand-worked table beside the golden).

Writes into FOLDER: ph.ops, rf.ops, ty.ops, rs.ops (for "vtrefdump make
FOLDER FILE"), SetUp.CNF, EXTRACT.cnf, EKRE01IN.XTR and expected.txt: one
line per X4 in the order the run writes them, "policy rider year code
reinsurer amount1 ... amount11" (whole cents, the X4's amounts: 1 base
premium, 2 table premium, 3 flat extra (the X4 keeps it in its share
amount; its amount 3 is the extract amount, 0 here), 4 base allowance, 5 table
allowance, 6 flat extra allowance, 7 miscellaneous premium less
miscellaneous allowance (the commission), 8 premium charge, 9 policy fee,
10 fee allowance, 11 stamp duty), then "X9 sum1 ... sum11".
"""

import os
import sys
from decimal import Decimal, ROUND_HALF_EVEN, ROUND_HALF_UP

import bookgen
import bookgen_plans
import bookgen_scenario
import refgen

D = Decimal
OWN, FIRST, SECOND = "ZZ", "AA", "BB"
RETENTION = 250000
UNIT = 1000

# ---- rate tables ------------------------------------------------------------------


def yrt(sex, age):
    return D("0.50") + D("0.05") * age if sex == "M" else D("0.30") + D("0.04") * age


def initial_rate(age):
    return D("1.00") + D("0.02") * age


def secondary_rate(index):
    return D("3.00") + D("0.10") * index


def ultimate_rate(age):
    return D("5.00") + D("0.03") * age


ALLOWANCE = {  # code -> (first year, later years), fractions
    "S": (D("0.80"), D("0.10")), "T": (D("0.50"), D("0.05")), "F": (D("1.00"), D(0)),
    "E": (D("0.25"), D("0.25")), "G": (D("0.10"), D("0.10")),
}
TREATY_FEE = (D("25.00"), D("10.00"))


def by_age(f):
    return [int(f(age) * 100) for age in range(121)]


def rate_tables():
    """name -> (values in hundredths, 121 of them)."""
    t = {}
    for sex in "MF":
        t["YRTAL " + sex + "N01"] = by_age(lambda a, s=sex: yrt(s, a))
        for code, (first, later) in ALLOWANCE.items():
            t["AL00" + code + " " + sex + "N01"] = [int(first * 10000)] + [int(later * 10000)] * 120
        t["TFEE  " + sex + "N01"] = [int(TREATY_FEE[0] * 100)] + [int(TREATY_FEE[1] * 100)] * 120
    t["RTINI MN01"] = by_age(initial_rate)
    t["RTSEC MN01"] = [int(secondary_rate(i) * 100) for i in range(121)]
    t["RTULT MN01"] = by_age(ultimate_rate)
    return t


# ---- plans -----------------------------------------------------------------------

UNIT_TABLE = {"name": "UNIT01", "letter": "D", "amounts": [UNIT * 100] * 121, "decimals": 2}
PERIODS = [{"table": "SRTINI", "length": 2, "index": 1}, {"table": "DRTSEC", "length": 2, "index": 1},
           {"table": "SRTULT", "index": 1}]
SETBACK = 3


def male_table(name):
    """The table reference with "M" at key position 7 (position 8 of the reference)."""
    return (name + " " * 11)[:7] + "M"


PLANS = [
    {"code": "ALWWL", "min": 0, "max": 80, "years": 99, "benefits": {"ADB": "ALWTR"}, "unit": UNIT_TABLE},
    {"code": "ALWTR", "min": 0, "max": 80, "years": 80, "letter": "A", "unit": UNIT_TABLE, "periods": PERIODS},
    {"code": "ALWTS", "min": 0, "max": 80, "years": 80, "letter": "A", "unit": UNIT_TABLE, "reset": True,
     "setback": SETBACK, "periods": [dict(p, table=male_table(p["table"])) for p in PERIODS]},
]

# ---- treaties --------------------------------------------------------------------

ALLOWANCE_TERMS = {"allowance_table": "DAL00*", "allowance_codes": "STFEGU", "flat_extra_years": 10}
TREATIES = [
    {"key": "ALW00ZZ01", "reinsurer": OWN, "capacity": [[0, 10000000], [RETENTION, 0]], "terms": {"table_multiple": 1}},
    {"key": "ALW01AA01", "reinsurer": FIRST, "capacity": [[0, 0], [RETENTION, 5000000]], "max_auto": 1000000,
     "terms": dict(ALLOWANCE_TERMS, table_multiple=1, charges_fee=1, fee_table="DTFEE", fee_base_only=1,
                   premium_charge=2000, duty_per_premium=500, duty_per_policy=100, chargeback_method="T",
                   chargeback_table="DCB00*", chargeback_codes="C", chargeback_after=(1, 1, 0, 0))},
    {"key": "ALW02BB01", "reinsurer": SECOND, "capacity": [[0, 0], [RETENTION, 5000000]], "max_auto": 1000000,
     "terms": dict(ALLOWANCE_TERMS, table_multiple=0, premium_charge=2000, charge_on_net=1, duty_per_premium=500,
                   duty_per_amount=100, duty_on_net=1, commission=5000)},
]


def write_treaties(folder):
    lines = ["H TY 9 898 000a"]
    for t in TREATIES:
        key, rec = refgen.treaty(t["key"], "T-" + t["key"], 1, cumulative=1, capacity=[tuple(c) for c in t["capacity"]],
                                 max_auto=t.get("max_auto", 0), bands=[(0, "SYRTAL", "")], **t["terms"])
        rec = bytearray(rec)
        for at, v in ((53, 0), (54, 255), (58, 0), (59, 255), (56, 255)):  # every alpha code, table letter and age
            rec[refgen.TY_IMAGE + at] = v
        rec[refgen.TY_IMAGE + 523:refgen.TY_IMAGE + 525] = refgen.text(t["reinsurer"], 2)
        lines.append("W %s %s" % (key.hex(), bytes(rec).hex()))
    with open(os.path.join(folder, "ty.ops"), "w") as f:
        f.write("\n".join(lines) + "\n")
    key, rec = refgen.retention("ZZ0", RETENTION, classes=bytes([0, 255]), ages=(0, 255))
    with open(os.path.join(folder, "rs.ops"), "w") as f:
        f.write("H RS 10 150 000r\nW %s %s\n" % (key.hex(), rec.hex()))


# ---- policies --------------------------------------------------------------------

# number, date, sex, age, base face, rating letter, flat extra (per 1,000, years), rider (plan, face)
POLICIES = [
    ("A000000101", "20240110", "M", 40, 1000000, "B", (D("5.00"), 5), None),
    ("A000000102", "20190301", "F", 45, 300000, " ", None, ("ALWTS", 400000)),
    ("A000000103", "20190401", "M", 35, 250000, " ", None, ("ALWTR", 600000)),
]
RATINGS = {" ": 1000, "B": 1500}
# The policy years the month brings: new business, then the renewals due
# before the processing date.
YEARS = {"A000000101": 1, "A000000102": 5, "A000000103": 5}
EXTRA = [("FLATEXTRAY", 2), ("FLATEXTRAX", 5)]


def extract(policies):
    recs = [bookgen.header()]
    for number, date, sex, age, face, rating, flat, rider in policies:
        values = {"PLAN": "ALWWL", "INSUREDBIRTH": "%04d%s" % (int(date[:4]) - age, date[4:]),
                  "AGEXISSUE": str(age), "RATINGAGEZ": str(age), "MOD": "A", "SEX": sex,
                  "CASHVALUE": str(face * 100), "TABLERATING": rating}
        if flat:
            values.update({"FLATEXTRAY": str(flat[1]), "FLATEXTRAX": str(int(flat[0] * 100))})
        if rider:
            values.update({"ADBPL": rider[0], "ADBF": str(rider[1]), "ADBI": "Y"})
        recs.append(bookgen.policy(number, date=date, face=str(face), **values))
    recs.append(bookgen.trailer())
    return b"".join(recs)


# ---- the amounts, by hand -----------------------------------------------------------


def cents(x):
    """Rounding to cents: half away from zero."""
    return D(x).quantize(D("0.01"), rounding=ROUND_HALF_UP)


def whole_cents(x):
    """An X4 amount: 100 x the piece, to the nearest, a half to the even neighbour."""
    return int((D(x) * 100).quantize(D(1), rounding=ROUND_HALF_EVEN))


def cessions(face):
    kept = min(face, RETENTION)
    excess = face - kept
    out = [(OWN, kept)]
    if excess:
        out += [(FIRST, excess - excess // 2), (SECOND, excess // 2)]
    return out


def direct_rate(plan, sex, age, year):
    """The rider's rate of policy year `year` from its plan's periods: the
    initial period for years 1-2, the secondary for years 3-4 (its index the
    years since it began), the ultimate from year 5. ALWTS reads the male
    tables SETBACK years younger; its reset flag indexes the secondary
    period by the policy year - 1 and moves the ultimate period's start to
    the rider's benefit end (age 80): years 3 to 5 are secondary."""
    reset = plan == "ALWTS"
    if reset and sex == "F":
        age -= SETBACK
    attained = age + year - 1
    if year <= 2:
        return initial_rate(attained)
    if reset:
        return secondary_rate(year - 1)
    if year <= 4:
        return secondary_rate(year - 3)
    return ultimate_rate(attained)


def pieces(treaty, reinsurer, ceded, year, rate, rating, flat, base):
    """The thirteen pieces of a cession: (base, flat extra, misc, table, fee,
    base allw, flat extra allw, misc allw, table allw, fee allw, charge-back,
    premium charge, stamp duty)."""
    units = D(ceded) / UNIT
    p0 = cents(units * rate)
    multiple = treaty["terms"].get("table_multiple", 0)
    priced = 2000 if multiple == 0 and rating > 1000 else rating
    p3 = cents(D(priced - 1000) * rate / 1000 * units) if rating > 1000 else D(0)
    p1 = cents(units * flat[0]) if flat and year <= flat[1] else D(0)
    terms = treaty["terms"]
    fee = TREATY_FEE[0 if year == 1 else 1] if terms.get("charges_fee") and base else D(0)
    allowances = "allowance_codes" in terms

    def allowance(code):
        return ALLOWANCE[code][0 if year == 1 else 1] if allowances else D(0)
    p5 = cents(p0 * allowance("S"))
    p8 = cents(p3 * allowance("T"))
    p9 = cents(fee * allowance("F"))
    p6 = cents(p1 * allowance("E"))  # flat extra years below the limit of 10: item flat extra 1
    charge = D(terms.get("premium_charge", 0)) / 100000
    on_premium = D(terms.get("duty_per_premium", 0)) / 100000
    per_amount = D(terms.get("duty_per_amount", 0)) / 100000
    gross = p0 + p3 + p1  # the fee is not in the charges
    net = (p0 - p5) + (p3 - p8) + (p1 - p6)
    p11 = cents(charge * (net if terms.get("charge_on_net") else gross))
    p12 = (cents(D(ceded) / 10 * per_amount) + cents(on_premium * (net if terms.get("duty_on_net") else gross))
           + D(terms.get("duty_per_policy", 0)) / 100)
    commission = D(terms.get("commission", 0)) / 100000
    p7 = ((p0 - p5) + (p3 - p8) + (fee - p9)) * commission
    if commission and terms.get("duty_on_net"):
        p12 -= p7 * on_premium
    return [p0, p1, D(0), p3, fee, p5, p6, p7, p8, p9, D(0), p11, p12]


def x4_amounts(p):
    return [whole_cents(p[0]), whole_cents(p[3]), abs(whole_cents(p[1])), whole_cents(p[5]), whole_cents(p[8]),
            whole_cents(p[6]), whole_cents(p[2] - p[7]), whole_cents(p[11]), whole_cents(p[4]), whole_cents(p[9]),
            whole_cents(p[12])]


def cession_rows():
    """(policy, rider, year, code, reinsurer, plan, ceded, rate, X4 amounts) of
    every X4, in the order the run writes them: each policy year's
    transaction in turn, within it the base coverage then the rider, each
    cession in allocation order."""
    treaty = {t["reinsurer"]: t for t in TREATIES}
    rows = []
    for number, date, sex, age, face, rating, flat, rider in POLICIES:
        for year in range(1, YEARS[number] + 1):
            coverages = [("ALWWL", face, True)] + ([(rider[0], rider[1], False)] if rider else [])
            for r, (plan, amount, base) in enumerate(coverages):
                for reinsurer, ceded in cessions(amount):
                    rate = yrt(sex, age + year - 1) if base else direct_rate(plan, sex, age, year)
                    a = x4_amounts(pieces(treaty[reinsurer], reinsurer, ceded, year, rate,
                                          RATINGS[rating] if base else 1000, flat if base else None, base))
                    rows.append((number, r, year, "NB" if year == 1 else "RL", reinsurer, plan, ceded, rate, a))
    return rows


def expected_lines():
    lines = []
    sums = [0] * 11
    for number, r, year, code, reinsurer, plan, ceded, rate, a in cession_rows():
        sums = [s + v for s, v in zip(sums, a)]
        lines.append("%s %d %d %s %s %s" % (number, r, year, code, reinsurer, " ".join(map(str, a))))
    lines.append("X9 " + " ".join(map(str, sums)))
    return lines


def money(c):
    return "%.2f" % (D(c) / 100)


def expected_table():
    """The hand-worked table beside the golden (markdown)."""
    head = ["policy", "cov", "yr", "code", "re", "plan", "ceded", "rate", "1 base", "2 table", "3 flat ex.",
            "4 base allw", "5 table allw", "6 FE allw", "7 misc-comm", "8 prem chg", "9 fee", "10 fee allw",
            "11 stamp"]
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for number, r, year, code, reinsurer, plan, ceded, rate, a in cession_rows():
        out.append("| " + " | ".join([number, "base" if r == 0 else "rider", str(year), code, reinsurer, plan,
                                       "{:,}".format(ceded), "%.2f" % rate] + [money(v) for v in a]) + " |")
    sums = expected_lines()[-1].split()[1:]
    out.append("| X9 sums | | | | | | | | " + " | ".join(money(v) for v in sums) + " |")
    return "\n".join(out) + "\n"


def main(args):
    if len(args) == 1 and args[0] == "--table":
        sys.stdout.write(expected_table())
        return 0
    if len(args) != 1:
        sys.stderr.write(__doc__)
        return 4
    folder = args[0]
    os.makedirs(folder, exist_ok=True)
    headers = [bookgen_scenario.plan_header(p) for p in PLANS]
    tables = dict(bookgen_plans.unit_table(p["unit"]) for p in PLANS[:1])
    for name, values in rate_tables().items():
        key, rec = refgen.rate_table(name, values, decimals=2)
        tables[key] = rec
    with open(os.path.join(folder, "ph.ops"), "w") as f:
        f.write(bookgen_plans.ops("PH", 10, bookgen_plans.PH_LENGTH, bookgen_plans.PH_VERSION, headers))
    with open(os.path.join(folder, "rf.ops"), "w") as f:
        f.write(bookgen_plans.ops("RF", 10, refgen.RF_RECORD, "000a", list(tables.items())))
    write_treaties(folder)
    with open(os.path.join(folder, "SetUp.CNF"), "w") as f:
        f.write("CEDING COMPANY   %s\n" % OWN)
    for name, width in bookgen_scenario.EXTRA + EXTRA:
        bookgen.add_field(name, width)
    bookgen.write(folder, "EXTRACT.cnf", bookgen_scenario.layout())
    bookgen.write(folder, "EKRE01IN.XTR", extract(POLICIES))
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        f.write("\n".join(expected_lines()) + "\n")
    return 0
