#!/usr/bin/env python3
"""Writes test extract files and the EXTRACT layout file that describes them.

Written from the byte rules of the extract format alone (Python standard
library only), so that the suite's own reader and writer are checked against
an independent description:

  * a record is L bytes ending in CR LF; no file header; a last record that
    begins with byte 255 is an end marker; the policy key of a header record
    begins with byte 1, of a trailer record with byte 254;
  * numbers are blank-filled digits right-aligned (amounts in whole cents),
    dates 8 digits yyyymmdd or 7 digits (date - 18000000), flags "Y" / "N";
  * a layout line is the name in columns 1-25, the position in 26-29, then
    ",width,"description"".

Files written into the output folder:
  EXTRACT.cnf          sections for 600, 400, 300 and 120 byte records
  CANON.XTR            600-byte records in the form the writer produces
  NORMAL.XTR           400-byte records holding fields in other forms
  NORMAL.EXPECTED      NORMAL.XTR as it must read after every record has
                       been rewritten (the documented normalisations)
  NAMES.XTR            300-byte records: separate name fields, layout cases
  TRAILER.XTR          120-byte monthly-face trailer records, sorted by key
  LONG.XTR             2000-byte records (the longest)
Usage: extractgen.py OUTPUT_FOLDER
"""

import os
import sys

CRLF = b"\r\n"


def latin(s):
    return s.encode("latin-1") if isinstance(s, str) else bytes(s)


class Layout:
    """One section of the layout file and the record image built from it."""

    def __init__(self, length, digits8=True):
        self.length = length
        self.digits8 = digits8
        self.lines = []      # layout lines (bytes)
        self.fields = {}     # key -> (position, width, kind)

    def add(self, key, name, pos, width, kind, desc="", extra=b""):
        assert pos + width - 1 <= self.length - 2 or kind == "none", (key, pos, width)
        line = latin(name).ljust(25)[:25] + str(pos).rjust(4).encode() + b"," + str(width).encode()
        line += b',"' + latin(desc or key) + b'"' + extra
        self.lines.append(line)
        if key:
            self.fields[key] = (pos, width, kind)

    def raw(self, name, number, rest):
        """A line written as given: name (25), number text (4), rest."""
        self.lines.append(latin(name).ljust(25)[:25] + latin(number).rjust(4)[:4] + latin(rest))

    def span(self, key, pos, width, kind):
        """A value written over several layout lines."""
        self.fields[key] = (pos, width, kind)

    def section(self, number_text=None):
        head = b"*" + b" " * 24 + (number_text or str(self.length).rjust(4)).encode()
        return head + CRLF + b"".join(l + CRLF for l in self.lines)

    # ---- record images ------------------------------------------------
    def blank(self, fill=b" "):
        return bytearray(fill * (self.length - 2) + CRLF)

    def put(self, rec, key, value):
        pos, width, kind = self.fields[key]
        data = self.encode(value, width, kind)
        assert len(data) == width or kind in ("date",), (key, data, width)
        rec[pos - 1:pos - 1 + len(data)] = data

    def encode(self, v, width, kind):
        if kind == "text":        # blank padded on the right
            return latin(v).ljust(width)[:width]
        if kind == "right":       # blank padded on the left
            return latin(v)[:width].rjust(width)
        if kind == "raw":
            return latin(v)
        if kind == "num":         # blank-filled digits
            return str(v).rjust(width).encode()
        if kind == "zero":        # zero-filled digits
            return str(v).zfill(width).encode()
        if kind == "cents":       # amount in whole cents
            return str(v).rjust(width).encode()
        if kind == "flag":
            return b"Y" if v else b"N"
        if kind == "date":
            n = 8 if self.digits8 else 7
            if v <= 18000000:
                return b" " * n
            return str(v if self.digits8 else v - 18000000).rjust(n).encode()
        raise ValueError(kind)


def record_file(layout, records, marker=False):
    out = b"".join(bytes(r) for r in records)
    if marker:
        m = layout.blank()
        m[0] = 255
        out += bytes(m)
    return out


# ---------------------------------------------------------------------------
# Section A: 600-byte records, 8-digit dates, combined name field (format 1).
# Every field holds the form the writer writes back, so rewriting a record
# changes nothing.
# ---------------------------------------------------------------------------
def canonical():
    L = Layout(600)
    a = L.add
    a("key", "POLICY NUMBER", 1, 12, "text")
    a("seq", "POLICY SEQ", 13, 1, "raw")
    a("joint", "JOINT", 14, 1, "raw")
    a("so", "SO", 15, 1, "raw")
    a("name", "INSURED NAME", 16, 32, "raw", "name: last 20, first and middle 12")
    a("birth", "I------B", 48, 8, "date")
    a("idate", "I------D", 56, 8, "date")
    a("pdate", "PO----D", 64, 8, "date")
    a("ch", "CH", 72, 8, "date")
    a("set", "SET", 80, 8, "date")
    a("pa", "PA", 88, 8, "date")
    a("conv", "CONV---D", 96, 8, "date")
    a("status", "ST--U", 104, 2, "zero")
    a("trx", "ST--U--U", 106, 2, "zero")
    a("dur", "DU", 108, 2, "num")
    a("dbor", "DB-OR", 110, 2, "num")
    a("age", "A--X", 112, 2, "zero")
    a("rage", "R--I---Z", 114, 2, "zero")
    a("aage", "A--UA-I", 116, 2, "num")
    a("pay", "PAY", 118, 2, "num")
    a("roa", "R--OA", 120, 2, "zero")
    a("cage", "CONV---I--A", 122, 2, "num")
    a("face", "FA-EX", 124, 9, "num")
    a("ceded", "CE---AM", 133, 9, "num")
    a("ret", "R--A", 142, 9, "num")
    a("cash", "CA-------", 151, 9, "num", "cash value in cents")
    a("cashd", "CA-------D", 160, 11, "cents")
    a("max", "MAX", 171, 9, "num")
    a("ao", "A--O", 180, 11, "cents")
    a("preo", "PRE-----O", 191, 11, "cents")
    a("ovpst", "OV-------P---ST", 202, 11, "cents")
    a("lrm", "L----R-M", 213, 2, "zero")
    a("e", "E-----", 215, 2, "num", "kept width 2")
    a("aua", "A--UA", 217, 8, "num")
    a("tarate", "TA---R", 225, 1, "raw")
    a("fy1", "F--------Y", 226, 2, "num")
    a("fx1", "F--------X", 228, 5, "num")
    a("fy2", "F--------2", 233, 2, "num")
    a("fx2", "F--------2X", 235, 5, "num")
    a("mod", "MOD", 240, 1, "raw")
    a("basis", "E-----I", 241, 1, "raw")
    a("sex", "SEX", 242, 1, "raw")
    a("b", "B", 243, 1, "raw")
    a("origin", "CE---O-T", 244, 1, "raw")
    a("fourway", "DB-OP", 245, 1, "raw")
    a("code1", "O----T-----------1", 246, 1, "raw")
    a("code2", "O----T-----------2", 247, 1, "raw")
    a("mar", "MAR", 248, 1, "raw")
    a("ata", "A-TA", 249, 1, "flag")
    a("used", "R-VE", 250, 1, "flag")
    a("pof", "PO----F", 251, 1, "flag")
    a("pl", "PL", 252, 10, "text")
    a("cu", "CU", 262, 3, "text")
    a("trey", "TR-----EY", 265, 9, "text")
    a("rpc", "RATEPLANCODE", 274, 3, "text")
    a("cc", "CC", 277, 10, "text")
    a("st", "ST", 287, 2, "text")
    a("app", "A--P----P", 289, 6, "right")
    a("rc", "R--C", 295, 10, "text", "reinsurer codes")
    a("cont1", "X-------------------R\xfd", 305, 5, "text")
    a("cont2", "X-------------------R\xfd", 310, 5, "text")
    a("tp1a", "U--------A--------1", 315, 6, "text", "text part 1")
    a("", "U--------A--------1", 321, 4, "text", "text part 1, continued")
    L.span("tp1a", 315, 10, "text")
    a("adbi", "ADBI", 335, 1, "flag", "no trailer code here")
    a("adblt", "ADBAL---T", 325, 1, "flag", "X<rider flag: the group's trailer code X")
    a("adbc", "ADBC", 326, 3, "num")
    a("adbpl", "ADBPL", 329, 6, "text")
    a("adbra", "ADBRA", 336, 3, "num")
    a("adbao", "ADBAO", 339, 9, "cents")
    a("adbf", "ADBF", 348, 9, "num")
    a("wi", "W-----I", 357, 1, "flag")
    a("wpl", "W-----PL", 358, 6, "text")
    a("usr3c", "US-R-----3C", 364, 5, "num")
    a("mv1", "MV-A-----01", 369, 7, "num")
    a("mv2", "MV-A-----02", 376, 7, "num")
    a("mv12", "MV-A-----12", 383, 7, "num")
    a("mvc", "MV-C", 390, 9, "cents")
    a("dc27", "DC-R-P--Y------11", 399, 5, "num")
    a("dc28", "DC-A-T---------1", 404, 9, "cents")
    a("dc35", "DC-R-P--Y------55", 413, 5, "num")
    a("dc36", "DC-A-T---------5", 418, 9, "cents")
    a("dc40", "DC-N", 427, 12, "text")
    a("dc37", "DC-R-M", 439, 1, "flag")
    a("py1", "PY-R", 440, 7, "num")
    a("py2", "PY-P", 447, 9, "cents")
    a("py3", "PY-C", 456, 9, "cents")
    a("oc", "OC", 465, 2, "text")
    a("per1", "B------P", 467, 3, "text")
    a("per2", "B------P------2", 470, 3, "text")
    a("elim", "EL----A", 473, 3, "zero")
    a("ty1", "TY R-G", 476, 10, "text", "reference: treaty field 1")
    a("ph1", "PH-DE", 486, 10, "text", "reference: plan header field 1")
    a("co1", "CF K", 496, 12, "text", "configuration key")
    a("kind", "E-----T", 508, 1, "raw")
    a("ixi", "I------I", 509, 15, "text")

    def name1(last, first):
        return latin(last).ljust(20)[:20] + latin(first).ljust(12)[:12]

    def policy(key, **v):
        r = L.blank()
        d = dict(seq="1", joint="0", so="0", name=name1("SMITH", "JOHN Q"), birth=19500101, idate=20000101,
                 pdate=20000101, ch=20100601, set=0, pa=0, conv=0, status=10, trx=0, dur=5, dbor=0, age=45,
                 rage=45, aage=45, pay=10, roa=0, cage=0, face=100000, ceded=60000, ret=40000, cash=12345,
                 cashd=54321, max=0, ao=-1250, preo=123456, ovpst=0, lrm=3, e=2, aua=20000101, tarate=" ",
                 fy1=0, fx1=0, fy2=0, fx2=0, mod="M", basis="D", sex="M", b="0", origin="A", fourway=" ",
                 code1="X", code2="Y", mar="S", ata=True, used=True, pof=False, pl="PLAN10", cu="USD",
                 trey="NEWBUS", rpc="R01", cc="COMPANY", st="ON", app="PC1", rc="AB CD EF", cont1="GH",
                 cont2="IJ", tp1a="HELLOWORLD", adblt=True, adbc=1, adbpl="ADB01", adbi=True, adbra=150,
                 adbao=500000, adbf=50000, wi=False, wpl="", usr3c=7, mv1=1000, mv2=2000, mv12=12000,
                 mvc=999, dc27=1, dc28=100, dc35=5, dc36=500, dc40="DISABLED", dc37=True, py1=3, py2=250,
                 py3=-75, oc="  ", per1="D00", per2="D00", elim=0, ty1="TREATY1", ph1="PLANHDR", co1="CFKEY1",
                 kind="F", ixi="ID-1")
        d.update(v)
        d["key"] = key
        for k, val in d.items():
            L.put(r, k, val)
        return r

    header = L.blank()
    header[0] = 1
    header[1:12] = b"HEADER     "
    trailer = L.blank()
    trailer[0] = 254
    trailer[1:12] = b"TRAILER    "

    recs = [
        header,
        # JOHN Q in the first-name part; SMITH JR as last name; sequence 3
        # (base 62), insured J (1); status 81 with the issue date before
        # the policy date; rating letter B; flat extras.
        policy("AB1234567", seq="3", joint="J", so="Z", name=name1("SMITH JR", "JOHN Q"), status=81,
               idate=19991231, pdate=20000101, tarate="B", fy1=5, fx1=250, fy2=10, fx2=1500, mod="Q",
               oc="03", per1="M24", per2="A65", elim=90),
        # VAN DYKE; status 88 "PP" (28); rating C (1750); origin F;
        # four-way code B; no sequence and no insured.
        policy("AB1234568", seq="0", joint="0", name=name1("VAN DYKE", "MARY ANN"), status=88, trx=28,
               tarate="C", origin="F", fourway="B", basis="A", mod="0", code1="1", used=False,
               ret=50000, ceded=50000, face=100000, adbi=False, adbpl="", adbra=100),
        # status 82 with the issue date after the policy date; retained
        # plus ceded below the face.
        policy("AB1234569", seq="Z", joint="L", name=name1("O BRIEN", "AL"), status=82, idate=20050101,
               pdate=20000101, ret=40, ceded=50, face=100, mod="S", basis="B", sex="F", origin="S",
               fourway="C", tarate="A", tp1a="ABC", cont1="", cont2="", rc="", adbc=0),
        # status 95 (the ninety flag), transaction code 64 written as a number.
        policy("ZZ9999999", seq="9", joint="K", name=name1("LEE", "KIM"), status=95, trx=64, mod="A",
               basis=" ", origin=" ", dur=12, dbor=7, set=20200229, pa=20240315, conv=19991231, cage=33),
        trailer,
    ]
    return L, recs


# ---------------------------------------------------------------------------
# Section B: 400-byte records, 7-digit dates, combined name field in format
# 0. The records hold fields in forms the writer changes; EXPECTED holds the
# same records as every rewrite leaves them.
# ---------------------------------------------------------------------------
def normalise():
    L = Layout(400, digits8=False)
    a = L.add
    a("key", "POLICY NUMBER", 1, 10, "text")
    a("seq", "POLICY SEQ", 11, 1, "raw")
    a("joint", "JOINT", 12, 1, "raw")
    a("so", "SO", 13, 1, "raw")
    a("name", "INSURED E", 14, 62, "raw", "format 0 name")
    a("birth", "I------B", 76, 7, "date")
    a("pdate", "PO----D", 83, 7, "date")
    a("status", "ST--U", 90, 2, "raw")
    a("trx", "ST--U--U", 92, 2, "raw")
    a("age", "A--X", 94, 2, "zero")
    a("rage", "R--I---Z", 96, 2, "raw")
    a("ta4", "TA----------N------", 98, 4, "raw")
    a("it", "A--IT", 107, 1, "raw")
    a("mod", "MOD", 108, 2, "raw")
    a("basis", "E-----I", 110, 1, "raw")
    a("ata", "A-TA", 111, 1, "raw")
    a("adbra", "ADBRA", 112, 3, "raw")
    a("adbpl", "ADBPL", 115, 6, "text")
    a("fourway", "DB-OP", 121, 1, "raw")
    a("oc", "OC", 122, 2, "text")
    a("per1", "B------P", 124, 3, "raw")
    a("elim", "EL----A", 127, 4, "raw")
    a("stamp", "U--------I", 131, 7, "raw", "update stamp")
    a("face", "FA-EX", 138, 9, "raw")
    a("tp2", "U--------A--------2", 147, 6, "text")
    a("", "U--------A--------2", 153, 6, "text")
    L.span("tp2", 147, 12, "text")
    a("origin", "CE---O-T", 159, 1, "raw")
    a("ch", "CH", 160, 7, "raw")
    a("aage", "A--UA-I", 167, 2, "raw")

    def name0(last, first, middle, suffix, lead=b"######"):
        return (lead + latin(last).ljust(20) + latin(first).ljust(20) + latin(middle).ljust(10)
                + latin(suffix).ljust(6))

    # (field, value as read, value after a rewrite)
    rows = [
        [("key", "P000000001", None), ("seq", " ", "0"), ("joint", "3", "L"), ("so", " ", "0"),
         ("name", name0("BROWN", "ELIZABETHANNEMARIE", "Q", "III"),
          name0("BROWN", "ELIZABETHANNEMA", "Q", "III")),
         ("birth", 19991231, None), ("pdate", 20210704, None),
         ("status", "10", None), ("trx", "P ", "64"), ("age", 45, None), ("rage", "  ", "45"),
         ("ta4", " 125", "1250"), ("it", "A", b"\xc0"), ("mod", " 4", "Q "),
         ("basis", "X", " "), ("ata", " ", "N"), ("adbra", "   ", "100"), ("adbpl", "RIDER", None),
         ("fourway", "N", " "), ("oc", "02", None), ("per1", "024", "M24"), ("elim", "  90", "0090"),
         ("stamp", b"OLD\x81\x82\x83\x84", None), ("face", "   250000", None),
         ("tp2", "ABCDEFGHIJKL", "ABCDEFGHIJ  "), ("origin", "X", " "), ("ch", "0000000", "       "),
         ("aage", "  ", " 0")],
        [("key", "P000000002", None), ("seq", "A", None), ("joint", "J", None), ("so", "5", None),
         ("name", name0("GREEN", "TOM", "", ""), None),
         ("birth", 0, None), ("pdate", 20000101, None),
         ("status", "88", None), ("trx", "PP", "28"), ("age", 30, None), ("rage", "31", None),
         ("ta4", "125 ", "1000"), ("it", "J", b"\xa0"), ("mod", "12", "M "),
         ("basis", "D", None), ("ata", "Y", None), ("adbra", "125", None), ("adbpl", "", None),
         ("fourway", "1", "A"), ("oc", "  ", None), ("per1", "A65", None), ("elim", "0120", None),
         ("stamp", b"OLD\x81\x82\x83\x84", None), ("face", "100000000", None),
         ("tp2", "", None), ("origin", "O", None), ("ch", "       ", None), ("aage", "30", None)],
        [("key", "P000000003", None), ("seq", "1", None), ("joint", "0", None), ("so", "0", None),
         ("name", name0("", "", "", "", lead=b"      "), None),
         ("birth", 19000101, None), ("pdate", 20991231, None),
         ("status", "  ", "01"), ("trx", "  ", "00"), ("age", 0, None), ("rage", "00", "  "),
         ("ta4", "    ", "1000"), ("it", b"\xe0", None), ("mod", "??", None),
         ("basis", "A", None), ("ata", "N", None), ("adbra", " 50", "100"), ("adbpl", "", None),
         ("fourway", " ", None), ("oc", "  ", None), ("per1", "D05", None), ("elim", "    ", "0000"),
         ("stamp", b"OLD\x81\x82\x83\x84", None), ("face", "        0", None),
         ("tp2", "", None), ("origin", " ", None), ("ch", "1991231", None), ("aage", " 0", None)],
    ]
    stamp = stamp_bytes("ABC", 2015, 4, 15, 13, 7)
    before, after = [], []
    for row in rows:
        r, e = L.blank(), L.blank()
        for key, value, expected in row:
            L.put(r, key, value)
            L.put(e, key, value if expected is None else expected)
        L.put(e, "stamp", stamp)
        before.append(r)
        after.append(e)
    return L, before, after


def stamp_bytes(user, year, month, day, hour, minute):
    """The 7-byte packed update stamp."""
    return (latin(user) + bytes([0x80 | (minute + 64 * (hour & 1)), 0x80 | (16 * (day & 7) + hour // 2),
                                 0x80 | (8 * month + day // 8), 0x80 | ((year - 1990) % 128)]))


# ---------------------------------------------------------------------------
# Section C: 300-byte records with separate name fields, and lines that test
# the name matching of the layout file.
# ---------------------------------------------------------------------------
def names():
    L = Layout(300)
    a = L.add
    a("key", "POLICY NUMBER", 1, 8, "text")
    a("prefix", "I------.P", 9, 6, "text")
    a("first", "I------.F", 15, 15, "text")
    a("last", "I------.L", 30, 20, "text")
    a("pdate", "po----d", 50, 8, "date", "lower-case name, 8 wide")
    a("originr", "CE---O-R", 58, 1, "raw")
    a("origint", "CE---O-T", 59, 1, "raw")
    a("e4", "E-----", 60, 4, "num", "width 4: defines nothing")
    a("er", "E-----R", 64, 2, "raw", "width 2: defines nothing")
    a("tp3", "U--------A--------3", 66, 6, "text", "original age")
    a("", "U--------A--------3", 72, 4, "text")
    L.span("tp3", 66, 10, "text")
    a("oage", "U--------A--------4", 76, 2, "text", "Original Age ")
    for i in range(7):
        a("c%d" % i, "Z-------------------R\xfd", 78 + 2 * i, 2, "text", "continuation")
    a("mv0", "MV-A-----00", 92, 5, "num", "month 0: MV 13")
    a("mv13", "MV-A-----13", 97, 5, "num", "month 13: ignored")
    a("mvmo", "MV-MO", 102, 5, "num")
    a("usr9", "US-R-----9C", 107, 5, "num", "USR 9: no group")
    a("adbtrail", "ADBP", 112, 1, "flag", 'P<"', extra=b"")
    a("adbnotrail", "ADBI", 113, 1, "flag", "no trailer code")
    L.raw("BAD POSITION", "x12", ',3,"not a number"')
    L.raw("ZERO POSITION", "0", ',3,"zero"')
    L.raw("FAR POSITION", "2001", ',3,"beyond 2000"')
    L.raw("FA-EX", "114", ',"no width"')
    L.raw("FA-EX", "114", ',300,"width above 255"')
    L.raw("FA-EX", "114 ", ',9,"position with a trailing blank"')
    L.raw("PL", "1999", ',255,"far field: position 1999, width 255"')

    def person(key, **v):
        r = L.blank()
        d = dict(prefix="", first="", last="", pdate=20000101, originr="O", origint="A", tp3="ORIGIN",
                 oage="45")
        d.update(v)
        d["key"] = key
        for k, val in d.items():
            L.put(r, k, val)
        return r

    recs = [
        person("N0000001", prefix="DR", first="MARY ANN", last="SMITH JR"),
        person("N0000002", first="AL BO", last="O BRIEN ESQUIRE"),
        person("N0000003", first="ANN MAC KAY", last="JONES"),
    ]
    return L, recs


# ---------------------------------------------------------------------------
# Section D: 120-byte monthly-face trailers, sorted by the search key
# (policy 15, sequence 2, insured 2, year 2, "V", "Y"/"N").
# ---------------------------------------------------------------------------
def trailers():
    L = Layout(120)
    a = L.add
    a("key", "POLICY NUMBER", 1, 15, "text")
    a("seq", "POLICY SEQ", 16, 1, "raw")
    a("joint", "JOINT", 17, 1, "raw")
    a("dur", "DU", 18, 2, "num")
    a("used", "TR-----R", 20, 1, "raw", "used flag")
    for m in range(1, 13):
        a("mv%d" % m, "MV-A-----%02d" % m, 21 + 7 * (m - 1), 7, "num")

    def trailer(key, seq, joint, dur, used, base):
        r = L.blank()
        L.put(r, "key", key)
        L.put(r, "seq", seq)
        L.put(r, "joint", joint)
        L.put(r, "dur", dur)
        L.put(r, "used", used)
        for m in range(1, 13):
            L.put(r, "mv%d" % m, base + m)
        return r

    rows = [
        ("POL0001", "1", "0", 1, b"Y", 1000),
        ("POL0001", "1", "0", 2, b"Y", 2000),
        ("POL0001", "2", "0", 1, b"\xd9", 3000),
        ("POL0002", "1", "J", 1, b"Y", 4000),
        ("POL0002", "1", "J", 2, b"Y", 5000),
        ("POL0003", "1", "0", 1, b"Y", 6000),
    ]
    return L, [trailer(*r) for r in rows]


def longest():
    L = Layout(2000)
    L.add("key", "POLICY NUMBER", 1, 10, "text")
    L.add("pl", "PL", 1990, 8, "text")
    r = L.blank()
    L.put(r, "key", "LONG000001")
    L.put(r, "pl", "LASTPLAN")
    return L, [r]


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)

    a, a_recs = canonical()
    b, b_before, b_after = normalise()
    c, c_recs = names()
    d, d_recs = trailers()
    g, g_recs = longest()

    layout = b"* NOT A SECTION: NO RECORD LENGTH IN 26-29" + CRLF
    # A section for another record length comes first; the 400 section's
    # number is written with a leading blank, the 300 one with a trailing blank.
    layout += d.section()
    layout += a.section()
    layout += b.section(" 400")
    layout += c.section("300 ")
    layout += g.section()
    with open(os.path.join(out, "EXTRACT.cnf"), "wb") as f:
        f.write(layout)

    files = {
        "CANON.XTR": record_file(a, a_recs, marker=True),
        "NORMAL.XTR": record_file(b, b_before),
        "NORMAL.EXPECTED": record_file(b, b_after),
        "NAMES.XTR": record_file(c, c_recs),
        "TRAILER.XTR": record_file(d, d_recs),
        "LONG.XTR": record_file(g, g_recs),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
