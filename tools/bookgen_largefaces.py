"""A month of new business whose run sums pass 32 bits with few policies
(Python standard library only; called by "bookgen.py largefaces FOLDER
--policies N --face F").

The company of the month scenario (bookgen_scenario.py: plans, the premium
table, SetUp.CNF, the extract layout), except that "AA" and "BB" take any
excess automatically (their automatic limit raised to 999,999,999), so a
coverage of face F cedes 250,000 to "ZZ" and the rest half and half. The
extract holds N annual policies L000000001 .. of one insured aged 40, each
of face F, issued 5 January 2024; CASHVALUE (the amount at risk in cents)
holds as much of the face as its 9 digits take.

Writes into FOLDER: ph.ops, rf.ops, ty.ops, rs.ops (for "vtrefdump make
FOLDER FILE"), scenario.json, SetUp.CNF, EXTRACT.cnf, EKRE01IN.XTR and
sums.txt: the grand sum of the ceded faces (every share's face, the
company's included) as "face <sum>".
"""

import os
import sys

import bookgen
import bookgen_newbusiness
import bookgen_scenario

AUTOMATIC_LIMIT = 999999999
SCENARIO_TREATIES = bookgen_scenario.treaties


def treaties(book2=False):
    desc = SCENARIO_TREATIES(book2)
    for t in desc["treaties"]:
        if "max_auto" in t:
            t["max_auto"] = AUTOMATIC_LIMIT
    return desc


def extract(count, face):
    recs = [bookgen.header()]
    cash = min(face * 100, 999999999)
    for i in range(count):
        number = "L%09d" % (i + 1)
        values = {"PLAN": "ABCWL", "INSUREDBIRTH": "19840105", "AGEXISSUE": "40", "RATINGAGEZ": "40", "MOD": "A",
                  "SEX": "M", "CASHVALUE": str(cash)}
        recs.append(bookgen.policy(number, date="20240105", insured="0", face=str(face), **values))
    recs.append(bookgen.trailer())
    return b"".join(recs)


def write(folder, count, face):
    os.makedirs(folder, exist_ok=True)
    bookgen_scenario.write_plans(folder)
    # The scenario's treaty writer, over the treaties above.
    bookgen_scenario.treaties = treaties
    bookgen_scenario.write_treaties(folder)
    with open(os.path.join(folder, "SetUp.CNF"), "w") as f:
        f.write("CEDING COMPANY   %s\n" % bookgen_newbusiness.OWN)
    for name, width in bookgen_scenario.EXTRA:
        bookgen.add_field(name, width)
    bookgen.write(folder, "EXTRACT.cnf", bookgen_scenario.layout())
    bookgen.write(folder, "EKRE01IN.XTR", extract(count, face))
    with open(os.path.join(folder, "sums.txt"), "w") as f:
        f.write("face %d\n" % (count * face))
    return 0


def main(argv):
    opts = {"--policies": None, "--face": None}
    folder = bookgen.options(argv, opts)
    if folder is None or opts["--policies"] is None or opts["--face"] is None or \
            not opts["--policies"].isdigit() or not opts["--face"].isdigit() or \
            not 0 < int(opts["--face"]) <= 999999999:
        sys.stderr.write(__doc__)
        return 4
    return write(folder, int(opts["--policies"]), int(opts["--face"]))
