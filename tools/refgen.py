#!/usr/bin/env python3
"""Writes the records of the reference files (treaties, plan headers in both
stored layouts, premium expressions, rate tables, retention schedule, plan
rates) straight from their byte tables (docs/formats.md and the record
comments of files/), for comparison with what the suite's own readers and
writers make of them.

Usage:
  refgen.py OUTDIR

Writes one operations file per file kind into OUTDIR (ty.ops, ph000a.ops,
ph000b.ops, ep.ops, rf.ops, rs.ops, pr.ops). Each starts with a line

  H <file type> <key size> <record length> <version>

followed by one line per record, in the order the records are to be added:

  W <stored key hex> <record hex>

The change stamps hold the same user, time and version in their created and
changed parts and an update counter of 0, as a new record is written.
Only the Python standard library is used.
"""

import os
import struct
import sys

# ---- bytes ---------------------------------------------------------------------


def i32(v):
    return struct.pack("<i", v)


def u16(v):
    return struct.pack("<H", v)


def text(s, n):
    b = s.encode("cp1252") if isinstance(s, str) else bytes(s)
    return (b + b" " * n)[:n]


def prefixed(s, n):
    b = s.encode("cp1252")[:n]
    return bytes([len(b)]) + (b + b" " * n)[:n]


class Record:
    def __init__(self, n):
        self.b = bytearray(n)

    def put(self, offset, data):
        if offset + len(data) > len(self.b):
            raise ValueError("field at %d (%d bytes) passes the record end %d" % (offset, len(data), len(self.b)))
        self.b[offset:offset + len(data)] = data

    def byte(self, offset, v):
        self.put(offset, bytes([v & 0xFF]))

    def bytes(self):
        return bytes(self.b)


STAMP_TIME = bytes([0x07, 0xE8, 0x05, 0x11, 0x0D, 0x07, 0x09, 0x19])


def stamp():
    """Created part = changed part, counter 0 (user, time, version 13g)."""
    return b"jqp" + STAMP_TIME + b"\x00" + b"jqp" + STAMP_TIME + bytes([13, 6, 13, 6])


# ---- six-bit text ----------------------------------------------------------------


def code6(c):
    o = ord(c)
    if "0" <= c <= "9":
        return o - 48
    if c == " ":
        return 10
    if "A" <= c <= "Z":
        return o - 65 + 11
    if 33 <= o <= 47:
        return o + 4
    if 58 <= o <= 64:
        return o - 6
    if "a" <= c <= "z":
        return o - 60
    return 63


def pack10(s):
    s = (s + " " * 10)[:10]
    c = [code6(ch) for ch in s]
    lower = 1 if any("a" <= ch <= "z" for ch in s) else 0
    v1 = (c[0] << 18) | (c[1] << 12) | (c[2] << 6) | c[3]
    v2 = (c[4] << 18) | (c[5] << 12) | (c[6] << 6) | c[7]
    return bytes([(v1 >> 16) & 255, (v1 >> 8) & 255, v1 & 255,
                  (v2 >> 16) & 255, (v2 >> 8) & 255, v2 & 255,
                  (c[8] * 4 + (c[9] >> 4)) & 255, ((c[9] & 15) * 16 + 8 * lower) & 255])


# ---- treaties (TY) ----------------------------------------------------------------

TY_RECORD = 898
TY_IMAGE = 11  # stored offset of image byte 0
NO_TABLE = 237  # a table code that names no table

# The treaty's pricing terms: keyword -> (image offset, kind). Kinds: "byte"
# a number 0-255 (or a letter), "signed" a signed byte, "i32" a 32-bit
# number (rates in 1/100000, the per-policy stamp duty in cents), "ref" an
# 11-character table reference (table kind letter and key), "text" a
# text of the width given, "codes" table code letters (a blank: no table).
TY_PRICING = {
    "premium_mode": (221, "byte"), "premium_basis": (222, "byte"), "amount_basis": (223, "byte"),
    "blended_bands": (224, "byte"), "min_age": (225, "byte"), "setback": (226, "signed"),
    "table_multiple": (227, "byte"), "merge_mode": (228, "byte"), "prorate_fee": (229, "byte"),
    "charges_fee": (230, "byte"), "fee_table": (231, "ref"), "keeps_fee": (242, "byte"),
    "fee_base_only": (243, "byte"), "fee_in_charges": (338, "byte"), "charge_on_net": (245, "byte"),
    "duty_on_net": (246, "byte"), "ignore_extract": (247, "byte"), "premiums_nonforfeiture": (248, "byte"),
    "premiums_paid_up": (249, "byte"), "premium_charge": (250, "i32"), "duty_per_amount": (254, "i32"),
    "duty_per_premium": (258, "i32"), "duty_per_policy": (262, "i32"), "commission": (266, "i32"),
    "allowance_table": (270, "ref"), "alternative_allowance_table": (281, "ref"),
    "flat_extra_allowance_table": (292, "ref"), "flat_extra_years": (303, "byte"),
    "no_paid_up_allowances": (304, "byte"), "allowance_on_cession_base": (305, "byte"), "ca_rule": (306, "byte"),
    "chargeback_method": (307, "byte"), "chargeback_table": (308, "ref"), "chargeback_codes": (319, "codes5"),
    "no_chargeback": (324, "byte"), "chargeback_fee": (325, "byte"), "chargeback_after": (326, "bytes4"),
    "waiver_benefit": (330, "text2"), "waiver_period": (332, "text3"), "waiver_number": (335, "text3"),
    "allowance_codes": (532, "codes6"),
}


def put_pricing(image, name, value):
    at, kind = TY_PRICING[name]
    if kind == "byte":
        image.byte(at, ord(value) if isinstance(value, str) else value)
    elif kind == "signed":
        image.put(at, struct.pack("<b", value))
    elif kind == "i32":
        image.put(at, i32(value))
    elif kind == "ref":
        image.put(at, text(value, 11))
    elif kind.startswith("text"):
        image.put(at, text(value, int(kind[4:])))
    elif kind.startswith("codes"):
        n = int(kind[5:])
        codes = (value + " " * n)[:n]
        image.put(at, bytes(NO_TABLE if c == " " else ord(c) for c in codes))
    elif kind == "bytes4":
        image.put(at, bytes(value))


def treaty(key, name, version_word, **f):
    image = Record(860)
    image.put(174, text(key, 9))
    image.put(501, prefixed(name, 10))
    image.put(60, prefixed(f.get("currency", ""), 4))
    image.put(65, prefixed(f.get("residence", ""), 2))
    image.byte(6, f.get("cumulative", 0))
    for i, letter_allowed in enumerate(f.get("types", (1, 1, 1, 1))):
        image.byte(38 + i, letter_allowed)
    image.byte(42, f.get("second_pass", 0))
    image.put(44, i32(f.get("first_date", 19000101)))
    image.put(48, i32(f.get("last_date", 29991231)))
    image.put(53, b" Z")
    image.byte(55, f.get("low_age", 0))
    image.byte(56, f.get("high_age", 99))
    image.put(58, b" Z")
    image.put(68, text(f.get("codes", ""), 10))
    for b, (limit, share) in enumerate(f.get("capacity", []), start=1):
        image.put(86 + 8 * b, i32(limit))
        image.put(90 + 8 * b, i32(share))
    image.put(196, i32(f.get("min_cess", 0)))
    image.put(200, i32(f.get("max_auto_all", 0)))
    image.put(523, text(key[5:7], 2))
    image.put(525, text(f.get("cession_type", "O"), 1))
    image.put(674, i32(f.get("max_auto", 0)))
    for b, (lower, standard, substandard) in enumerate(f.get("bands", []), start=1):
        at = 539 + 26 * (b - 1)
        image.put(at, i32(lower))
        image.put(at + 4, text(standard, 11))
        image.put(at + 15, text(substandard, 11))
    # 544, the band source, is the first byte of band 1's standard table key.
    image.put(768, text(f.get("fixed_band", " "), 1))
    for term in TY_PRICING:
        if term in f:
            put_pricing(image, term, f[term])
    rec = Record(TY_RECORD)
    rec.put(0, text(key, 9))
    rec.put(9, u16(version_word))
    rec.put(TY_IMAGE, image.bytes())
    rec.put(871, stamp())
    return text(key, 9), rec.bytes()


def ty_records():
    premium = [(0, "", ""), (100000, "SYRT01  M2", "SYRTSUB M2"),
               (500000, "SYRT01  M3", "SYRTSUB M3"), (1000000, "SYRT01  M4", "SYRTSUB M4"),
               (5000000, "SYRT01  M5", "SYRTSUB M5")]
    retention_ref = struct.unpack("<i", struct.pack("<I", (0x83E8 << 16) | 0x0421))[0]
    return [
        # Band 1 without a table: the band search takes the plan's bounds.
        treaty("XYZ01QQ01", "XYZ QUOTA", 1, currency="USD", residence="ON",
               capacity=[(1000000, 5000000), (2000000, 2500000)], max_auto=3000000, min_cess=5000,
               bands=premium, codes="A  B"),
        treaty("ABC01XY01", "ABC EXCESS", 2, currency="CAD", cumulative=1,
               capacity=[(retention_ref, 10000000)], max_auto_all=retention_ref, bands=premium,
               fixed_band="3", types=(0, 1, 1, 0), second_pass=1, low_age=18, high_age=70),
        # Every pricing term: the rate scale's terms, the fee, the charges, the
        # allowances, the charge-back and the waiver codes.
        treaty("ABC03AL01", "PRICED", 4, bands=premium, premium_mode="P", premium_basis="F", amount_basis=1,
               blended_bands=1, min_age=18, setback=-3, table_multiple=2, merge_mode=1, prorate_fee=1,
               charges_fee=1, fee_table="MFEE01", keeps_fee=1, fee_base_only=1, fee_in_charges=1, charge_on_net=1,
               duty_on_net=1, ignore_extract=1, premiums_nonforfeiture=1, premiums_paid_up=1, premium_charge=2000,
               duty_per_amount=100, duty_per_premium=500, duty_per_policy=250, commission=1500,
               allowance_table="DAL00*", alternative_allowance_table="DAB#0*", flat_extra_allowance_table="DFE00*",
               flat_extra_years=5, no_paid_up_allowances=1, allowance_on_cession_base=1, ca_rule=1,
               chargeback_method="T", chargeback_table="DCB00*", chargeback_codes="C D  ", chargeback_fee=1,
               chargeback_after=(1, 1, 0, 1), waiver_benefit="WP", waiver_period="E09", waiver_number="M03",
               allowance_codes="STF#2U"),
        # Band 1 names a table: the band search takes the treaty's own bounds.
        treaty("ABC02ZZ01", "OWN BANDS", 3,
               bands=[(0, "DOWNRATES1", ""), (250, "DOWNRATES2", ""), (500, "DOWNRATES3", ""), (0, "", ""),
                      (0, "", "")]),
    ]


# ---- plan headers (PH) --------------------------------------------------------------

# field: (first layout offset, current layout offset, stored width)
PH_FIELDS = {
    0: (0, 0, 10), 4: (10, 10, 40), 1: (50, 50, 4), 2: (54, 54, 4), 3: (58, 58, 2),
    5: (60, 60, 1), 6: (61, 61, 1), 7: (62, 62, 1),
    8: (63, 63, 1), 9: (64, 64, 1), 10: (65, 65, 1), 11: (66, 66, 1), 12: (67, 67, 1),
    13: (68, 68, 1), 14: (69, 69, 1), 15: (70, 70, 1), 16: (71, 71, 1), 17: (72, 72, 1), 18: (73, 73, 1),
    19: (74, 74, 1), 20: (75, 75, 1), 21: (76, 76, 4), 22: (80, 80, 16), 23: (96, 96, 4),
    24: (100, 100, 1), 25: (101, 101, 3), 26: (104, 104, 4), 27: (108, 108, 4), 29: (112, 112, 1),
    62: (113, 113, 1), 28: (114, 114, 20), 30: (134, 134, 2), 31: (136, 136, 4), 32: (140, 140, 6),
    33: (146, 146, 4), 34: (150, 150, 1), 35: (151, 151, 1), 36: (152, 152, 1), 37: (153, 153, 1),
    39: (154, 154, 1), 40: (156, 156, 10), 41: (166, 166, 10), 42: (176, 176, 10), 43: (186, 186, 1),
    44: (187, 187, 1), 45: (188, 188, 1), 46: (189, 189, 1), 47: (190, 190, 1), 48: (191, 191, 300),
    59: (None, 601, 4), 60: (None, 605, 3), 61: (None, 608, 2), 63: (None, 610, 1), 64: (None, 611, 1),
    65: (None, 612, 20), 66: (None, 632, 10), 67: (None, 642, 10), 68: (None, 652, 9), 69: (None, 661, 1),
    70: (None, 662, 1), 73: (601, 673, 27),
}
for _f in range(49, 56):
    PH_FIELDS[_f] = (491 + 11 * (_f - 49), 491 + 11 * (_f - 49), 11)
for _f in range(56, 59):
    PH_FIELDS[_f] = (568 + 11 * (_f - 56), 568 + 11 * (_f - 56), 11)
PH_LENGTH = {"000a": 628, "000b": 700}


def plan(version, values):
    """values: field -> bytes (its stored width); byte 155 under key 155."""
    current = version >= "000b"
    rec = Record(PH_LENGTH[version])
    for field, data in values.items():
        if field == 155:
            rec.put(155, data)
            continue
        first, cur, width = PH_FIELDS[field]
        offset = cur if current else first
        if offset is None:
            continue
        if len(data) != width:
            raise ValueError("field %d: %d bytes for width %d" % (field, len(data), width))
        rec.put(offset, data)
    first, cur, width = PH_FIELDS[73]
    rec.put(cur if current else first, stamp())
    return text(values[0], 10), rec.bytes()


def blank_groups(values):
    for f in range(49, 59):
        values.setdefault(f, text("", 11))
    values.setdefault(30, b"  ")
    return values


def ph_full(key, version):
    v = {
        0: text(key, 10), 4: text("Whole life " + key, 40),
        1: i32(-5), 2: i32(123456), 3: u16(0x1234),
        5: bytes([2]), 6: b"N", 7: bytes([0b11101011]),
        8: bytes([17]), 9: bytes([18]), 10: bytes([19]), 11: bytes([20]), 12: b"L",
        13: bytes([21]), 14: bytes([22]), 15: bytes([23]), 16: bytes([24]), 17: bytes([1]), 18: bytes([26]),
        19: bytes([10]), 20: bytes([27]), 21: i32(700000), 22: i32(150000) + i32(-250000) + i32(1) + i32(0),
        23: b"RAW4", 24: bytes([28]), 25: b"3BY", 26: i32(-1), 27: bytes([0x80 | 5, 6, 0x80 | 7, 0]),
        29: b"Y", 62: bytes([0xE1]), 28: i32(0) + i32(100000) + i32(250000) + i32(500000) + i32(1000000),
        30: b"XY", 31: b"RAW4", 32: b"SIXBYT", 33: i32(65), 34: b"A", 35: b"B", 36: b"C", 37: b"D", 39: b"E",
        155: bytes([0x80 | 9]), 40: text("TEXT40", 10), 41: text("TEXT41", 10), 42: text("TEXT42", 10),
        43: bytes([0b10000101]), 44: bytes([30]), 45: b"F", 46: b"G", 47: b"H",
        48: (text("ENTRY ONE", 75) + text("ENTRY TWO", 75) + text("", 75) + text("ENTRY FOUR", 75)),
        49: text("SWL100   M1", 11), 50: text("SWL100   M2", 11), 51: text("CRIDER   M ", 11),
        52: text("", 11), 53: text("ADB01", 11), 54: text("CIR01", 11), 55: text("WP01", 11),
        56: text("UNITAMT   I", 11), 57: text("OVERRIDE", 11), 58: text("ALLOW", 11),
        59: i32(12345), 60: b"ABC", 61: u16(40000), 63: bytes([99]), 64: bytes([31]),
        65: text("TWENTY CHARACTERS OK", 20), 66: text("ALTPLAN", 10), 67: text("TEXT67", 10),
        68: b"Q" + pack10("Rate Note"), 69: bytes([32]), 70: bytes([0b01011011]),
    }
    return plan(version, blank_groups(v))


def ph_records(version):
    if version == "000a":
        return [
            ph_full("OLD100", "000a"),
            plan("000a", blank_groups({0: text("OLD200", 10), 4: text("Old plan to age 65", 40),
                                       19: bytes([0x80 | 65]), 6: b"O", 12: b"?"})),
        ]
    table_mode = text("C1.5;2.5;10", 11) + bytes(5) + i32(-2147483648)
    return [
        ph_full("WL100", "000b"),
        plan("000b", blank_groups({0: text("TBL100", 10), 4: text("Banded by a rate table", 40),
                                   28: table_mode, 19: bytes([20])})),
        plan("000b", blank_groups({0: text("UL200", 10), 4: text("Universal life", 40),
                                   19: bytes([0x80 | 95]), 49: text("SUL200    \xE1", 11)})),
    ]


# ---- premium expressions (EP) -----------------------------------------------------


def expression(key, description, operators, tables, decimals):
    rec = Record(120)
    rec.put(0, text(key, 10))
    rec.put(10, text(description, 40))
    rec.put(50, text(operators, 3))
    for i, t in enumerate(tables):
        rec.put(53 + 10 * i, text(t, 10))
    rec.byte(83, decimals)
    rec.put(93, stamp())
    return text(key, 10), rec.bytes()


def ep_records():
    return [
        expression("EXPR1", "Base rate times factor plus fee", "**+", ("BASE01", "FACTOR01", "FEE01"), 4),
        expression("EXPR2", "One table", "*  ", ("ONLY01", "", ""), 2),
    ]


# ---- rate tables (RF) ----------------------------------------------------------------

RF_RECORD = 652


def rate_table(key, values, decimals=2, author=2, distance=34, period=0, first=0, last=0, rows=(),
               age_count=None):
    rec = Record(RF_RECORD)
    rec.put(0, text(key, 24))
    rec.put(24, u16(distance))
    rec.byte(26, len(values) if age_count is None else age_count)
    rec.byte(28, period)
    rec.byte(30, first)
    rec.byte(31, author)
    rec.byte(32, last)
    rec.byte(33, decimals)
    for age, v in enumerate(values):
        rec.put(141 + 4 * age, i32(v))
    at = distance
    for row in rows:
        for v in row:
            rec.put(at, i32(v))
            at += 4
    rec.put(RF_RECORD - 27, stamp())
    return text(key, 10), rec.bytes()


def rf_records():
    return [
        rate_table("TWODECM", [100, 250, 375, 400, 525]),
        rate_table("ZERODEC", [150000, 2, 99999], decimals=0),
        rate_table("SELECTM", [100 * (i + 1) for i in range(10)], period=3, first=1, last=4,
                   rows=[[0, 1000 * r + 1, 1000 * r + 2, 1000 * r + 3] for r in range(1, 5)]),
        rate_table("FULL  M", [1000 + 100 * i for i in range(121)]),
        rate_table("ABC0VTAB", [9900] * 10, period=3, first=0, last=1,
                   rows=[[0, 100, 200, 300], [0, 110, 210, 310]]),
        rate_table("ABC1VTAB", [9900] * 10, period=2, first=0, last=1, rows=[[0, 400, 500], [0, 410, 510]]),
        rate_table("BANDS M", [50000, 100000, 250050]),
    ]


# ---- retention schedule (RS) ---------------------------------------------------------


def retention(key, amount, description="", first=19000101, last=29991231, ages=(0, 99), classes=" Z",
              benefit="  ", kinds=0x80 | 0x22, periods=(0, 255), amounts=(0, 65535), pattern="", plan_filter="",
              byte84=0, values=(0, 0, 0, 0, 0), code="  ", flag=1, value45=0):
    rec = Record(150)
    rec.put(0, text(key, 10))
    rec.put(10, text(description, 30))
    rec.byte(40, flag)
    rec.put(41, i32(amount))
    rec.put(45, i32(value45))
    rec.put(49, i32(first))
    rec.put(53, i32(last))
    rec.byte(57, ages[0])
    rec.byte(58, ages[1])
    rec.put(59, text(classes, 2))
    rec.put(61, text(benefit, 2))
    rec.byte(63, kinds)
    rec.byte(64, periods[0])
    rec.byte(65, periods[1])
    rec.put(66, u16(amounts[0]))
    rec.put(68, u16(amounts[1]))
    rec.put(70, text(pattern, 10))
    rec.put(80, text(plan_filter, 4))
    rec.byte(84, byte84)
    for i, v in enumerate(values):
        rec.put(85 + 2 * i, u16(v))
    rec.put(95, text(code, 2))
    rec.put(123, stamp())
    return text(key, 10), rec.bytes()


def rs_records():
    return [
        retention("AB01", 100000, "Standard to age 98", ages=(0, 98), classes="AZ", code="S1",
                  values=(100, 250, 0, 65535, 1)),
        retention("AB02", 250000, "Ages 99 and over", ages=(99, 99), classes="AZ"),
        retention("AB03", 500000, "Pattern Y", pattern="Y", classes="AZ", value45=-7),
        retention("???9", 50000, "Every schedule ending 9", classes="  "),
        retention("AB04", 75000, "Disability", benefit="DI", kinds=0x80 | (4 << 4) | 2, periods=(30, 90),
                  amounts=(1000, 5000), plan_filter=" WL ", classes="AZ", byte84=4, code="XY"),
    ]


# ---- plan rates (PR) ------------------------------------------------------------------


def plan_rates(key, description, effective, end, anniversary, seed):
    rec = Record(500)
    rec.put(0, text(key, 18))
    rec.put(18, text(description, 40))
    rec.byte(58, 0 if anniversary else 1)
    rec.byte(59, 0x02 if seed % 2 else 0)
    rec.byte(60, 0b00111010 if seed % 2 else 0b01000001)
    rec.byte(61, 0x80 if seed % 2 else 0)
    rec.byte(62, 0x06 if seed % 2 else 0x02)
    rec.byte(63, (seed % 4) << 6)
    rec.put(64, i32(effective))
    rec.put(68, i32(end))
    rec.byte(72, 0x80 | seed)
    rec.byte(73, seed + 1)
    for i in range(4):
        rec.put(74 + 4 * i, i32(100000 * (seed + i) + 50000))
    rec.put(90, i32(-123456 * (seed + 1)))
    rec.byte(94, seed + 2)
    rec.byte(95, seed + 3)
    rec.byte(96, seed + 4)
    rec.byte(97, 0xEE)  # not decoded
    for i in range(4):
        rec.put(98 + 4 * i, i32((0x80 if i % 2 else 0) | (seed + 10 * i)))
    for i in range(5):
        rec.put(114 + 4 * i, i32(1000 * seed + i))
    for i in range(7):
        rec.put(134 + 11 * i, text("GRP%d-%d" % (seed, i), 11))
    rec.byte(244, seed + 5)
    rec.put(245, pack10("Plan %d" % seed))
    rec.byte(253, seed + 6)
    for b in range(5):
        rec.put(254 + 26 * b, i32(100000 * b) + text("RPR%d%d" % (seed, b), 11) + text("", 11))
    rec.put(473, stamp())
    return text(key, 18), rec.bytes()


def pr_records():
    return [
        plan_rates("WL100     2012", "Whole life from 2012", 20120101, 0, False, 1),
        plan_rates("AAA", "Sorts before the plan", 20000101, 0, False, 2),
        plan_rates("WL100     2010", "Whole life from 2010", 20100101, 0, False, 3),
        plan_rates("??????????ALL", "Every plan", 19000101, 0, False, 4),
        plan_rates("UL200     A", "On the anniversary", 20120301, 20201231, True, 5),
    ]


# ---- output ------------------------------------------------------------------------

KINDS = [
    ("ty", ("TY", 9, TY_RECORD, "000a"), ty_records),
    ("ph000a", ("PH", 10, 628, "000a"), lambda: ph_records("000a")),
    ("ph000b", ("PH", 10, 700, "000b"), lambda: ph_records("000b")),
    ("ep", ("EP", 10, 120, "000a"), ep_records),
    ("rf", ("RF", 10, RF_RECORD, "000a"), rf_records),
    ("rs", ("RS", 10, 150, "000r"), rs_records),
    ("pr", ("PR", 18, 500, "000a"), pr_records),
]


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 4
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (ftype, key_size, length, version), make in KINDS:
        lines = ["H %s %d %d %s" % (ftype, key_size, length, version)]
        for key, record in make():
            if len(record) != length:
                raise ValueError("%s: record of %d bytes" % (name, len(record)))
            lines.append("W %s %s" % (key.hex(), record.hex()))
        with open(os.path.join(out, name + ".ops"), "w") as f:
            f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
