#!/usr/bin/env python3
"""Writes sample records of the transaction database straight from the record
byte tables, one file per record kind and file version, for the tests that
compare them with the C++ record objects.

    txgen.py OUTDIR

makes OUTDIR/x1_v0.bin .. x1_v4.bin, x2_v0.bin .. x2_v4.bin, x3_v0.bin ..
x3_v4.bin, x4_v0.bin .. x4_v4.bin, x5_v0.bin, x5_v1.bin, x9.bin, key54.bin,
key39.bin and def54.bin. Each file holds one record of its layout length;
positions below are 1-based as in the tables, numbers little-endian. The
sample values are listed at the top of each writer. Only the Python standard
library is used.
"""
import os
import struct
import sys


class Record:
    """A record image; put() places bytes at a 1-based position."""

    def __init__(self, length):
        self.b = bytearray(length)

    def put(self, pos, data):
        for i, ch in enumerate(data):
            if pos - 1 + i < len(self.b):
                self.b[pos - 1 + i] = ch

    def byte(self, pos, v):
        self.put(pos, bytes([v & 0xFF]))

    def u16(self, pos, v):
        self.put(pos, struct.pack('<H', v & 0xFFFF))

    def i32(self, pos, v):
        self.put(pos, struct.pack('<i', v))

    def i64(self, pos, v):
        self.put(pos, struct.pack('<q', v))

    def u24(self, pos, v):
        self.put(pos, struct.pack('<I', v & 0xFFFFFF)[:3])

    def text(self, pos, s, width):
        self.put(pos, s.encode('cp1252')[:width].ljust(width, b' '))

    def packed_date(self, pos, yyyymmdd):
        y, m, d = yyyymmdd // 10000, yyyymmdd // 100 % 100, yyyymmdd % 100
        self.put(pos, struct.pack('<I', y * 512 + m * 32 + d)[:3])


# ---- six-bit packing -------------------------------------------------------------

def code6(c):
    o = ord(c)
    if '0' <= c <= '9':
        return o - 48
    if c == ' ':
        return 10
    if 'A' <= c <= 'Z':
        return o - 65 + 11
    if 'a' <= c <= 'z':
        return o - 97 + 37
    if '!' <= c <= '/':
        return o + 4
    if ':' <= c <= '@':
        return o - 6
    return 63


def pack4(s):
    s = s.ljust(4)[:4]
    c = [code6(ch) for ch in s]
    return bytes([(c[0] << 2 | c[1] >> 4) & 0xFF, ((c[1] & 15) << 4 | c[2] >> 2) & 0xFF, ((c[2] & 3) << 6 | c[3]) & 0xFF])


def pack_text10(s):
    s = s.ljust(10)[:10]
    out = bytearray(pack4(s[0:4]) + pack4(s[4:8]))
    c9, c10 = code6(s[8]), code6(s[9])
    lower = any('a' <= ch <= 'z' for ch in s)
    out.append((c9 * 4 + (c10 >> 4)) & 0xFF)
    out.append(((c10 & 15) * 16 + (8 if lower else 0)) & 0xFF)
    return bytes(out)


def pack_text12(s):
    s = s.ljust(12)[:12]
    return pack4(s[0:4]) + pack4(s[4:8]) + pack4(s[8:12])


SEX = {'U': 0, 'F': 0x10, 'M': 0x20, 'J': 0x30}
OLD_TOBACCO = {'A': 0, '0': 8, 'S': 64, '1': 72, 'N': 128, '2': 136, 'T': 192, 'C': 200}


# ---- X1 ------------------------------------------------------------------------
# report date 20150331, run date 20150415, run time 130709, program "vtRE01",
# version "D45a", CF numbers 65537, 131075, -5, number 4 7 (not version 0),
# user "ABC", flag 1 set, business type 2, CF name text "NORTHDIRZZ", CF key
# "TESTCF", office "OFFICE 12", CF text "NORTHDIR".

def x1(version):
    length = {0: 100, 4: 244}.get(version, 200)
    r = Record(length)
    r.text(1, 'A', 1)
    if version == 0:
        r.i32(2, 20150331)
        r.i32(6, 20150415)
        r.i32(10, 130709)
        r.text(14, 'vtRE01', 8)
        r.text(22, 'D45a', 4)
        r.text(26, 'ABC', 3)
        r.byte(29, 0x80 | 2)
        r.i32(30, 65537)
        r.put(34, pack_text10('NORTHDIRZZ'))
        r.put(42, pack_text12('TESTCF'))
        r.i32(51, 131075)
        r.i32(57, -5)
    else:
        r.u16(2, version)
        r.u16(4, length)
        r.i32(6, 20150331)
        r.i32(10, 20150415)
        r.i32(14, 130709)
        r.text(18, 'vtRE01', 8)
        r.text(26, 'D45a', 4)
        r.text(30, '', 4)
        r.i32(34, 65537)
        r.i32(38, 131075)
        r.i32(42, -5)
        r.i32(46, 7)
        r.text(50, 'ABC', 3)
        r.byte(53, 0x80 | 2)
        r.put(54, pack_text10('NORTHDIRZZ'))
        r.put(62, pack_text12('TESTCF'))
        r.text(71, 'OFFICE 12', 10)
        r.text(81, 'NORTHDIR', 8)
    return r.b


# ---- X2 ------------------------------------------------------------------------
# identifier 123456; key "POL0000001" (version 0) or "POLICY-NUMBER-0000000001";
# key numbers 3 and 1; name JOHN Q SMITH JR; number 1 40000, number 2 -7;
# interval 3, sex F, flag D set, tobacco S (version 0) or N; byte 1 5; status
# flag B, number 2, letter L; byte 2 9; numbers 3 and 4 0x04030201 and
# 0x08070605; value pairs (300, 7) and (500, 8); number 5 -100000; group 1, -2,
# 65000; byte 3 11; byte 4 flag C and 100; bytes 5-7 21, 22, 23; code 1 31
# (versions 0-3); version 4: byte 8 41 and codes "XY"; packed text
# "ABCDEFGHIJKL" with tenth byte 0x5A; text A "TEXT A 20 CHARACTERS", text B
# "TEXT B", text 10 "TEN CHARS.", fraction 0.5, text 50 "FIFTY".

def x2(version):
    length = {0: 102, 1: 191, 4: 244}.get(version, 192)
    r = Record(length)
    r.text(1, 'B', 1)
    r.i32(2, 123456)
    if version == 0:
        r.text(6, 'POL0000001', 10)
        r.byte(16, 1 << 5 | 3)
        r.text(17, 'SMITH', 20)
        r.text(37, 'JOHN Q', 12)
        r.u16(49, 40000)
        r.i32(51, -7)
        r.byte(55, 3 | SEX['F'] | OLD_TOBACCO['S'])
        r.byte(56, 5)
        r.byte(57, 0x10 | 2 << 2 | 0x20)
        n = struct.pack('<ii', 0x04030201, 0x08070605)
        r.put(85, n[0:2])
        r.byte(60, n[2])
        r.put(58, n[3:5])
        r.byte(63, n[5])
        r.put(61, n[6:8])
        r.u16(64, 300)
        r.byte(66, 7)
        r.u16(67, 500)
        r.byte(69, 8)
        r.i32(70, -100000)
        r.put(74, struct.pack('<iiH', 1, -2, 65000))
        r.byte(84, 0x80 | 100)
        r.byte(87, 21)
        r.byte(88, 22)
        r.byte(89, 23)
        r.byte(90, 31)
        r.put(91, pack_text12('ABCDEFGHIJKL') + bytes([0x5A]))
        r.i32(99, round(0.5 * 32767))
        return r.b
    s = 0 if version == 1 else 1  # the two-byte key suffix moves what follows by one
    r.text(6, 'POLICY-NUMBER-0000000001', 25)
    if version == 1:
        r.byte(31, 1 << 5 | 3)
    else:
        r.put(31, bytes([3, 1]))
    name = b'\x00' + b'JOHN'.ljust(15) + b'Q'.ljust(10) + b'SMITH'.ljust(20) + b'JR'.ljust(5)
    r.put(32 + s, name)
    r.u16(83 + s, 40000)
    r.i32(85 + s, -7)
    r.byte(89 + s, 5)
    r.byte(90 + s, 9)
    r.byte(91 + s, 0x10 | 2 << 2 | 0x20)
    r.byte(92 + s, 3 | SEX['F'] | 0x80)
    r.text(93 + s, 'N', 1)
    r.i32(94 + s, 0x04030201)
    r.i32(98 + s, 0x08070605)
    r.u16(102 + s, 300)
    r.byte(104 + s, 7)
    r.u16(105 + s, 500)
    r.byte(107 + s, 8)
    r.i32(108 + s, -100000)
    r.put(112 + s, struct.pack('<iiH', 1, -2, 65000))
    r.byte(122 + s, 11)
    r.byte(123 + s, 0x80 | 100)
    r.byte(124 + s, 21)
    r.byte(125 + s, 22)
    r.byte(126 + s, 23)
    r.byte(127 + s, 41 if version == 4 else 31)
    r.put(128 + s, pack_text12('ABCDEFGHIJKL') + bytes([0x5A]))
    r.text(138 + s, 'TEXT A 20 CHARACTERS', 20)
    r.text(158 + s, 'TEXT B', 20)
    r.text(178 + s, 'TEN CHARS.', 10)
    r.i32(188 + s, round(0.5 * 32767))
    if version == 4:
        r.text(193, 'XY', 2)
        r.text(195, 'FIFTY', 50)
    return r.b


# ---- X3 ------------------------------------------------------------------------
# key numbers 3 and 1; bytes 1-10 51-60 with byte 3 "W"; group 11, 12, 13;
# code byte flags 7 and 5 set, number 5 (version 0: 9), letter B (version 0:
# D); insured byte sex M, class 2, tobacco T (version 0; otherwise the
# tobacco field "S"); numbers 1-8 1001-1008 with number 7 65000; date 1
# 20150331, date 2 20150401; count 7; description "Preliminary Trm"; disability
# class "A1", periods 5 and 10 of kinds A and D, elimination 90 (version 0:
# period type 3); transaction text "CODES TEXT OF TWENTY-EIGHT!!"; text 50
# "COVERAGE TEXT".

def x3(version):
    length = {0: 100, 1: 176, 2: 176}.get(version, 174)
    r = Record(length)
    numbers = {i: 1000 + i for i in range(1, 9)}
    numbers[7] = 65000
    packed_period = b'A1' + bytes([ord('A'), 5, ord('D'), 10]) + struct.pack('<H', 90)
    if version == 0:
        r.text(1, 'C', 1)
        r.put(2, struct.pack('<iiH', 11, 12, 13))
        r.byte(12, 52)
        r.i32(13, numbers[2])
        r.i32(17, numbers[3])
        r.i32(21, numbers[4])
        r.i32(25, numbers[5])
        r.byte(29, 57)
        r.byte(30, 58)
        r.byte(31, 56)
        r.byte(32, SEX['M'] | 2 << 1 | OLD_TOBACCO['T'])
        r.byte(33, 60)
        r.u16(34, numbers[7])
        r.text(36, 'A1', 2)
        r.byte(38, 5)
        r.u16(39, 90)
        r.text(41, 'Preliminary Trm', 10)
        r.i32(51, numbers[8])
        r.i32(55, numbers[6])
        r.byte(59, 55)
        r.byte(60, 0x80 | 0x20 | 0x10 | 9)
        r.byte(61, 59)
        r.i32(62, numbers[1])
        r.byte(66, 1 << 5 | 3)
        r.byte(67, 51)
        r.byte(68, 10)
        r.packed_date(69, 20150331)
        r.byte(72, 54)
        r.text(73, 'CODES TEXT OF TWENTY-EIGHT!!', 28)
        r.packed_date(97, 20150401)
        r.byte(100, 3)
        return r.b
    code = 0x80 | 0x20 | 5 << 2 | 2
    insured = SEX['M'] | 2 << 1
    if version in (1, 2):
        r.text(1, 'C', 1)
        r.put(2, struct.pack('<iiH', 11, 12, 13))
        r.byte(12, 52)
        r.text(13, 'W', 1)
        r.i32(14, numbers[2])
        r.i32(18, numbers[3])
        r.i32(22, numbers[4])
        r.i32(26, numbers[5])
        r.byte(30, 57)
        r.byte(31, 58)
        r.byte(32, 56)
        r.byte(33, insured)
        r.text(34, 'S', 1)
        r.byte(35, 60)
        r.u16(36, numbers[7])
        r.text(43, 'Preliminary Trm', 25)
        r.i32(68, numbers[8])
        r.i32(72, numbers[6])
        r.byte(76, 55)
        r.byte(77, code)
        r.byte(78, 59)
        r.i32(79, numbers[1])
        if version == 1:
            r.byte(83, 1 << 5 | 3)
        # Version 2 drops the one-byte suffix and lays the rest out from 82.
        s = 0 if version == 1 else -2
        r.byte(84 + s, 51)
        r.packed_date(86 + s, 20150331)
        r.byte(89 + s, 54)
        r.put(90 + s, packed_period)
        r.text(98 + s, 'CODES TEXT OF TWENTY-EIGHT!!', 28)
        r.text(126 + s, 'COVERAGE TEXT', 50)
        r.byte(176 + s, 7)
        if version == 2:
            r.put(175, bytes([3, 1]))
        return r.b
    r.text(1, 'C', 1)
    r.put(2, bytes([3, 1]))
    r.byte(4, 51)
    r.put(5, struct.pack('<iiH', 11, 12, 13))
    r.byte(15, code)
    r.byte(16, insured)
    r.i32(17, numbers[1])
    r.byte(21, 52)
    r.text(22, 'W', 1)
    r.byte(23, 54)
    r.i32(24, numbers[2])
    r.i32(28, numbers[3])
    r.packed_date(32, 20150331)
    r.packed_date(35, 20150401)
    r.i32(38, numbers[4])
    r.byte(42, 55)
    r.byte(43, 7)
    r.i32(44, numbers[5])
    r.byte(48, 56)
    r.i32(49, numbers[6])
    r.byte(53, 59)
    r.byte(54, 57)
    r.u16(55, numbers[7])
    r.byte(57, 58)
    r.byte(58, 60)
    r.text(59, 'S', 1)
    r.text(60, 'Preliminary Trm', 25)
    r.i32(85, numbers[8])
    r.put(89, packed_period)
    r.text(97, 'CODES TEXT OF TWENTY-EIGHT!!', 28)
    r.text(125, 'COVERAGE TEXT', 50)
    return r.b


# ---- X4 ------------------------------------------------------------------------
# number 1 "AB"; text 10 "TREATY AB"; key "POL0000001" (version 0) or
# "POLICY-NUMBER-0000000001"; byte 1 3; numbers 2 and 3 "NB" and "RL"; flags
# E (not version 0), F, H, J, split code 2 and the sign; amounts 1-11
# 101-111; share byte flag P and code "F"; share amount -1000; status byte
# direction 1, rate class 3, a positive sign; number 12 the rate 5000; numbers
# 13-17 1301-1304 and 1700; last byte 0x42; duration 12 (version 3) or 1234
# (version 4).

def x4(version):
    length = {0: 99, 1: 121, 2: 121, 3: 122}.get(version, 123)
    r = Record(length)
    key_width = 10 if version == 0 else 25
    r.text(1, 'D', 1)
    r.text(2, 'AB', 2)
    r.text(4, 'TREATY AB', 10)
    r.text(14, 'POL0000001' if version == 0 else 'POLICY-NUMBER-0000000001', key_width)
    p = 14 + key_width
    r.byte(p, 3)
    r.text(p + 1, 'NB', 2)
    r.text(p + 3, 'RL', 2)
    flags = 0x80 | 0x20 | 2 << 3 | 4 | 1
    if version == 0:
        r.byte(p + 5, flags)
        p += 6
    else:
        r.i32(p + 5, flags | 0x100)
        p += 9
    for i in range(6):
        r.i32(p + 4 * i, 101 + i)
    p += 24
    r.byte(p, 0x80 | (ord('F') - 32))
    r.u24(p + 1, 1000)
    p += 4
    for i in range(5):
        r.i32(p + 4 * i, 107 + i)
    p += 20
    r.byte(p, (0 if version == 0 else 0x80) | 3 << 2 | 1)
    p += 1
    r.i32(p, 5000)
    for i in range(1, 5):
        r.i32(p + 4 * i, 1300 + i)
    p += 20
    r.byte(p, 0x42)
    p += 1
    if version >= 1:
        r.i32(p, 1700)
        p += 4
    if version == 3:
        r.byte(p, 12)
    if version >= 4:
        r.u16(p, 1234)
    return r.b


# ---- X5 ------------------------------------------------------------------------
# numbers field "AB1000001"; source codes 1-11 1..11, stored as 4-bit values
# with 9 -> 11, 10 -> 9, 11 -> 10; rate texts "RKEY 1" .. "RKEY 9", "RKEY ABC".

NIBBLE = {9: 11, 10: 9, 11: 10}


def x5(version):
    length = 100 if version == 0 else 96
    r = Record(length)
    r.text(1, 'E', 1)
    r.text(2, 'AB1000001', 9)
    n = [0] + [NIBBLE.get(c, c) for c in range(1, 12)]
    src = bytes([n[1] << 4 | n[2], n[3] << 4 | n[4], n[5] << 4 | n[6], n[7] << 4 | n[8], n[9] << 4 | n[10], n[11] << 4])
    r.put(11, src)
    texts = ['RKEY %d' % k for k in range(1, 10)] + ['RKEY ABC']
    start = 21 if version == 0 else 17
    for k, t in enumerate(texts):
        r.put(start + 8 * k, pack_text10(t))
    return r.b


# ---- X9 ------------------------------------------------------------------------
# numbers 1-3 10, 20, 30; number 4 5000000000; text "D45aABC"; three-byte
# numbers 1-5 1, 2, 3, 4, 16777215; numbers 5-7 -5, 6, 7; numbers 8-18 801-811.

def x9():
    r = Record(100)
    r.text(1, 'I', 1)
    r.i32(2, 10)
    r.i32(6, 20)
    r.i32(10, 30)
    r.i64(14, 5000000000)
    r.text(22, 'D45a', 4)
    r.text(26, 'ABC', 3)
    for i, v in enumerate([1, 2, 3, 4]):
        r.u24(30 + 3 * i, v)
    r.i32(42, -5)
    r.i32(46, 6)
    r.i32(50, 7)
    for i in range(10):
        r.i32(54 + 4 * i, 801 + i)
    r.u24(94, 16777215)
    r.i32(97, 811)
    return r.b


# ---- Key file ------------------------------------------------------------------------
# share code "AB", treaty "TREATY AB", insured reference (300, 7), reason "NB",
# base reference (77, 3), coverage bytes 4, 5, 6, policy key
# "POLICY-NUMBER-0000000001" (old layout "POL0000001", flag 1), X3 sequence 255,
# first X2 record 70000, reserved 0.

def key(length):
    old = length == 39
    b = bytearray(length)
    b[0:2] = b'AB'
    b[2:12] = b'TREATY AB '
    b[12:15] = struct.pack('<H', 300) + bytes([7])
    b[15:17] = b'NB'
    b[17:20] = struct.pack('<H', 77) + bytes([3])
    b[20:23] = bytes([4, 5, 6])
    if old:
        b[23:33] = b'POL0000001'
        b[33] = 1
        b[34] = 255
        b[35:39] = struct.pack('<I', 70000)
    else:
        b[23:48] = b'POLICY-NUMBER-0000000001 '
        b[48] = 255
        b[49:53] = struct.pack('<I', 70000)
    return b


def definition(length, date):
    b = bytearray(length)
    b[0:2] = b'  '
    b[2:10] = b'%08d' % date
    b[10] = length - 8
    b[12:14] = b'TX'
    b[14] = length
    b[16:20] = b'000a'
    return b


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: txgen.py OUTDIR\n')
        return 4
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {}
    for v in range(5):
        files['x1_v%d.bin' % v] = x1(v)
        files['x2_v%d.bin' % v] = x2(v)
        files['x3_v%d.bin' % v] = x3(v)
        files['x4_v%d.bin' % v] = x4(v)
    files['x5_v0.bin'] = x5(0)
    files['x5_v1.bin'] = x5(1)
    files['x9.bin'] = x9()
    files['key54.bin'] = key(54)
    files['key39.bin'] = key(39)
    files['def54.bin'] = definition(54, 20150331)
    for name, data in files.items():
        with open(os.path.join(out, name), 'wb') as f:
            f.write(bytes(data))
    return 0


if __name__ == '__main__':
    sys.exit(main())
