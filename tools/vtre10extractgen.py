#!/usr/bin/env python3
"""Writes the expected extract files of the viewer's "Create Extract file"
command, and the EXTRACT layout file they are laid out by.

Written from the byte rules of the extract format alone (Python standard
library only), as an independent description to compare the viewer's output
with:

  * a record is L bytes ending in CR LF; before a policy is written every
    byte of it is "*", so bytes no field covers stay "*";
  * texts are blank padded on the right and cut to the field;
  * "B" numbers are right-aligned and blank filled, "-" just before the
    digits; "#" numbers are zero filled; amounts are whole cents;
  * dates are 8 digits yyyymmdd, blank when not set;
  * a layout line is the name in columns 1-25, the position in 26-29, then
    ,width,"description".

The statements the viewer reads hold the policies below (the widget test
writes the same policies with the suite's statement writers).

Usage: vtre10extractgen.py OUTPUT_FOLDER
"""

import os
import sys

CRLF = b"\r\n"


# ---- Layout sections -------------------------------------------------------
# (name, position, width, key) -- key names the value the field holds.
COMMON = [
    ("POLICY NUMBER", 1, 12, "policy"),
    ("PL", 13, 10, "plan"),
    ("SO", 23, 1, "so"),
    ("PO---- S", 24, 2, "index"),
    ("J", 26, 1, "joint"),
    ("ST--U", 27, 2, "status"),       # not written by the viewer
]

SECTION_100 = COMMON + [
    ("A--X", 29, 2, "age"),
    ("DU", 31, 2, "dur"),
    ("SEX", 33, 1, "sex"),
    ("SM---", 34, 1, "smoker"),
    ("CL", 35, 1, "class"),
    ("CE---O-T", 36, 1, "origin"),
    ("I------B", 37, 8, "birth"),
    ("PO----D", 45, 8, "pdate"),
    ("PA", 53, 8, "paid"),
    ("ST", 61, 2, "res"),
    ("CE---AM", 63, 9, "ceded"),
    ("A--UN-X", 72, 9, "risk"),
    ("PRE-----O", 81, 11, "p_total"),
    ("DB-OP", 92, 1, "uldb"),
    ("CU", 93, 3, "cu"),
]

SECTION_250 = COMMON + [
    ("L----R-M", 29, 2, "month"),     # not written by the viewer
    ("A--X", 31, 2, "age"),
    ("A--UA-I", 33, 2, "age2"),
    ("R--OA", 35, 2, "jage"),
    ("DU", 37, 2, "dur"),
    ("R--N---Q", 39, 2, "reinseq"),
    ("TA----------N------", 41, 4, "rating"),
    ("F--------Y", 45, 2, "fe1y"),
    ("F--------X", 47, 5, "fe1"),
    ("F--------2", 52, 2, "fe2y"),
    ("F--------2X", 54, 5, "fe2"),
    ("SEX", 59, 1, "sex"),
    ("SM---", 60, 1, "smoker"),
    ("CL", 61, 1, "class"),
    ("CE---O-T", 62, 1, "origin"),
    ("CE---O-R", 63, 1, "origin_alt"),  # the field the client mark goes to
    ("DB-OP", 64, 1, "uldb"),
    ("I------B", 65, 8, "birth"),
    ("PO----D", 73, 8, "pdate"),
    ("PA", 81, 8, "paid"),
    ("CONV---D", 89, 8, "odate"),
    ("ST", 97, 2, "res"),
    ("CU", 99, 3, "cu"),
    ("I------.L", 102, 12, "last"),
    ("I------.F", 114, 8, "first"),
    ("I------.M", 122, 4, "middle"),
    ("I------.D", 126, 4, "desc"),
    ("CE---AM", 130, 8, "ceded"),
    ("CE---AA", 138, 8, "ceded2"),
    ("A--UN-X", 146, 8, "risk"),
    ("CA-------", 154, 8, "cash"),
    ("O----------C", 162, 3, "further1"),
    ("O----------R", 165, 3, "further2"),
    ("PRE-----O", 168, 6, "p_total"),
    ("A--O", 174, 6, "a_total"),
    ("OV-------P---ST", 180, 6, "p_std"),
    ("OV-------P---SU", 186, 6, "p_sub"),
    ("OV-------P---F----1", 192, 6, "p_fe"),
    ("OV-------A---ST", 198, 6, "a_std"),
    ("OV-------A---SU", 204, 6, "a_sub"),
    ("OV-------A---F----1", 210, 6, "a_fe"),
    ("OV-------P---P", 216, 6, "p_fee"),
    ("OV-------A---P", 222, 6, "a_fee"),
    ("OV-------D", 228, 6, "dividend"),
    ("CONV---P", 234, 6, "prev"),
    ("U--------A--------1", 240, 5, "code1"),
]

SECTION_400 = SECTION_250 + [
    ("U--------A--------2", 250, 10, "code2"),
    ("U--------A--------3", 260, 12, "code3"),
    ("RV STAT N", 272, 9, "netprem"),
    ("RV VAL E", 281, 5, "interest"),
    ("RV VAL N", 286, 4, "method"),
    ("RV VAL A", 290, 8, "table"),
    ("RV STAT R", 298, 12, "reserve"),
]

SECTIONS = {100: SECTION_100, 250: SECTION_250, 400: SECTION_400}

# How each value is written: text (left), B (blank-filled number), Z
# (zero-filled number), C (cents of an amount), D (date), raw (as given).
KIND = {
    "policy": "text", "plan": "text", "so": "raw", "index": "Z", "joint": "raw", "age": "Z", "age2": "B",
    "jage": "Z", "dur": "B", "reinseq": "B", "rating": "B", "fe1y": "B", "fe1": "B", "fe2y": "B", "fe2": "B",
    "sex": "raw", "smoker": "raw", "class": "raw", "origin": "raw", "origin_alt": "raw", "uldb": "raw",
    "birth": "D", "pdate": "D", "paid": "D", "odate": "D", "res": "text", "cu": "text", "last": "text",
    "first": "text", "middle": "text", "desc": "text", "ceded": "B", "ceded2": "B", "risk": "B",
    "cash": "B", "further1": "B", "further2": "B", "p_total": "C", "a_total": "C", "p_std": "C",
    "p_sub": "C", "p_fe": "C", "a_std": "C", "a_sub": "C", "a_fe": "C", "p_fee": "C", "a_fee": "C",
    "dividend": "C", "prev": "text", "code1": "text", "code2": "text", "code3": "text", "netprem": "B",
    "interest": "B", "method": "text", "table": "text", "reserve": "C",
}


def layout_file():
    out = b""
    for length in (100, 250, 400):
        out += b"*" + b" " * 24 + str(length).rjust(4).encode() + CRLF
        for name, pos, width, key in SECTIONS[length]:
            out += name.encode().ljust(25) + str(pos).rjust(4).encode() + b"," + str(width).encode()
            out += b',"' + key.encode() + b'"' + CRLF
    return out


def field_bytes(kind, value, width):
    if kind == "text":
        return value.encode("latin-1").ljust(width)[:width]
    if kind == "raw":
        return value.encode("latin-1")
    if kind == "D":
        return b" " * 8 if value <= 18000000 else str(value).rjust(8).encode()
    if kind == "C":
        value = round(value * 100)
    if kind == "Z":
        text = str(abs(value)).zfill(width)
        return (("-" + text[1:]) if value < 0 else text).encode()
    text = str(value).rjust(width)   # "B" and cents
    assert len(text) == width, (value, width)
    return text.encode()


def record(length, values, client=False):
    rec = bytearray(b"*" * (length - 2) + CRLF)
    for name, pos, width, key in SECTIONS[length]:
        if key in ("status", "month"):
            continue   # the viewer leaves the status and the statement month out
        if key not in values:
            continue   # a field no value goes to keeps its "*"
        data = field_bytes(KIND[key], values[key], width)
        if KIND[key] == "raw":
            data = data[:1]
        rec[pos - 1:pos - 1 + len(data)] = data
    if client:
        # System "KWD": "A" in the automatic/facultative field, which is the
        # alternate one when the section has it.
        alt = [p for n, p, w, k in SECTIONS[length] if k == "origin_alt"]
        plain = [p for n, p, w, k in SECTIONS[length] if k == "origin"]
        at = (alt or plain)[0]
        rec[at - 1] = ord("A")
    return bytes(rec)


def joint_copy(length, rec):
    rec = bytearray(rec)
    code1 = [p for n, p, w, k in SECTIONS[length] if k == "code1"][0]
    joint = [p for n, p, w, k in SECTIONS[length] if k == "joint"][0]
    rec[code1 + 4 - 1] = ord("J")
    rec[joint - 1] = ord("J")
    return bytes(rec)


# ---- The statements --------------------------------------------------------
def base62(n):
    digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
    return digits[n] if 0 <= n < 62 else "*"


def count_letter(n):
    return "0" if n == 0 else chr(ord("J") + n - 1) if 1 <= n <= 16 else "*"


def pad(s, n):
    return s.rstrip(" ").ljust(n)[:n]


# Transaction statement: the group's last coverage gives the coverage values.
TX_COVERAGE = dict(plan="PLANA", seq=1, code="NB", uldb=" ", rating=1000, fe1y=0, fe1=0, fe2y=0, fe2=0, age=30,
                   jage=0, pdate=20100101, dur=4, ceded=100000, risk=90000, std=10000, sub=0, flat=0, sa=-1000,
                   suba=0, fa=0, fee=0, cash=0, div=0, paid=20140401, odate=0, prev="", reinseq=1, key5=1,
                   key3=1)


def cov(**kw):
    c = dict(TX_COVERAGE)
    c.update(kw)
    return c


TX_POLICIES = [
    dict(number="P1001", second=1, first="MARY", middle="Q", last="JONES", suffix="JR", birth=19600229, sex="F",
         res="IL", cls="P", smoker="N", auto="O",
         coverages=[cov(plan="PLANA", seq=1, code="NB"), cov(plan="PLANB", seq=2, code="RN"),
                    cov(plan="PLANC", seq=3, code="LP", uldb="A", rating=1500, fe1y=5, fe1=250, fe2y=3, fe2=100,
                        age=45, jage=41, pdate=20100315, dur=5, ceded=-150000, risk=-140000, std=10289,
                        sub=2050, flat=1234, sa=-2058, suba=410, fa=247, fee=2500, cash=500050, div=1234,
                        paid=20140401, odate=20050101, prev="OLD-1", reinseq=3)]),
    dict(number="P1002", second=0, first="JOHN", middle="", last="SMITH", suffix="", birth=19551231, sex="M",
         res="NY", cls="S", smoker="S", auto="A",
         coverages=[cov(plan="PLAND", seq=1, code="DH", uldb="B", ceded=50000, risk=45000, std=5000, sa=-500,
                        fee=1000, cash=250, div=77, paid=20140301)]),
    dict(number="P1003", second=2, first="ANN", middle="B", last="BROWN", suffix="", birth=19700101, sex="F",
         res="CA", cls="N", smoker="N", auto="R",
         coverages=[cov(plan="PLANE", seq=0, code="RV", uldb="X", ceded=-75000, risk=-70000, std=-3000)]),
    dict(number="P1004", second=0, first="PAUL", middle="", last="GREEN", suffix="", birth=19800615, sex="M",
         res="TX", cls="P", smoker="N", auto="O",
         coverages=[cov(plan="PLANF", seq=2, code="NB", key5=1, key3=2, ceded=0, risk=0, std=0, sa=0)]),
    dict(number="P1005", second=0, first="KIM", middle="", last="LEE", suffix="", birth=19650505, sex="F",
         res="OH", cls="P", smoker="N", auto="F", coverages=[]),
]

VL_FILLER = "X" + "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklm"

VL_DETAIL = dict(plan="PLANV", seq=1, vdate=20100101, age=40, jage=38, vage=41, vdur=5, smoker="N", rating=1000,
                 fe1y=0, fe1=0, fe2y=0, fe2=0, face=125000, risk=120000, std=45678, sub=0, flat=0, net=12345,
                 table="80CSO", interest=450, method="NL", reserve=2500000.25)


def det(**kw):
    d = dict(VL_DETAIL)
    d.update(kw)
    return d


VL_POLICIES = [
    dict(number="V1001", joint="J", status=1, first="MARY", middle="Q", last="JONES", suffix="JR",
         birth=19600229, sex="F", res="NY", cls="P", auto="F",
         details=[det(plan="PLANV", seq=1),
                  det(plan="PLANW", seq=2, rating=1250, fe1y=5, fe1=250, fe2y=2, fe2=75, sub=1200, flat=300,
                      net=23456, table="2001CSOM", interest=475, method="CRVM", reserve=2500000.25)]),
    dict(number="V1002", joint="N", status=5, first="JOHN", middle="", last="SMITH", suffix="", birth=19551231,
         sex="M", res="NJ", cls="S", auto="L",
         details=[det(plan="PLANX", seq=3, face=80000, risk=80000, std=0, net=0, interest=0, method="GR 15NL",
                      reserve=-1500.25)]),
    dict(number="V1003", joint="N", status=2, first="ANN", middle="", last="BROWN", suffix="", birth=19700101,
         sex="F", res="CA", cls="N", auto="A", details=[]),
]


def tx_values(length, p, option):
    c = p["coverages"][-1] if p["coverages"] else None
    blank = c is None
    c = c or dict(plan="", seq=0, code="  ", uldb=" ", rating=0, fe1y=0, fe1=0, fe2y=0, fe2=0, age=0, jage=0,
                  pdate=0, dur=0, ceded=0, risk=0, std=0, sub=0, flat=0, sa=0, suba=0, fa=0, fee=0, cash=0,
                  div=0, paid=0, odate=0, prev="", reinseq=0, key5=0, key3=0)
    v = dict(policy=p["number"], plan=c["plan"], so=base62(c["seq"]), index=max(c["seq"] - 1, 0),
             joint=count_letter(p["second"]), age=c["age"], age2=c["age"], jage=c["jage"], dur=c["dur"],
             reinseq=c["reinseq"], rating=c["rating"], fe1y=c["fe1y"], fe1=c["fe1"], fe2y=c["fe2y"],
             fe2=c["fe2"], sex=p["sex"], smoker=p["smoker"], **{"class": p["cls"]}, origin=p["auto"],
             uldb={"A": "A", "B": "B", "C": "C"}.get(c["uldb"], " "), birth=p["birth"], pdate=c["pdate"],
             paid=c["paid"], odate=c["odate"], res=p["res"], cu="USD", last=pad(p["last"], 20),
             first=pad(p["first"], 20)[:15], middle=pad(p["middle"], 10), desc=pad(p["suffix"], 6),
             ceded=abs(c["ceded"]), ceded2=abs(c["ceded"]), risk=abs(c["risk"]), cash=c["cash"], further1=0,
             further2=0, dividend=c["div"], prev=c["prev"])
    prem = dict(p_total=0, a_total=0, p_std=0, p_sub=0, p_fe=0, a_std=0, a_sub=0, a_fe=0, p_fee=0, a_fee=0)
    if option:
        prem = dict(p_total=(c["std"] + c["sub"] + c["flat"]) / 100, a_total=(c["sa"] + c["suba"] + c["fa"]) / 100,
                    p_std=c["std"] / 100, p_sub=c["sub"] / 100, p_fe=c["flat"] / 100, a_std=c["sa"] / 100,
                    a_sub=c["suba"] / 100, a_fe=c["fa"] / 100, p_fee=c["fee"] / 100, a_fee=0)
    v.update(prem)
    # The code fields are not set for a transaction file: written blank.
    v.update(code1="", code2="", code3="")
    del blank
    return v


def vl_values(length, p, option):
    d = p["details"][-1] if p["details"] else None
    d = d or dict(plan="", seq=0, vdate=0, age=0, jage=0, vage=0, vdur=0, smoker=" ", rating=0, fe1y=0, fe1=0,
                  fe2y=0, fe2=0, face=0, risk=0, std=0, sub=0, flat=0, net=0, table="", interest=0, method="",
                  reserve=0.0)
    v = dict(policy=p["number"], plan=d["plan"], so=base62(d["seq"]), index=0, joint=count_letter(0),
             age=d["vage"], age2=d["age"], jage=d["jage"], dur=d["vdur"], rating=d["rating"], fe1y=d["fe1y"],
             fe1=d["fe1"], fe2y=d["fe2y"], fe2=d["fe2"], sex=p["sex"], smoker=d["smoker"], **{"class": p["cls"]},
             origin=p["auto"], uldb=" ", birth=p["birth"], pdate=d["vdate"], res=p["res"], cu="USD",
             last=pad(p["last"], 20), first=pad(p["first"], 20)[:15], middle=pad(p["middle"], 10),
             desc=pad(p["suffix"], 6), ceded=d["face"], risk=d["risk"], cash=d["face"] - d["risk"], further1=0,
             further2=0, dividend=0, netprem=d["net"], interest=d["interest"], method=d["method"][:4],
             table=d["table"][:8], reserve=float(int(d["reserve"])))
    # Not set for a valuation file: the empty values of a fresh run.
    v.update(reinseq=0, ceded2=0, paid=0, odate=0, prev="")
    prem = dict(p_total=0, a_total=0, p_std=0, p_sub=0, p_fe=0, a_std=0, a_sub=0, a_fe=0, p_fee=0, a_fee=0)
    if option:
        prem.update(p_total=d["std"] / 100, p_std=d["std"] / 100, p_sub=d["sub"] / 100, p_fe=d["flat"] / 100)
    v.update(prem)
    # Code fields: slices of the insured record's filler after its first
    # character, as wide as each field the section has (at most 10 kept).
    text = VL_FILLER[1:]
    for i in range(1, 9):
        widths = [w for n, pos, w, k in SECTIONS[length] if k == "code%d" % i]
        if not widths:
            continue
        n = min(widths[0], len(text))
        v["code%d" % i] = text[:min(n, 10)]
        text = text[n:]
    return v


def extract(kind, length, option=False, client=False):
    out = b""
    if kind == "tx":
        for p in TX_POLICIES:
            out += record(length, tx_values(length, p, option), client)
    else:
        for p in VL_POLICIES:
            rec = record(length, vl_values(length, p, option), client)
            out += rec
            has = {k for n, pos, w, k in SECTIONS[length]}
            if client and p["joint"] in ("J", "Y") and "code1" in has and "joint" in has:
                out += joint_copy(length, rec)
    return out


def orphan(length):
    """A statement whose only policy record is a coverage record."""
    c = cov(plan="PLANZ", seq=4, code="DH", ceded=60000, risk=55000)
    p = dict(number="P9999", second=0, first="", middle="", last="", suffix="", birth=0, sex=" ", res="",
             cls=" ", smoker=" ", auto=" ", coverages=[c])
    v = tx_values(length, p, False)
    # No insured record: the insured's values are empty.
    v.update(joint="0", sex=" ", smoker=" ", origin=" ", birth=0, res="  ", last=" " * 20, first=" " * 15,
             middle=" " * 10, desc=" " * 6, **{"class": " "})
    return record(length, v)


FILES = {
    "EXTRACT.cnf": layout_file,
    "tx100.xtr": lambda: extract("tx", 100),
    "tx100_sy.xtr": lambda: extract("tx", 100, option=True),
    "tx250.xtr": lambda: extract("tx", 250),
    "tx250_sy.xtr": lambda: extract("tx", 250, option=True),
    "tx250_kwd.xtr": lambda: extract("tx", 250, client=True),
    "tx400_sy.xtr": lambda: extract("tx", 400, option=True),
    "vl100.xtr": lambda: extract("vl", 100),
    "vl250.xtr": lambda: extract("vl", 250),
    "vl250_kwd.xtr": lambda: extract("vl", 250, client=True),
    "vl400_sy_kwd.xtr": lambda: extract("vl", 400, option=True, client=True),
    "orphan100.xtr": lambda: orphan(100),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, make in FILES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main()
