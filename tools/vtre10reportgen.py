#!/usr/bin/env python3
"""Writes the expected policy reports of the viewer's report tests
(tests/data/vtre10/report/) from the report's byte rules alone: the header
block, the star boxes, the criteria echo, the field legend, the headings,
the cells (text, pictures, dates; quoted and trimmed for a spreadsheet), the
group lines and the totals. The record values are those of the test
statements (tests/programs/vtre10_fixture.h) as their records hold them.

  vtre10reportgen.py <output folder>

Every line ends with CR LF; the last totals line has no line end. The tree's
data folder stands as "<DATA>" in the "Input File" line.
"""
import os
import sys
from decimal import Decimal, ROUND_HALF_UP

CRLF = "\r\n"
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


# ---- Cells ---------------------------------------------------------------
def picture(mask, value):
    """A number by a mask of B (blank-filled) or # (zero-filled) digits with
    "," groups and "." decimals; a minus sign stands before the first digit."""
    decimals = len(mask.split(".")[1]) if "." in mask else 0
    v = Decimal(repr(float(value))).quantize(Decimal(1).scaleb(-decimals), ROUND_HALF_UP)
    if "#" in mask:
        return str(abs(int(v))).rjust(len(mask), "0")
    text = f"{abs(v):,.{decimals}f}" if "," in mask else f"{abs(v):.{decimals}f}"
    if v < 0:
        text = "-" + text
    return text.rjust(len(mask))


def date_text(d, sheet):
    if sheet:
        return picture("BBBBBBBB", d)
    y, m, day = d // 10000, d // 100 % 100, d % 100
    if y <= 1800 or m == 0:
        return " " * 11
    return f"{day:2d}-{MONTHS[m - 1]}-{y:04d}"


def pad(text, n):
    return text.rstrip(" ")[:n].ljust(n)


# Column forms: ("n",) number; ("t", n) text padded to n; ("c",) one
# character; ("p", mask, divisor) picture; ("d",) date; ("x", fn) own.
def cell(form, value, sheet):
    kind = form[0]
    if kind == "n":
        return str(value)
    if kind == "t":
        return pad(value, form[1])
    if kind == "c":
        return (value or " ")[0]
    if kind == "p":
        return picture(form[1], value / form[2])
    if kind == "d":
        return date_text(value, sheet)
    return form[1](value)


N, C, D = ("n",), ("c",), ("d",)


def T(n):
    return ("t", n)


def P(mask, div=1):
    return ("p", mask, div)


CENTS = P("BBB,BBB,BBB.BB", 100)
FACE = P("BBB,BBB,BBB")

# ---- Column tables: (page, entry number on its page, heading, legend, form, field)
# Entry numbers count the catalogue's entries on each page from 1.
T1 = [
    (1, 1, "1", "1: T1 Header ID", N, "type"), (1, 2, "- RunDate -", "-Run Date -", D, "run"),
    (1, 3, "ReinsFEIN", "ReinsFEIN", T(9), "rfein"), (1, 4, "Comp FEIN", "CompanyFEIN", T(9), "cfein"),
    (1, 5, "TreatyCode", "Treaty Code", T(10), "treaty"), (1, 6, " Begin Date", "Begin Date", D, "begin"),
    (1, 7, "Ending Date", "Ending Date", D, "end"), (1, 8, "Cur", "Cur: Currency", T(3), "cur"),
    (1, 8, "S", "S  : Currency Scale", C, "scale"), (1, 9, "CC", "CC : Ceding Company Code", T(2), "cc"),
    (1, 10, "Re", "Re : Reinsurer", T(2), "re"), (1, 12, "Rec", "Rec : Record Size", P("BBB"), "size"),
    (1, 13, "- Version -", "- Version -", ("v",), "version"), (1, 14, "Usr", "Usr", T(3), "user"),
    (1, 15, "T", "T : D=Direct; R=Retro; A=Assumed", C, "btype"), (1, 16, "ProcOffice", "ProcOffice", T(10), "office"),
    (1, 17, "-Region-", "-Region-", T(8), "region"), (1, 11, "Filler".ljust(50), "Filler", T(50), "filler"),
]
T2 = [
    (2, 1, "2", "2 : R2 Insured ID", N, "type"), (2, 2, "Policy         ", "Policy", ("pol",), "policy"),
    (2, 3, "Seq", "I : Insured Sequence Number", ("seq",), "seq"), (2, 3, "Jnt", None, P("BBB"), "jnt"),
    (2, 3, "I", None, N, "third"), (2, 4, "J", "J : Joint Indicator", C, "joint"),
    (2, 5, "Insured Last Name   ", "Insured last Name", T(20), "last"),
    (2, 5, "First Name     ", "Insured First Name", T(15), "first"),
    (2, 5, "Middle    ", "Insured Middle Name", T(10), "middle"),
    (2, 5, "Desc ", "Desc : Insured Name Descriptor", T(5), "desc"), (2, 6, "  Birthdate", "Birthdate", D, "birth"),
    (2, 9, "Rs", "Rs : Residence", T(2), "res"), (2, 7, "X", "X : Sex", C, "sex"),
    (2, 8, "BR", "BR : Residence at Birth", T(2), "born"), (2, 10, "C", "C : Canadian Indicator", C, "canada"),
    (2, 11, "FederalID", "FederalID : Social Security Number (U.S.)", T(9), "ssn"),
    (2, 12, "Ceding Control ", "Ceding Control : Ceding Company Control Number", T(15), "control"),
    (2, 13, "B", "B : Production Bonus Eligibility", C, "bonus"), (2, 14, "A", "A : Age Basis", C, "basis"),
    (2, 15, "U", "U : Underwriting Class", C, "uclass"), (2, 16, "S", "S: Smoker Code", C, "smoker"),
    (2, 17, "M", "M : Medical/Nonmedical Underwriting", C, "medical"), (2, 18, "IT", "IT : Issue Type", T(2), "itype"),
    (2, 19, "A", "A : Auto/Facultative/Oblig", C, "autofac"), (2, 20, "AssmTreaty", "AssmTreaty", T(10), "assumed"),
    (2, 21, "Life Index Number   ", "Life Index Number", T(20), "lin"),
    (2, 22, "Alias ID".ljust(20), "Alias ID", T(20), "alias"),
    (2, 23, "Reinsurer Filler".ljust(50), "Reinsurer FIller", T(50), "filler"),
]
T3 = [
    (3, 1, "3", "3 : Coverage ID", N, "type"), (3, 2, "Policy         ", "Policy : Policy Number", ("pol",), "policy"),
    (3, 3, "Seq", "S : Insured Sequence Number", P("BBB"), "seq"), (3, 3, "Jnt", None, P("BBB"), "jnt"),
    (3, 3, "S", None, N, "third"), (3, 4, "Plan Code ", "Plan Code", T(10), "plan"),
    (3, 5, "C", "C : Coverage Sequence Number", N, "cseq"), (3, 6, "Rt", "Rt: Coverage Risk Type", P("##"), "risk"),
    (3, 7, "ProcessDate", "Process Date : Transaction Process Date", D, "pdate"),
    (3, 8, "TC", "TC: Transaction Code", T(2), "code"),
    (3, 9, "Change Date", "Change Date : Transaction Effective Date", D, "edate"),
    (3, 10, "M", "M : Reinsurance Method", C, "method"), (3, 11, "U", "U : UL Death Benefit Option", C, "uldb"),
    (3, 12, "Rating", None, P("BB.BBB", 1000), "rating"), (3, 13, "FERate", "Flat Extra", P("BB.BBB", 1000), "fe1"),
    (3, 13, "Yr", None, P("BB"), "fe1y"), (3, 13, "FERate", None, P("BB.BBB", 1000), "fe2"),
    (3, 13, "Yr", None, P("BB"), "fe2y"), (3, 14, "S", "S : Smoker Rate Indicator", C, "smoker"),
    (3, 15, "IA", "IA : Issue Age", P("BB"), "age"), (3, 16, "RA", "RA : Rating Age", P("BB"), "jage"),
    (3, 17, "Polcy Date ", "Policy Date", D, "poldate"), (3, 18, "AA", "AA : Attained Age", P("BB"), "attained"),
    (3, 19, "Dr", "Dur : Reinsurance Duration", P("BB"), "dur"), (3, 20, "Direct Face", "Direct Face ", FACE, "direct"),
    (3, 21, "Ceded Face ", "Ceded Face", FACE, "ceded"), (3, 22, "Ceded AAR  ", "Ceded AAR", FACE, "aar"),
    (3, 23, "R", "R : Retention Indicator", C, "retention"), (3, 24, "P", "P : Reinsurance Premium Type", C, "ptype"),
    (3, 25, "M", "M : Reinsurance Mode", C, "mode"),
    (3, 26, "Total Gross   ", "Total Gross : Annual Total Gross Premium", CENTS, "gross"),
    (3, 27, "ModalGrossPrem", "Prem : Modal Gross Standard Premium", CENTS, "modal"),
    (3, 28, "Modal SS Gross", "SS Prem : Modal Gross Substandard Premium", CENTS, "zero"),
    (3, 29, "Modal FE Gross", "FE Gross : Modal Gross Flat Extra Premium", CENTS, "zero"),
    (3, 30, "Allowance     ", "Allowance : Modal Gross Standard Allowance", CENTS, "allow"),
    (3, 31, "SS Allowance  ", "SS Allowance : Modal Gross Substandard Allowance", CENTS, "zero"),
    (3, 32, "FE Allowance  ", "FE Allowance : Modal Gross Flat Extra Allowance", CENTS, "zero"),
    (3, 33, "Policy Fee    ", "Policy Fee : Reinsurance Policy Fee", CENTS, "zero"),
    (3, 34, "Admin Fee     ", "Fee : Administrative Fee", CENTS, "zero"),
    (3, 35, "Cash Value    ", "Cash Value : Life Cash Value", CENTS, "cash"),
    (3, 36, "Dividend      ", "Dividend", CENTS, "zero"), (3, 37, "Charge Back   ", "Charge Back", CENTS, "zero"),
    (3, 38, "Recapture     ", "Recapture : Recapture Fee", CENTS, "zero"),
    (3, 39, "Interest      ", "Interest : Policy Loan Interest", CENTS, "zero"),
    (3, 40, "Tax           ", "Tax : Premium Tax Reimbursement", CENTS, "zero"),
    (3, 41, "Reinsur PTD", "Reins PTD : Reinsurance Paid-To Date", D, "ptd"),
    (3, 42, "Orig Pol Dt", "Orig Pol Dt : Original Policy Date", D, "zero"),
    (3, 43, "Original Policy", "Policy   : Previous Policy number ", T(15), "blank"),
    (3, 44, "Time  ", "Time : Transaction Process Time", P("BBBBBB"), "zero"),
    (3, 45, "IT", "IT: Insurance Type & SubType", T(2), "itype"),
    (3, 47, "DI", "DI BP1 BP2 -EP-: DI Fields", T(2), "di"), (3, 47, "BP1", None, T(3), "bp1"),
    (3, 47, "BP2", None, T(3), "bp2"), (3, 47, "-EP-", None, T(3), "ep"),
    (3, 46, "MatExp Type", "MatExp", C, "blank"), (3, 46, "MatExp Age/Dur", None, P("BBBB"), "zero"),
    (3, 48, "Coverage ID".ljust(50), "Client Coverage ID", T(50), "blank"),
    (3, 49, "TreatyKey", "TreatyKey", T(9), "tkey"),
    (3, 50, "Reinsurer Filler".ljust(50), "Filler : Reinsurance Filler", T(50), "blank"),
]
T9 = [
    (4, 1, "9", "9 : Trailer ID", N, "type"), (4, 2, "RecordCount", "RecordCount", FACE, "count"),
    (4, 3, "   Total Premium", "Total Premium", P("B,BBB,BBB,BBB.BB"), "premium"),
    (4, 3, "Total Amount Due", "Total Amount Due", P("B,BBB,BBB,BBB.BB"), "due"),
]
V1 = [
    (1, 1, "1", "1: V1 Header ID", N, "type"), (1, 2, "S", "S : Stat Or Tax", C, "runtype"),
    (1, 3, "- RunDate -", "- RunDate -", D, "run"), (1, 4, "- ValDate -", "- ValDate -", D, "val"),
    (1, 5, "ReinsFEIN", "ReinsFEIN", T(9), "rfein"), (1, 6, "Comp FEIN", "CompanyFEIN", T(9), "cfein"),
    (1, 7, "Tty Code", "Tty Code", T(10), "treaty"), (1, 8, "Cur", "Cur: Currency", T(3), "cur"),
    (1, 8, "S", "S  : Currency Scale", C, "scale"), (1, 9, "CC", "CC : Ceding Company Code", T(2), "cc"),
    (1, 10, "Re", "Re : Reinsurer", T(2), "re"), (1, 11, "Version", "SOA Version", N, "version"),
    (1, 12, "VL01", "VL01", T(4), "blank"), (1, 13, "VL02", "VL02", T(4), "blank"), (1, 14, "Usr", "Usr", T(3), "user"),
    (1, 15, "Processing Office", "Off: Processing Office", T(10), "office"),
    (1, 16, "Region ", "Region: Processing Region", T(8), "region"),
    (1, 17, "T", "T : D=Direct; R=Retro; A=Assumed", C, "btype"), (1, 18, "- CF Key-", "CF Key", T(12), "cfkey"),
]
V2 = [
    (2, 1, "2", "2 : V2 Insured ID", N, "type"), (2, 2, "Policy         ", "Policy Number", ("pol",), "policy"),
    (2, 3, "Seq", "I : Insured Sequence", ("seq",), "seq"), (2, 3, "Jnt", None, P("BBB"), "jnt"),
    (2, 3, "I", None, N, "third"), (2, 4, "M", "M : Reinsurance Method", C, "method"),
    (2, 5, "RS", "RS : Reinsurance Status", P("BB"), "status"), (2, 6, "J", "J : Joint Indicator", C, "joint"),
    (2, 7, "Insured Last Name   ", "Insured Last Name", T(20), "last"),
    (2, 8, "First Name     ", "First Name", T(15), "first"), (2, 9, "Middle    ", "Middle", T(10), "middle"),
    (2, 10, "Desc ", "Desc", T(5), "desc"), (2, 11, "  Birthdate", "Birthdate", D, "birth"),
    (2, 12, "X", "X : Insured Sex", C, "sex"), (2, 13, "Rs", "Rs : Place Of Residence", T(2), "res"),
    (2, 14, "C", "C : Canadian Indicator", C, "canada"), (2, 15, "A", "A : Age Basis", C, "blank"),
    (2, 16, "A", "A : Auto/Fac/Obligatory", C, "autofac"), (2, 17, "C", "C : Class Code", C, "cclass"),
    (2, 18, "- Treaty -", "Treaty : Assumed Treaty", T(10), "blank"),
    (2, 19, "---- Life Index ----", "Life Index", T(20), "blank"),
    (2, 20, "----- Alias ID -----", "Alias ID", T(20), "blank"),
    (2, 21, "--- Cession ---", "Cession: Cession Number", T(15), "cession"),
    (2, 22, "-Reins PTD-", "ReinsPTD: Reinsurance Paid-To-Date", D, "ptd"), (2, 23, "S", "S : Smoker Code", C, "smoker"),
    (2, 24, "Reinsurer Filler".ljust(50), "Reinsurer Filler", T(50), "filler"),
]
V3 = [
    (3, 1, "3", "3 : Rider ID", N, "type"), (3, 2, "Policy         ", "Policy", ("pol",), "policy"),
    (3, 3, "Seq", "S : Insured Sequence", P("BBB"), "seq"), (3, 3, "Jnt", None, P("BBB"), "jnt"),
    (3, 3, "S", None, N, "third"), (3, 4, "Plan Code ", "Plan Code", T(10), "plan"),
    (3, 5, "C", "C : Coverage Sequence Number", N, "cseq"), (3, 6, "Rt", "Rt: Coverage Risk Type", P("##"), "risk"),
    (3, 7, "Policy Date", "Policy Date : Valuation Issue Date", D, "issue"), (3, 8, "IA", "IA : Issue Age", P("BB"), "age"),
    (3, 9, "JA", "JA : Joint Issue Age", P("BB"), "zero"), (3, 10, "VA", "VA : Valuation Issue Age", P("BB"), "age"),
    (3, 11, "VD", "VD : Valuation Duration", P("BB"), "dur"), (3, 12, "S", "S : Smoker Indicator", C, "blank"),
    (3, 13, "M", "M : Yrt; Co", C, "method"), (3, 14, "B", "B : Rate Band", N, "zero"),
    (3, 15, "Rating", "Rating : Table Rating", P("BB.BBB", 1000), "rating"),
    (3, 16, "Direct Face", "Direct Face Amount", FACE, "direct"),
    (3, 17, " Ceded Face", "Ceded Face : Ceded Face Amount ", FACE, "ceded"),
    (3, 18, "  Ceded AAR", "Ceded AAR : Ceded Amount At Risk ", FACE, "aar"),
    (3, 19, "M", "M : Reinsurance Premium Mode", C, "mode"), (3, 20, "   Total Gross", "Total Gross", CENTS, "gross"),
    (3, 21, "      SS Gross", "SS Gross : Substandard Gross Premium", CENTS, "zero"),
    (3, 22, "      FE Gross", "FE Gross : Flat Extra Gross Premium", CENTS, "zero"),
    (3, 23, "FERate", "FERate : Flat Extra 1 Rate", P("BB.BBB", 1000), "fe1"),
    (3, 23, "Yr", "Yr : Flat Extra 1 Years", P("BB"), "fe1y"),
    (3, 23, "FERate", "FERate : Flat Extra 2 Rate", P("BB.BBB", 1000), "zero"),
    (3, 23, "Yr", "Yr : Flat Extra 2 Years", P("BB"), "zero"),
    (3, 24, "Val Net Prem  ", "Val Net Prem : Net Premium", CENTS, "net"),
    (3, 25, "Mort Tab", "Mort Tab : Mortality Table", T(8), "table"),
    (3, 26, "  Val Interest ", "Val Interest : Valuation Interest Rate", ("x", lambda v: picture("BBB,BBB,BBB.BB", v / 100) + "%"), "interest"),
    (3, 27, "Function    ", "Function : Standard Function", T(12), "function"),
    (3, 28, "Method      ", "Method : Valuation method", T(12), "smethod"),
    (3, 29, "SS Method   ", "SS Method : Substandard Method", T(12), "ssmethod"),
    (3, 30, "  Standard Res", "Standard Res : Standard Reserve", CENTS, "reserve"),
    (3, 31, "    SS Reserve", "SS Reserve : Substandard Reserve", CENTS, "zero"),
    (3, 32, "    Deficiency", "Deficiency : Deficiency Reserve", CENTS, "zero"),
    (3, 33, "Deferred Net P", "Deferred Net P: Deferred Net Premium", CENTS, "zero"),
    (3, 34, "Coverage ID".ljust(50), "Coverage ID", T(50), "covid"), (3, 35, "IT", "IT: Insurance Type & SubType", T(2), "blank"),
    (3, 36, "St", "StS: Status Code & SubCode", ("t", 0), "status"),
    (3, 37, "MatExp", "MatExp: Maturity Expiry info", ("x", lambda v: " " + picture("BBBBB", 0)), "zero"),
    (3, 38, "-Reins PTD-", "ReinsPTD: Reinsurance Paid-To-Date", D, "ptd"), (3, 39, "T", "T: Termination Flag", C, "blank"),
    (3, 40, "DI", "DI: Dis Inc:OccClass, Ben Period 1 & 2, Elim Per", T(2), "blank"),
    (3, 40, "BP1", None, T(3), "blank"), (3, 40, "BP2", None, T(3), "blank"), (3, 40, "-EP-", None, P("####"), "zero"),
    (3, 41, "TreatyKey", "TreatyKey", T(9), "tkey"), (3, 42, "Original Policy", "Original Policy", T(15), "blank"),
    (3, 43, "OriginlDate", "OriginlDate", D, "zero"), (3, 44, "YSU", "YSU", P("BBB"), "zero"),
    (3, 45, "Reinsurer Filler".ljust(50), "Reinsurer Filler", T(50), "blank"),
]
V9 = [
    (4, 1, "9", "9 : Trailer ID", N, "type"), (4, 2, "S", "S : Stat Or Tax", C, "runtype"),
    (4, 3, "- RunDate -", "- RunDate -", D, "run"), (4, 4, "- ValDate -", "- ValDate -", D, "val"),
    (4, 5, "ReinsFEIN", "ReinsFEIN", T(9), "blank"), (4, 6, "Comp FEIN", "CompanyFEIN", T(9), "blank"),
    (4, 7, "TreatyCode", "TreatyCode", T(10), "treaty"), (4, 8, "Cur", "Cur: Currency", T(3), "cur"),
    (4, 8, "S", "S  : Currency Scale", C, "blank"), (4, 9, "RecordCount", "RecordCount", FACE, "count"),
]
# Entries per page: the first option number of each page.
FIRST = {"TRX": [1, 18, 41, 91], "VAL": [1, 19, 43, 88]}
COUNT = {"TRX": [17, 23, 50, 3], "VAL": [18, 24, 45, 9]}


# ---- Record values of the test statements ------------------------------------------
def tx_records(form):
    """form "soa" (text) or "vtx" (binary), version 2."""
    binary = form == "vtx"
    t1 = dict(type=1, run=20140131, rfein="123456789", cfein="987654321", treaty="TREATY-01", begin=20140101,
              end=20140131, cur="USD", scale="0", cc="AB", re="14", size=275 if binary else 500,
              version=(2, "D19X", ""), user="ABC", btype="R", office="CHI", region="CENTRAL",
              filler="HEADER FILLER")
    policies = [("A1234", "JONES", "MARY", "IL", "O", [("PLANA", 30, 250000, 125000, 1500, True, 20140401, "NB"),
                                                        ("PLANB", 45, 300000, -150000, 1000, False, 20140401, "RV"),
                                                        ("PLANA", 60, 50000, 25000, 1000, False, 20140215, "RN")]),
                ("B77", "SMITH", "JOHN", "NY", "O", [("PLANB", 50, 100000, 50000, 1000, False, 0, "RN")]),
                ("C300", "BROWN", "ANN", "CA", "A", [("PLANA", 40, 99999, 49999, 1750, False, 0, "NB")]),
                ("D400", "GREEN", "PAUL", "TX", "R", [("PLANB", 35, -150000, -75000, 1000, False, 0, "RV")])]
    groups = []
    for number, last, first, res, autofac, covs in policies:
        t2 = dict(type=2, policy=number, seq=1, jnt=1, third=0, joint="N", last=last, first=first, middle="Q",
                  desc="JR", birth=19600229, res=res, sex="F", born="OH", canada="N", ssn="111223333",
                  control="CTL-1", bonus="N", basis=" ", uclass="P", smoker="N", medical="M", itype="FU",
                  autofac=autofac, assumed="", lin="LIN-7", alias="ALIAS-9", filler="T2 FILLER")
        t3s = []
        for n, (plan, age, direct, ceded, rating, dis, ptd, code) in enumerate(covs, 1):
            t3s.append(dict(type=3, policy=number, seq=1, jnt=1, third=0, plan=plan, cseq=n, risk=1,
                            pdate=20140131, code=code, edate=20140115, method="Y", uldb=" ", rating=rating,
                            fe1=250 if rating == 1500 else 0, fe1y=5 if rating == 1500 else 0, fe2=0, fe2y=0,
                            smoker=" ", age=age, jage=0, poldate=20100101, attained=age + 4, dur=5, direct=direct,
                            ceded=ceded, aar=ceded, retention=" ", ptype="S", mode="M", gross=123456, modal=10289,
                            allow=-2058, cash=500050, ptd=ptd, itype="LT",
                            di="2A" if dis else "", bp1="A65" if dis else ("D00" if binary else "  0"),
                            bp2="M24" if dis else ("D00" if binary else "  0"), ep="090" if dis else "000",
                            tkey="TY0001" if binary else ""))
        groups.append((t2, t3s))
    t9 = dict(type=9, count=11, premium=740.82, due=740.82)
    return t1, groups, t9


def vl_records(form):
    binary = form == "vtx"
    v1 = dict(type=1, runtype="S", run=20140131, val=20131231, rfein="123456789", cfein="987654321",
              treaty="TREATY-01", cur="USD", scale="0", cc="AB", re="14", version=3, user="ABC", office="CHI",
              region="CENTRAL", btype="A", cfkey="" if binary else "      TESTCF")  # the text record's, as stored
    insureds = [("A1234", "JONES", "Y" if binary else "J", "F", [(0, 3, 1250, 2500000.75), (5, 1, 1250, 999999.75)]),
                ("B77", "SMITH", "N", "L", [(1, 1, 1000, -1500.25)])]
    groups = []
    for number, last, joint, autofac, details in insureds:
        v2 = dict(type=2, policy=number, seq=1, jnt=1, third=0, method="Y", status=1, joint=joint, last=last,
                  first="MARY", middle="Q", desc="JR", birth=19600229, sex="F", res="NY", canada="N", autofac=autofac, cclass="P",
                  cession="CES-1", ptd=20140401, smoker="N", filler="V2 FILLER")
        v3s = []
        for n, (status, risk, rating, reserve) in enumerate(details, 1):
            v3s.append(dict(type=3, policy=number, seq=1, jnt=1, third=0, plan="PLANA", cseq=n, risk=risk,
                            issue=20100101, age=40, dur=5, method="Y", rating=rating, direct=250000, ceded=125000,
                            aar=120000, mode="A", gross=45678, fe1=250, fe1y=5, net=12345, table="80CSO",
                            interest=450, function="NotApplicble", smethod="00", ssmethod="00", reserve=reserve,
                            covid="COV-1", status=f"{status}0", ptd=20140401, tkey="TY0001"))
        groups.append((v2, v3s))
    # The text trailer's treaty code as stored: right-aligned in its 10 characters.
    v9 = dict(type=9, runtype="S", run=20140131, val=20131231, treaty="TREATY-01" if binary else " TREATY-01",
              cur="USD", count=7)
    return v1, groups, v9


# ---- The report ------------------------------------------------------------------------------
class Report:
    def __init__(self, kind, options, prefs, csv, sheet, key, version0=False):
        self.kind, self.options, self.prefs, self.csv, self.sheet, self.key = kind, options, prefs, csv, sheet, key
        self.q = '"' if csv else ""
        self.s = '",' if csv else " "
        self.s0 = "," if csv else " "
        self.out = []
        self.combine = bool(prefs & 0x100)
        self.version0 = version0
        self.blocks = [T1, T2, T3, T9] if kind == "TRX" else [V1, V2, V3, V9]

    def put(self, text):
        self.out.append(text)

    def selected(self, col):
        page, entry = col[0], col[1]
        return FIRST[self.kind][page - 1] + entry - 1 in self.options

    def block_selected(self, b):
        first = FIRST[self.kind][b]
        return any(n in self.options for n in range(first, first + COUNT[self.kind][b]))

    # boxes
    def box_blank(self):
        self.put(self.q + "*" + " " * 50 + "*" + self.q + CRLF)

    def box_title(self, title):
        line = "*" * 52
        if title:
            p = (52 - len(title)) // 2
            text = " " + title + " "
            line = line[:p - 1] + text + line[p - 1 + len(text):]
        self.put(self.q + line + self.q + CRLF)

    def box_item(self, text):
        self.put(self.q + "* " + text + " " * max(1, 49 - len(text)) + "*" + self.q + CRLF)

    def echo(self, criteria):
        if self.prefs & 0x800:
            return
        self.box_title("Selection Criteria")
        self.box_blank()
        for line in criteria:
            self.put(self.q + line + self.q + CRLF)
        self.box_blank()
        self.box_title("")

    def legend(self):
        if self.prefs & 0x800:
            return
        names = ["T1 - Header Data", "T2 - Insured Data", "T3 - Coverage Data", "T9 - Trailer Data"]
        if self.kind == "VAL":
            self.put(self.q + "***************** Variable Selected **************** (" + self.key.ljust(10) + ")" +
                     self.q + CRLF)
        for b in range(4):
            if b in (0, 3) and not self.block_selected(b):
                continue
            if self.kind == "TRX" or b in (0, 3):
                self.box_blank()
                self.box_title(names[b].replace("T", "V", 1) if self.kind == "VAL" else names[b])
                self.box_blank()
            else:
                self.put(self.q + f"**V{b + 1}" + "*" * 48 + " " + self.q + CRLF)
            for col in self.blocks[b]:
                if col[3] and self.selected(col):
                    self.box_item(col[3])
        if self.kind == "TRX":
            self.box_title("")
        else:
            self.put(self.q + "*" * 52 + self.q + CRLF)

    def heading(self, text):
        if self.sheet:
            text = text.replace(" ", "_")
        self.put(self.q + text + self.s)

    def headings(self):
        if self.block_selected(0):
            for col in self.blocks[0]:
                if self.selected(col):
                    self.heading(col[2])
            if not self.combine:
                self.put(CRLF)
        for b in (1, 2):
            for col in self.blocks[b]:
                if self.selected(col):
                    self.heading(col[2])
        self.put(CRLF)
        if self.block_selected(3):
            for col in self.blocks[3]:
                if self.selected(col):
                    self.heading(col[2])
            self.put(CRLF)

    def cells(self, block, values):
        """The cells of a block as texts (with q and s), and those counted as insured cells."""
        out, insured = "", ""
        for col in self.blocks[block]:
            if not self.selected(col):
                continue
            form, field = col[4], col[5]
            value = values.get(field, 0 if field == "zero" else "")
            if field == "blank":
                value = ""
            if form[0] == "pol":
                texts = [pad(value, 15)[:13] + "  " if self.version0 else pad(value, 15)]
            elif form[0] == "seq":
                texts = ["  " + "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[value]
                         if self.version0 else picture("BBB", value)]
            elif form[0] == "v":
                texts = [str(value[0]), pad(value[1], 4), pad(value[2], 4)]
            elif form[0] == "t" and form[1] == 0:
                texts = [value]
            else:
                texts = [cell(form, value, self.sheet)]
            for t in texts:
                if self.csv:
                    t = t.strip(" ")
                c = self.q + t + self.s
                out += c
                if self.kind == "VAL" and block == 2 and col[2] in ("Seq", "Jnt"):
                    insured += c
        return out, insured

    def write(self, records, data_path, file_name, company, reinsurer, criteria=(), header_only=False):
        head, groups, trailer = records
        q, s = self.q, self.s
        if not self.prefs & 0x800:
            self.put(q + "Editor           " + s + q + "vtRE10  " + s + q + "D.19x" + s + q + "ABC" + s + q +
                     "15-Mar-2024 at 10:30:00 am" + s + CRLF)
            self.put(q + "Ceding company   " + s + q + company + s + CRLF)
            if reinsurer:
                self.put(q + "Reinsurer        " + s + q + reinsurer + s + CRLF)
            self.put(CRLF + q + "Input File      " + q + " " + q + data_path + "/" + file_name + q + CRLF)
            d = lambda v: date_text(v, self.sheet)
            if self.kind == "TRX":
                items = [("File Type       ", "T1"), ("Run Date        ", d(head["run"])),
                         ("Reins FEIN      ", head["rfein"]), ("Ceding FEIN     ", head["cfein"])]
                text = "".join(q + a + s + q + b + q + CRLF for a, b in items)
                text += q + "Report Dates    " + s + q + d(head["begin"]) + q + " - " + q + d(head["end"]) + q + CRLF
                text += q + "CurrencyIdent   " + s + q + head["cur"] + q + CRLF
                text += q + "Currency Scale  " + s + head["scale"] + CRLF
            else:
                items = [("File Type      ", "V1"), ("Run Date       ", d(head["run"])),
                         ("Reins FEIN     ", head["rfein"]), ("Ceding FEIN    ", head["cfein"]),
                         ("Valuation Date ", d(head["val"])), ("CurrencyIdent  ", head["cur"])]
                text = "".join(q + a + q + " " + q + b + q + CRLF for a, b in items)
                text += q + "Currency Scale " + q + " " + head["scale"] + CRLF
            self.put(text + CRLF)
        self.echo(criteria)
        self.legend()
        self.headings()
        header_cells = self.cells(0, head)[0]
        if not self.combine:
            self.put(header_cells + CRLF)
        found = 0
        for insured, coverages in ([] if header_only else groups):
            found += 1
            lead = header_cells if self.combine and self.block_selected(0) else ""
            ins_cells, _ = self.cells(1, insured)
            self.put(lead + ins_cells)
            ins_acc = ins_cells
            cov_acc = ""
            for i, cov in enumerate(coverages, 1):
                cov_cells, extra = self.cells(2, cov)
                if self.kind == "TRX":
                    if i > 1 and cov_acc.strip(" "):
                        self.put(CRLF + lead + ins_cells)
                    cov_acc += cov_cells
                else:
                    if i > 1 and not self.prefs & 0x1000:
                        if ins_acc.strip(" "):
                            self.put(CRLF)
                        self.put(lead + ins_cells)
                        ins_acc += ins_cells
                    ins_acc += extra
                self.put(cov_cells)
                if self.kind == "VAL" and self.prefs & 0x8:
                    break
            self.put(CRLF)
        self.put(self.cells(3, trailer)[0] + CRLF)
        if found == 0:
            self.echo(criteria)
        for label, value in (("Total Policies Found     = ", found), ("Ceded Base Policies Face = ", 0),
                             ("Ceded Rider Face         = ", 0)):
            self.put(CRLF + q + q + self.s0 + q + label + q + self.s0 + q + picture("BBB,BBB,BBB,BBB", value) + q)
        return "".join(self.out)


def opts(*ranges):
    out = set()
    for r in ranges:
        out |= set(range(r[0], r[1] + 1)) if isinstance(r, tuple) else {r}
    return out


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    company, reinsurer = "First Life Insurance Company", "Northern Reinsurance Company"
    tx_all, vl_all = opts((1, 93)), opts((1, 96))
    cases = {
        # name: (kind, form, options, prefs, csv, sheet, key, file, extra)
        "tx_all.txt": ("TRX", "soa", tx_all, 0x200, False, False, "ALLTX", "TXAB0114.SOA", {}),
        "tx_all.csv": ("TRX", "vtx", tx_all, 0x202, True, False, "ALLTX", "TXAB0114.VTX", {}),
        "vl_all.txt": ("VAL", "soa", vl_all, 0x200, False, False, "ALLVAL", "VLAB0114.SOA", {}),
        "vl_all.csv": ("VAL", "vtx", vl_all, 0x202, True, False, "ALLVAL", "VLAB0114.VTX", {}),
        # Only insured entries: one line per policy.
        "tx_t2only.txt": ("TRX", "soa", opts((18, 20), 24), 0x200, False, False, "T2ONLY", "TXAB0114.SOA", {}),
        # Coverage entries: one line per coverage, each led by the insured cells.
        "tx_t3.txt": ("TRX", "soa", opts(19, 44, 55, 60, 61), 0x200, False, False, "T3", "TXAB0114.SOA", {}),
        # Header cells before the policy lines (bit 8), with and without header entries.
        "tx_combine.txt": ("TRX", "soa", opts(1, 13, 19, 44), 0x300, False, False, "COMB", "TXAB0114.SOA", {}),
        "tx_combine_not1.txt": ("TRX", "soa", opts(19, 44, 91), 0x300, False, False, "COMB", "TXAB0114.SOA", {}),
        # Headings only (bit 11), and the company's spreadsheet setting.
        "tx_noheadings.txt": ("TRX", "soa", opts(19, 23, 44), 0xA00, False, False, "NOHEAD", "TXAB0114.SOA", {}),
        "tx_sheet.txt": ("TRX", "soa", opts(2, 19, 23, 44), 0x200, False, True, "SHEET", "TXAB0114.SOA", {}),
        # Valuation: every coverage on one line (bit 12); only the first coverage (bit 3).
        "vl_combine.txt": ("VAL", "soa", opts(20, 46, 47, 57), 0x1200, False, False, "VLC", "VLAB0114.SOA", {}),
        "vl_first.txt": ("VAL", "soa", opts(20, 46, 47, 57), 0x208, False, False, "VLF", "VLAB0114.SOA", {}),
        "vl_lines.txt": ("VAL", "soa", opts(20, 45, 46, 47, 57), 0x200, False, False, "VLL", "VLAB0114.SOA", {}),
        # A statement of header and trailer only, the empty report kept (bit 0 clear).
        "tx_empty.txt": ("TRX", "soa", opts(19, 44), 0x200, False, False, "EMPTY", "TXHT0114.SOA",
                         {"header_only": True}),
    }
    for name, (kind, form, options, prefs, csv, sheet, key, file, extra) in cases.items():
        records = tx_records(form) if kind == "TRX" else vl_records(form)
        text = Report(kind, options, prefs, csv, sheet, key).write(records, "<DATA>", file, company, reinsurer,
                                                                   **extra)
        with open(os.path.join(folder, name), "w", encoding="latin-1", newline="") as f:
            f.write(text)


if __name__ == "__main__":
    main()
