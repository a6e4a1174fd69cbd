#!/usr/bin/env python3
"""Premium book: rate tables and coverage cases with the premiums they must give.

usage: premiumgen.py FOLDER

Writes FOLDER/company.ops and FOLDER/master.ops (rate files, made into files
with "vtrefdump make"), FOLDER/cases.txt (one coverage per line, for
"vtreprobe premiums") and FOLDER/expected.txt, the output the cases must
give, computed here from the premium rules:
  direct       = face / unit x rate, to cents
  substandard  = ((rating - 1000) x rate / 1000, to cents) x face / unit, to cents
  flat extra   = face / unit x amount per unit, to cents, in its years only
  blended rate = sum over bands of (rate, to the table's decimals) x band amount / face,
                 with twice the table's decimals
  cession      = the treaty's scale at the band, its substandard table with the rating
                 (2000 when the treaty has no table multiple) or the table times the multiple
"""
import os
import sys
from decimal import Decimal, ROUND_HALF_UP

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools"))
import refgen  # noqa: E402


def rnd(x, places):
    return Decimal(x).quantize(Decimal(1).scaleb(-places), rounding=ROUND_HALF_UP)


def cents(x):
    return rnd(x, 2)


D = Decimal

# Tables: name -> (stored values by age, decimals)
COMPANY = {
    "DIR01 MN01": ([100 + 10 * a for a in range(121)], 2),     # 1.00 + 0.10 x age
    "DIR01 MN02": ([50 + 5 * a for a in range(121)], 2),       # 0.50 + 0.05 x age
    "ONE01 MN01": ([100] * 121, 2),
    "YRT01 MN01": ([5000 + 500 * a for a in range(121)], 4),   # 0.5 + 0.05 x age
    "SUB01 MN01": ([200] * 121, 2),
    "PCT01 MN01": ([5000] * 121, 2),
}
MASTER = {
    "MST01 MN01": ([300 + 10 * a for a in range(121)], 2),     # 3.00 + 0.10 x age
}


def rate(name, age):
    values, decimals = COMPANY.get(name) or MASTER[name]
    return D(values[min(age, 120)]).scaleb(-decimals)


def ops(tables):
    lines = ["H RF 10 652 000a"]
    for name, (values, decimals) in tables.items():
        key, record = refgen.rate_table(name, values, decimals=decimals)
        lines.append("W %s %s" % (key.hex(), record.hex()))
    return "\n".join(lines) + "\n"


def money(x):
    return "%.2f" % x


def pieces(direct=0, sub=0, fee=0, fe1=0):
    return "direct=%s substandard=%s fee=%s fe1=%s" % (money(direct), money(sub), money(fee), money(fe1))


def direct_line(direct, sub, fee, fe1, r, decimals, key, source, level):
    return "  direct  %s rate=%.4f decimals=%d key=%-12s source=%d level=%d" % (
        pieces(direct, sub, fee, fe1), r, decimals, key, source, level)


def cession_line(direct, sub, fee, fe1, key, level=0):
    return "  cession %s key=%-12s level=%d" % (pieces(direct, sub, fee, fe1), key, level)


def standard(name, face, unit, age, year, rating=1000, index=1, fe1=0, fe1years=0, fee=0, table="DIR01 MN01",
             extra=""):
    units = D(face) / D(unit)
    idx = year - 1 if index == 1 else ((year - 1) // index) * index
    r = rate(table, age + idx)
    direct = cents(units * r)
    sub = cents(cents(D(rating - 1000) * r / 1000) * units)
    flat = cents(units * D(str(fe1))) if year <= fe1years else 0
    ref = "S" + table[:5]
    case = "%s face=%d unit=%d age=%d year=%d rating=%d table=%s index=%d%s" % (
        name, face, unit, age, year, rating, ref, index, extra)
    if fe1:
        case += " fe1=%s fe1years=%d" % (fe1, fe1years)
    if fee:
        case += " fee=C%d" % fee
    return case, [name, direct_line(direct, sub, fee, flat, r, 2, table, 1, 0)]


def build():
    cases, out = [], []

    def add(case, lines):
        cases.append(case)
        out.extend(lines)

    add(*standard("standard", 250000, 1000, 35, 1))
    add(*standard("rated-1500", 250000, 1000, 35, 1, rating=1500))
    add(*standard("flat-extra-in-its-years", 250000, 1000, 35, 2, fe1="2.5", fe1years=3))
    add(*standard("flat-extra-after-its-years", 250000, 1000, 35, 4, fe1="2.5", fe1years=3))
    add(*standard("fee-table", 250000, 1000, 35, 1, fee=75))
    add(*standard("direct-9999999-kept", 999999900, 100, 35, 1, table="ONE01 MN01"))
    # 9,999,999.01 is too large: 0 with message 410.
    cases.append("direct-above-9999999 face=999999901 unit=100 age=35 year=1 table=SONE01")
    out += ["direct-above-9999999",
            "  message E 2 0410 [BASE      ] PR:PH:  9,999,999",
            direct_line(0, 0, 0, 0, D("1.00"), 2, "ONE01 MN01", 1, 2)]
    add(*standard("index-code-5-year-8", 250000, 1000, 35, 8, index=5))
    # Code 128 + 60 from age 35: index 0 up to attained age 60, then the years after 60.
    for year, idx in ((26, 0), (27, 25)):
        r = rate("DIR01 MN01", 35 + idx)
        cases.append("index-after-60-year-%d face=250000 unit=1000 age=35 year=%d table=SDIR01 index=188" % (year, year))
        out += ["index-after-60-year-%d" % year, direct_line(cents(250 * r), 0, 0, 0, r, 2, "DIR01 MN01", 1, 0)]
    # Blended over the plan's bands: one band is the plain read with twice the decimals.
    r = rate("DIR01 MN01", 35)
    cases.append("blended-one-band face=250000 unit=1000 age=35 year=1 table=SDIR01 blended=0,500000")
    out += ["blended-one-band", direct_line(cents(250 * r), 0, 0, 0, r, 4, "DIR01 MN01", 1, 0)]
    r = rnd(rate("DIR01 MN01", 35) * D(100000) / 250000 + rate("DIR01 MN02", 35) * D(150000) / 250000, 4)
    cases.append("blended-two-bands face=250000 unit=1000 age=35 year=1 table=SDIR01 blended=0,100000")
    out += ["blended-two-bands", direct_line(cents(250 * r), 0, 0, 0, r, 4, "DIR01 MN02", 1, 0)]
    # Cessions: the treaty's YRT scale, its substandard table, with and without a table multiple.
    d = rate("DIR01 MN01", 35)
    y = rate("YRT01 MN01", 35)
    s = rate("SUB01 MN01", 35)
    for multiple in (0, 3):
        name = "cession-multiple-%d" % multiple
        cases.append("%s face=250000 unit=1000 age=35 year=1 rating=1500 table=SDIR01 treaty=SYRT01 sub=SSUB01 "
                     "multiple=%d" % (name, multiple))
        if multiple == 0:
            sub = cents(cents(D(1000) * s / 1000) * 250)              # rating 1500 priced as 2000
        else:
            sub = cents(cents(D(500) * s * multiple / 1000) * 250)    # the table times the multiple
        out += [name, direct_line(cents(250 * d), cents(cents(D(500) * d / 1000) * 250), 0, 0, d, 2, "DIR01 MN01",
                                  1, 0),
                cession_line(cents(250 * y), sub, 0, 0, "YRT01 MN01")]
    # An extract annual premium: the rate from it, and the cession's other pieces are 0.
    annual = D("1234.56")
    r = rnd(D(1000) / 250000 * annual, 2)
    cases.append("extract-premium face=250000 unit=1000 age=35 year=1 table=SDIR01 annual=1234.56 treaty=SYRT01 "
                 "fe1=2.5 fe1years=3 fee=C75")
    out += ["extract-premium", "  direct  %s rate=%.4f decimals=2 key=%-12s source=4 level=0" % (
        pieces(cents(250 * r), 0, 75, cents(D("2.5") * 250)), r, ""),
        cession_line(cents(250 * D(1000) / 250000 * annual), 0, 0, 0, "YRT01 MN01")]
    # A rider priced by a percentage of premium: no flat extras, no fee, and no totals to take a share of.
    r = rate("PCT01 MN01", 35)
    cases.append("percent-of-premium-rider face=250000 unit=1000 age=35 year=1 table=%PCT01 rider=1 percent=1 "
                 "fe1=2.5 fe1years=3 ripolicyfee=20")
    out += ["percent-of-premium-rider", direct_line(cents(250 * r), 0, 20, 0, r, 2, "PCT01 MN01", 1, 0),
            cession_line(0, 0, 0, 0, "")]
    # A blank table key: no rates, "Blank", the source's high bit.
    cases.append("blank-key face=250000 unit=1000 age=35 year=1")
    out += ["blank-key", direct_line(0, 0, 0, 0, 0, 0, "Blank", 0x81, 0)]
    # Only in the master file: source 8.
    r = rate("MST01 MN01", 35)
    cases.append("master-table face=250000 unit=1000 age=35 year=1 table=SMST01")
    out += ["master-table", direct_line(cents(250 * r), 0, 0, 0, r, 2, "MST01 MN01", 8, 0)]
    # In neither file: message 10 at level 3, nothing priced.
    cases.append("missing-table face=250000 unit=1000 age=35 year=1 table=SNONE")
    out += ["missing-table",
            "  message E 3 0010 [BASE      ] <NONE  MN01        > TY=[ABC01XY01] Premium Table:Initial Premium Table",
            direct_line(0, 0, 0, 0, 0, 0, "NONE  MN01", 0, 3)]
    return cases, out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 4
    folder = argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "company.ops"), "w") as f:
        f.write(ops(COMPANY))
    with open(os.path.join(folder, "master.ops"), "w") as f:
        f.write(ops(MASTER))
    cases, out = build()
    with open(os.path.join(folder, "cases.txt"), "w") as f:
        f.write("\n".join(cases) + "\n")
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
