#!/usr/bin/env python3
"""Writes sample in-force records (PO, RI, RE, DC) straight from the byte
tables of the stored layouts, independently of the C++ writers.

usage: inforcegen.py OUTDIR

Files written (one record each, no header):
  po.bin     current PO layout (392 bytes)
  poold.bin  old PO layout (120 bytes)
  ri.bin     current RI layout (258 bytes)
  riold.bin  old RI layout (94 bytes)
  re.bin     current RE layout (212 bytes)
  dc.bin     claim record (700 bytes)

The field values are the ones inforcegen_test.cpp (beside this script) gives the
C++ encoders; both must produce the same bytes.
"""
import os
import struct
import sys


def packed(date):
    y, m, d = date // 10000, (date // 100) % 100, date % 100
    v = y * 512 + m * 32 + d
    return bytes([v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF])


def text(s, n, fill=b" "):
    b = s.encode("latin-1")[:n]
    return b + fill * (n - len(b))


class Rec:
    def __init__(self, n):
        self.b = bytearray(n)

    def put(self, at, data):
        self.b[at:at + len(data)] = data

    def u8(self, at, v):
        self.b[at] = v & 0xFF

    def s16(self, at, v):
        self.put(at, struct.pack("<h", v))

    def u16(self, at, v):
        self.put(at, struct.pack("<H", v))

    def s32(self, at, v):
        self.put(at, struct.pack("<i", v))

    def u32(self, at, v):
        self.put(at, struct.pack("<I", v))


def po_current():
    r = Rec(392)
    r.put(0, text("POL0000001", 25))
    r.s32(25, 123456)
    r.s32(29, -7)
    r.s16(33, 300)
    r.s16(35, -2)
    r.s16(37, 77)
    r.u8(39, 10)
    r.u8(40, 3)
    r.u8(41, 1)
    r.u8(42, 2)
    r.u8(43, 3)
    r.u8(44, 0x44)
    r.u8(45, -3)
    r.put(46, b"S")
    r.u8(47, 128 + 16 * 1 + 4)  # kinds: period 1 M (4), period 2 A (1)
    r.u8(50, 0x80 | 17)  # V = 17
    r.u8(51, 1 | (4 << 5))  # sex F, class P
    r.u8(52, 9)
    r.u8(53, 1 | 4 | 32 | (2 << 6))  # flags 1, 3, 4; value 2
    r.u8(54, 1)
    r.s16(55, 555)
    r.u8(57, 57)
    r.put(58, b" ")
    r.put(59, text("JOHN", 15))
    r.put(74, text("Q", 10))
    r.put(84, text("SMITH", 20))
    r.put(104, text("JR", 5))
    r.s16(109, 109)
    r.put(111, packed(20030105))
    r.put(114, packed(19991231))
    r.put(117, packed(20100228))
    r.put(120, packed(20200101))
    r.put(123, packed(18000000))
    r.put(126, b"4BM\x18A\x41" + struct.pack("<H", 90))
    r.u8(134, 1)
    r.u8(135, 2)
    r.s16(136, -136)
    for at, n in ((138, 25), (163, 10), (173, 25), (198, 10), (208, 20), (228, 20), (248, 5), (253, 10)):
        r.put(at, text("T%d" % at, n))
    r.put(263, text("LONG TEXT", 50, b"\0"))
    r.put(313, text("TEXT313", 50, b"\0"))
    return r.b


def po_old():
    r = Rec(120)
    r.put(0, text("POL0000002", 10))
    r.s32(10, 654321)
    r.s32(14, 8)
    r.s16(18, 18)
    r.s16(20, -20)
    r.s16(22, 22)
    r.u8(24, 20)
    r.u8(25, 25)
    r.u8(26, 26)
    r.u8(27, 27)
    r.u8(28, 0x30)
    r.u8(29, 5)
    r.u8(32, 0x80 | 9)  # V = 9
    r.u8(34, 128 + 16 * 2 + 2)  # kinds D and D
    r.u8(35, 2 | (6 << 2) | (2 << 5))  # sex U, code T, class Q
    r.u8(36, 0x11 | 0x80)
    r.u8(37, 1 | 2)
    r.put(38, b"2C" + bytes([5, 10]) + struct.pack("<H", 30))
    r.s16(44, -5)
    r.u8(46, 7)
    r.put(47, text("SMITH", 20))
    r.put(67, text("JANE", 12))
    r.s16(79, 1)
    r.put(81, packed(20030105))
    r.put(84, packed(20040105))
    r.put(87, packed(20050105))
    r.put(90, packed(20060105))
    return r.b


def ri_current():
    r = Rec(258)
    r.put(0, text("POL0000001", 25) + bytes([3]))  # rider 2
    r.s32(26, 26)
    r.s32(30, -30)
    r.s16(34, 34)
    r.u8(36, 36)
    r.u8(37, 37)
    r.u8(38, 38)
    r.u8(39, 10)
    r.u8(40, 0)
    r.u8(41, 41)
    r.u8(42, 42)
    r.u8(43, 43)  # B
    r.u8(44, 44)  # A
    r.u8(45, 1 | 4 | (2 << 4) | (1 << 6))  # value 1, flag 1, letter X, flag 3
    r.s32(46, 46)
    r.put(50, packed(20030105))
    r.s32(53, 53)
    r.s32(57, 250000)
    r.s32(61, -123456)
    r.s16(65, -250)
    r.u16(67, 40000)
    r.s32(69, 99999)
    r.s16(73, -73)
    r.u8(75, 75)
    r.u16(76, 12345)
    r.u8(78, 78)
    r.u16(79, 2550)
    r.u8(81, 81)
    r.u8(82, (3 << 6) | (2 << 4) | (1 << 2) | 0)  # codes 1, 3, 9, 5
    r.u8(83, (1 << 6) | (2 << 4) | (3 << 2) | 0)  # codes 2, 4, 6, 7
    r.put(84, text("COVERAGE TEXT", 50))
    r.put(134, text("TEXT134", 45))
    r.put(179, text("TEXT179", 50))
    return r.b


def ri_old():
    r = Rec(94)
    r.put(0, text("POL0000002", 10) + b"3")  # rider 3
    r.s32(11, 26)
    r.s32(15, -30)
    r.s16(19, 34)
    r.u8(21, 36)
    r.u8(22, 37)
    r.u8(23, 38)
    r.u8(24, 81)
    r.u8(25, 20)
    r.u8(26, 41)
    r.u8(27, 42)
    r.u8(28, 75)
    r.u8(29, 43)
    r.u8(30, 2 | (3 << 2) | (2 << 6))  # value 2, flag 1 = 3 (flag 2 set), flag 3 = 2
    r.s32(31, 46)
    r.u8(35, (1 << 6) | (2 << 4) | (3 << 2) | 0)  # codes 2, 4, 6, 7
    r.put(36, packed(20030105))
    r.s32(39, 53)
    r.s32(43, 250000)
    r.s32(47, -123456)
    r.s16(51, -250)
    r.u16(53, 40000)
    r.s32(55, 99999)
    r.u16(59, 12345)
    r.u16(61, 2550)
    r.s16(63, -73)
    r.u8(65, (3 << 6) | (2 << 4) | (1 << 2) | 0)  # codes 1, 3, 9, 5
    r.u8(66, 78)
    return r.b


def re_current():
    r = Rec(212)
    r.put(0, text("POL0000001", 26) + bytes([4]))  # cession 3
    r.put(27, b"AB")
    r.u8(29, 2 | (1 << 3))  # F, A
    r.u8(30, 10)
    r.u8(31, 1)
    r.s32(32, 32)
    r.s32(36, -36)
    r.u8(40, 40)
    r.u16(41, 250)  # flag set, value 250
    r.put(43, packed(20030105))
    r.s32(47, 20030131)
    r.u32(51, 0x80000000 | 2500000)  # ratio 0.25
    r.s32(55, 55)
    r.u8(59, 2 | 4 | 16 | 64)
    r.u8(60, 0x80 | 5)  # flag clear, value 5
    r.u16(61, 2550)
    r.put(63, text("RE TEXT", 25))
    r.put(88, packed(20101231))
    return r.b


def dc():
    r = Rec(700)
    r.put(0, text("CLM0000001", 25) + bytes([3, 7, 1]))  # C1 2, C2 7, C3 0
    r.put(28, text("CLAIMANT", 20))
    r.put(48, text("CAUSE", 15))
    r.put(63, text("ABC", 3))
    r.put(66, b"XY")
    r.put(68, b"Z1")
    r.put(70, b"  ")
    r.s16(72, -72)
    r.u8(74, 74)
    r.put(75, text("T75", 4))
    r.u8(79, 79)
    r.u8(80, 200)
    r.s32(81, 81)
    r.s32(85, -85)
    r.s32(89, 89)
    r.s16(93, 93)
    r.s16(95, -95)
    r.s16(97, 97)
    r.put(99, text("DESCRIPTION", 30))
    for i, s in enumerate(("FIRST COMMENT", "SECOND COMMENT", "")):
        r.put(129 + 100 * i, text(s, 100))
    for i in range(4):
        r.s32(429 + 4 * i, 429 + 4 * i)
    r.s32(445, 20150415)
    r.s32(449, 449)
    r.s32(453, -453)
    for i, v in enumerate((-1234, 500000, 0)):
        r.s32(457 + 4 * i, v)
    r.s32(469, -7)
    r.s32(473, 12)
    for i in range(5):
        r.s32(477 + 8 * i, 1000 + i)
        r.s32(481 + 8 * i, -100 * (i + 1))
    for i in range(6):
        r.s32(517 + 4 * i, 517 + i)
    for i in range(8):
        r.s32(541 + 4 * i, 10000 * (i + 1))
    r.u32(573, 0x9 | (1 << 20) | (3 << 30))  # flags 1 and 4; values 1, 0, 0, 0, 0, 3
    for i in range(6):
        r.put(577 + 10 * i, text("NAME%d" % (i + 1), 10))
    return r.b


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in (("po", po_current()), ("poold", po_old()), ("ri", ri_current()), ("riold", ri_old()),
                       ("re", re_current()), ("dc", dc())):
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
