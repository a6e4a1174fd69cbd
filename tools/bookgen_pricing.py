#!/usr/bin/env python3
"""Pricing book: the rate tables a cession is priced from (the treaty's scale,
substandard, policy-fee, allowance, flat-extra allowance and charge-back
tables), cession cases with the treaty's allowance and charge-back codes,
premium-charge and stamp-duty rates and exempt codes, and the thirteen
pieces each case must give, worked out here by hand from round-number rates.

usage: bookgen.py pricing FOLDER

Writes FOLDER/company.ops (the rate file; "vtrefdump make FOLDER
FOLDER/company.ops" makes it), FOLDER/cases.txt (one cession per line, for
"vtreprobe pieces FOLDER --cases FOLDER/cases.txt") and FOLDER/expected.txt.

Every case cedes 100,000 of a face of 200,000 (100 units of 1,000) to
reinsurer XY, premiums on the face:
  base premium        100 x 2.50 (the treaty's scale)                  = 250.00
  table premium       rating 1500, multiple 2: 100 x (500 x 2.00 x 2 / 1000)
  flat extra          100 x 2.50 in its years
  policy fee          the treaty's fee table: 50.00, then 30.00
  allowances          standard S 80 % in the first year, 10 % after; V 150 %,
                      90 %; substandard T 50 %, 5 %; fee F 100 %, 0; flat extra E 25 %
  premium charge      2 % of the gross (or net) premium; 0 for an exempt code
  stamp duty          0.5 % of the gross (or net) premium, + amount / 10 x the
                      per-amount rate, + the per-policy amount
  commission          the rate x (premiums - allowances), into the misc. allowance
  charge-back         by tables: the table's 50 % of the premium, x -1 for "RS",
                      and the first-year allowance loses it; by years: the
                      allowances less the premiums of years 1 .. the policy year
  extract premium     the coverage's annual premium x ceded / face
"""
import os
import sys
from decimal import Decimal, ROUND_HALF_UP

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import refgen  # noqa: E402

D = Decimal
UNITS = D(100)


def cents(x):
    return D(x).quantize(D("0.01"), rounding=ROUND_HALF_UP)


def pct(x):
    return D(x) / 100


# name -> (stored values, decimals); rates of 2 decimals, allowances in percent.
SCALE = 250                      # 2.50 per 1,000
SUB = 200                        # 2.00 per 1,000
TABLES = {
    "YRT01 MN01": ([SCALE] * 121, 2),
    "ZER01 MN01": ([0] * 121, 2),
    "SUB01 MN01": ([SUB] * 121, 2),
    "FE00  MN01": ([5000] + [3000] * 120, 2),
    "AL00S MN01": ([8000] + [1000] * 120, 2),
    "AL00V MN01": ([15000] + [9000] * 120, 2),
    "AL00T MN01": ([5000] + [500] * 120, 2),
    "AL00F MN01": ([10000] + [0] * 120, 2),
    "AL00E MN01": ([2500] * 121, 2),
    "CB00C MN01": ([5000] * 121, 2),
}
ALLOWANCE = {"S": (80, 10), "V": (150, 90), "T": (50, 5), "F": (100, 0), "E": (25, 25)}
FEE = (D(50), D(30))


def allowance(code, year):
    first, later = ALLOWANCE[code]
    return pct(first if year == 1 else later)


def ops():
    lines = ["H RF 10 652 000a"]
    for name, (values, decimals) in TABLES.items():
        key, record = refgen.rate_table(name, values, decimals=decimals)
        lines.append("W %s %s" % (key.hex(), record.hex()))
    return "\n".join(lines) + "\n"


def money(x):
    return "%.2f" % x


def key12(text):
    return (text + " " * 12)[:12]


class Case:
    """One cession: the words of its case line and the pieces it must give."""

    def __init__(self, name, **words):
        self.name = name
        self.words = words
        self.p = dict((k, D(0)) for k in ("base", "fe", "misc", "table", "fee"))
        self.a = dict((k, D(0)) for k in ("base", "fe", "misc", "table", "fee"))
        self.chargeback = self.charge = self.duty = D(0)
        # Sources 0-14: base, flat extra, misc, table, fee, charge-back, dividend, loan
        # interest, premium tax, recapture fee, then the five allowance sources.
        self.sources = ["  "] * 15
        self.std_key = key12("YRT01 MN01")
        self.sub_key = key12("")
        self.premium_keys = [""] * 5
        self.allowance_keys = [""] * 5
        self.chargeback_key = ""
        self.level = 0
        self.zerolist = ""

    def line(self):
        return " ".join([self.name] + ["%s=%s" % kv for kv in self.words.items()])

    def expected(self):
        def group(d):
            return "base=%s flatextra=%s misc=%s table=%s fee=%s" % tuple(
                money(d[k]) for k in ("base", "fe", "misc", "table", "fee"))
        return [self.name,
                "  premiums   " + group(self.p),
                "  allowances " + group(self.a),
                "  chargeback=%s charge=%s stampduty=%s" % (money(self.chargeback), money(self.charge),
                                                            money(self.duty)),
                "  sources " + "|".join(self.sources),
                "  keys standard=%s substandard=%s premium=%s allowance=%s chargeback=%s" % (
                    self.std_key, self.sub_key, "|".join(self.premium_keys), "|".join(self.allowance_keys),
                    self.chargeback_key),
                "  level=%d zerolist=%s" % (self.level, self.zerolist)]


def priced(name, year=1, code="RN", allow="S", words=None, fee=False, rated=False, flat=False):
    """The pieces from the rates: premiums, allowances on them and the sources."""
    w = dict(code=code, year=year)
    w.update(allow="%s,T,F,E,E,U" % allow)
    if fee:
        w.update(fee="DFE00", feeincl=1)
    if rated:
        w.update(rating=1500, multiple=2)
    if flat:
        w.update(fe1="2.5", fe1years=5)
    w.update(words or {})
    c = Case(name, **w)
    c.p["base"] = cents(UNITS * D(SCALE) / 100)
    c.sources[0] = "TY"
    c.sources[12] = "RI"                        # the miscellaneous allowance: the reinsurer's
    for i in (10, 11, 13, 14):
        c.sources[i] = "TY"                     # allowances from the treaty's tables
    c.allowance_keys[0] = key12("AL00%s MN01" % allow)
    c.allowance_keys[3] = key12("AL00T MN01")
    c.allowance_keys[4] = key12("AL00F MN01")
    if rated:
        # The substandard table is read for a rated coverage only.
        c.p["table"] = cents(UNITS * cents(D(500) * D(SUB) / 100 * 2 / 1000))
        c.sources[3] = "TY"
        c.sub_key = key12("SUB01 MN01")
    if flat:
        c.p["fe"] = cents(UNITS * D("2.5"))
        c.allowance_keys[1] = key12("AL00E MN01")
    if fee:
        c.p["fee"] = FEE[0] if year == 1 else FEE[1]
        c.sources[4] = "TY"
        c.premium_keys[4] = key12("FE00  MN01")
    c.a["base"] = cents(c.p["base"] * allowance(allow, year))
    c.a["table"] = cents(c.p["table"] * allowance("T", year))
    c.a["fee"] = cents(c.p["fee"] * allowance("F", year))
    c.a["fe"] = cents(c.p["fe"] * allowance("E", year))
    return c


def charges(c, charge=0, duty=0, net=False, dutynet=False, exempt="", amount=0, policy=0, feeincl=False):
    """Premium charge and stamp duty on the gross or net premium."""
    fee = 1 if feeincl else 0
    gross = c.p["base"] + c.p["table"] + c.p["fe"] + c.p["fee"] * fee
    netp = (c.p["base"] - c.a["base"]) + (c.p["table"] - c.a["table"]) + (c.p["fe"] - c.a["fe"]) + \
        (c.p["fee"] - c.a["fee"]) * fee
    code = c.words["code"]
    rate = D(0) if exempt and code in exempt else D(charge) / 100000
    c.charge = cents(rate * (netp if net else gross))
    c.duty = cents(D(100000) / 10 * D(amount) / 100000) + cents(D(duty) / 100000 * (netp if dutynet else gross)) + \
        D(str(policy))


def build():
    cases = []
    terms = dict(charge=2000, duty=500)

    c = priced("new-business-exempt", code="NB", words=dict(terms, exempt="NB;RL"))
    charges(c, 2000, 500, exempt="NB;RL")
    cases.append(c)

    c = priced("renewal-year-2", year=2, words=dict(terms, exempt="NB;RL"))
    charges(c, 2000, 500, exempt="NB;RL")
    cases.append(c)

    c = priced("renewal-on-net", words=dict(terms, net=1, dutynet=1))
    charges(c, 2000, 500, net=True, dutynet=True)
    cases.append(c)

    c = priced("rated-flat-extra-and-fee", fee=True, rated=True, flat=True, words=terms)
    c.sources[1] = "  "
    charges(c, 2000, 500, feeincl=True)
    cases.append(c)

    c = priced("duty-per-amount-and-policy", words=dict(duty=500, dutyamount=50, dutypolicy="2.50"))
    charges(c, 0, 500, amount=50, policy="2.50")
    cases.append(c)

    c = priced("commission", words=dict(commission="0.10"))
    c.a["misc"] = cents(((c.p["base"] - c.a["base"]) + (c.p["table"] - c.a["table"]) +
                         (c.p["fee"] - c.a["fee"])) * D("0.10"))
    c.sources[12] = "TY"
    cases.append(c)

    # A reissue in the first year: the standard charge-back table's 50 % of the premium, negative;
    # the first-year allowance loses it.
    c = priced("reissue-charge-back-by-tables", code="RS",
               words=dict(cbmethod="T", cbspec="DCB00*", cbcodes="C,-,-,-,-"))
    c.chargeback = -cents(D("0.5") * c.p["base"])
    c.a["base"] = c.a["base"] - (-1) * c.chargeback
    c.sources[5] = "TY"
    c.chargeback_key = key12("CB00C MN01")
    cases.append(c)

    # A termination in year 2 under allowance V: 150 % and 90 % allowed on two years of premium.
    c = priced("termination-charge-back-by-years", year=2, code="TM", allow="V",
               words=dict(reason="TR", share=0, cbmethod="3", cbspec="DCB00*"))
    premiums = c.p["base"] * 2
    allowed = cents(c.p["base"] * allowance("V", 1)) + cents(c.p["base"] * allowance("V", 2))
    c.chargeback = allowed - premiums if allowed > premiums else D(0)
    cases.append(c)

    # The coverage's annual premium of 600 from the extract: the cession's share is ceded / face.
    c = priced("extract-premium-shared", words=dict(annual=600))
    c.p["base"] = cents(D(600) * D(100000) / D(200000))
    c.a["base"] = cents(c.p["base"] * allowance("S", 1))
    for i in range(10):
        c.sources[i] = "XT"
    c.premium_keys[0] = "    600.00"
    cases.append(c)

    # A zero premium on new business: the reinsurer goes into the zero-premium list.
    c = priced("zero-premium-new-business", code="NB", words=dict(yrt="SZER01"))
    c.p["base"] = c.a["base"] = D(0)
    c.std_key = key12("ZER01 MN01")
    c.zerolist = ",XY"
    cases.append(c)

    # A face of 0 leaves no total to share the extract's premium by: the cession fails (level 3),
    # and no piece is printed.
    c = Case("zero-share-total", face=0, annual=600)
    c.expected = lambda: ["  message E 3 0302 [BASE      ] Extract premium with a face amount of 0",
                          "zero-share-total",
                          "  failed: Premium:Base share of the amount at risk of cession XY:ABC01XY01 "
                          "coverage BASE (0): division by zero"]
    cases.append(c)
    return cases


def main(argv):
    if len(argv) != 1:
        sys.stderr.write(__doc__)
        return 4
    folder = argv[0]
    os.makedirs(folder, exist_ok=True)
    cases = build()
    with open(os.path.join(folder, "company.ops"), "w") as f:
        f.write(ops())
    with open(os.path.join(folder, "cases.txt"), "w") as f:
        f.write("\n".join(c.line() for c in cases) + "\n")
    with open(os.path.join(folder, "expected.txt"), "w") as f:
        f.write("\n".join(line for c in cases for line in c.expected()) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
