#!/usr/bin/env python3
"""Writes binary SOA transaction files (T1, T2, T3, T9) of format versions 0, 1
and 2 for the tests, straight from the record byte tables.

    soagen.py OUTDIR

makes OUTDIR/n7TXv0.VTX (record length 150), n7TXv1.VTX (272) and
n7TXv2.VTX (275). Positions below are 1-based, as in the tables; numbers are
little-endian. Only the Python standard library is used.
"""
import math
import os
import struct
import sys


class Record:
    """A record image of a fixed length; put() places bytes at a 1-based position."""

    def __init__(self, length):
        self.b = bytearray(length)

    def put(self, pos, data):
        # Bytes past the record's end are not part of the file.
        for i, ch in enumerate(data):
            if pos - 1 + i < len(self.b):
                self.b[pos - 1 + i] = ch

    def byte(self, pos, v):
        self.put(pos, bytes([v & 0xFF]))

    def u16(self, pos, v):
        self.put(pos, struct.pack('<H', v))

    def i16(self, pos, v):
        self.put(pos, struct.pack('<h', v))

    def i32(self, pos, v):
        self.put(pos, struct.pack('<i', v))

    def u32(self, pos, v):
        self.put(pos, struct.pack('<I', v))

    def text(self, pos, s, width):
        raw = s.encode('cp1252') if isinstance(s, str) else s
        self.put(pos, raw[:width].ljust(width, b' '))

    def real48(self, pos, x):
        self.put(pos, real48(x))


def real48(x):
    """The 6-byte real: byte 1 exponent + 129 (0 means 0), bytes 2-6 the mantissa
    below the implied leading 1, least significant byte first, sign in bit 7
    of byte 6."""
    if x == 0:
        return bytes(6)
    sign = 1 if x < 0 else 0
    m = abs(x)
    e = math.floor(math.log2(m))
    # guard against log2 rounding at exact powers
    while m / 2.0 ** e >= 2.0:
        e += 1
    while m / 2.0 ** e < 1.0:
        e -= 1
    frac = m / 2.0 ** e - 1.0
    mant = round(frac * 2 ** 39)
    if mant == 2 ** 39:
        mant = 0
        e += 1
    mant |= sign << 39
    return bytes([e + 129]) + mant.to_bytes(5, 'little')


def code6(c):
    if '0' <= c <= '9':
        return ord(c) - 48
    if c == ' ':
        return 10
    if 'A' <= c <= 'Z':
        return ord(c) - 65 + 11
    return 63


def packed_cf_key(key):
    """Three groups of four six-bit characters in three bytes each."""
    key = key.ljust(12)[:12]
    out = b''
    for g in range(3):
        c1, c2, c3, c4 = (code6(ch) for ch in key[g * 4:g * 4 + 4])
        out += bytes([(c1 * 4 + (c2 >> 4)) & 0xFF,
                      ((c2 & 15) * 16 + (c3 >> 2)) & 0xFF,
                      ((c3 & 3) * 64 + c4) & 0xFF])
    return out


def packed_date3(date):
    y, m, d = date // 10000, date // 100 % 100, date % 100
    return struct.pack('<I', y * 512 + m * 32 + d)[:3]


# ---- version 0 (all records 150 bytes) -------------------------------------

def t1_v0():
    r = Record(150)
    r.byte(1, 1)
    r.i32(2, 20150415)            # run date (marks version 0)
    r.text(6, '123456789', 9)     # reins FEIN
    r.text(15, '987654321', 9)    # company FEIN
    r.text(24, 'TREATY0001', 10)
    r.i32(34, 20150301)
    r.i32(38, 20150331)
    r.text(42, 'USD', 3)
    r.byte(45, ord('0'))
    r.text(46, 'AB', 2)
    r.text(48, 'RE', 2)
    r.text(101, b'V0 HEADER\rLINE\x00END', 50)
    return r


def t2_v0(policy13, key_digit, count_letter, seq, joint, last26, first, middle, suffix, uw):
    r = Record(150)
    r.byte(1, 2)
    r.text(2, policy13, 13)
    r.put(15, key_digit.encode())      # base-62 digit
    r.put(16, count_letter.encode())   # count letter
    r.byte(17, seq)
    r.text(18, joint, 1)
    r.text(19, last26, 26)
    r.text(45, first, 15)
    r.text(60, middle, 10)
    r.text(70, suffix, 5)
    r.i32(75, 19600229)
    r.text(79, 'M', 1)
    r.text(80, 'NY', 2)
    r.text(82, 'NJ', 2)
    r.text(84, 'N', 1)
    r.text(85, '123456789', 9)
    r.put(94, b'  CC-01\x01  ')          # ceding company control, 10
    r.text(109, 'N', 1)
    r.text(110, 'L', 1)
    r.byte(111, uw)
    r.text(112, 'S', 1)
    r.text(113, 'M', 1)
    r.text(114, 'FU', 2)
    r.text(116, 'A', 1)
    r.text(117, 'FILLER OF THE INSURED RECORD THAT RUNS PAST THE END', 50)
    return r


def t3_v0(policy10, fee_high, fee_low, plan, orig_date):
    r = Record(150)
    r.byte(1, 3)
    r.text(2, policy10, 10)
    r.put(12, packed_date3(20150101))  # beginning reinsurance paid-to date
    r.byte(15, 0)                      # no kind byte: kinds from bit 7 of the periods
    r.byte(16, fee_high)
    r.byte(17, 1)                      # insured sequence
    r.text(18, plan, 10)
    r.i32(28, 1234)                    # premium tax reimbursement
    r.byte(32, 0x80 | 65)              # disability benefit period: to age 65
    r.byte(33, 2)                      # coverage sequence
    r.byte(34, 1)                      # risk type
    r.i32(35, 20150410)
    r.text(39, 'NB', 2)
    r.u32(41, 0x80000000 | 20150231)   # effective date: marker bit, day past month end
    r.text(45, 'Y', 1)
    r.text(46, 'A', 1)
    r.u16(47, 1500)                    # table rating
    r.u16(49, 250)                     # flat extra 1
    r.byte(51, 5)                      # its years
    r.u16(52, 0)
    r.byte(54, 0)
    r.text(55, 'N', 1)
    r.byte(56, 45)
    r.i32(57, 20100115)
    r.byte(61, 50)
    r.byte(62, 6)
    r.i32(63, 500000)
    r.i32(67, -250000)                 # a reversal
    r.i32(71, 240000)
    r.text(75, 'R', 1)
    r.text(76, 'Y', 1)
    r.text(77, 'A', 1)
    r.i32(78, 123456)
    for i, v in enumerate([10000, 2000, 300, -1000, -200, -30]):
        r.i32(82 + 4 * i, v)
    r.u16(106, fee_low)
    r.i16(108, -75)                    # administrative fee
    r.i32(110, 0)
    r.i32(114, 4500)
    r.i32(118, -99)
    r.i32(122, 7)
    r.i32(126, 20150431)               # paid-to date, day past month end
    r.i32(130, orig_date)
    r.text(134, 'OLD1234567', 10)
    r.text(144, '3A', 2)
    r.byte(146, 24)                    # elimination period (months)
    r.u16(147, 90)                     # disability number
    r.byte(149, 65)
    r.byte(150, 1)
    return r


def t9_v0(count):
    r = Record(150)
    r.byte(1, 9)
    r.i32(102, count)
    r.real48(106, 1234.56)
    r.real48(112, -10.5)
    r.real48(118, 0.0)
    r.real48(124, 25000000.0)
    r.real48(130, 25001224.06)
    return r


def file_v0():
    recs = [t1_v0(),
            t2_v0('AB12345678', 'A', 'K', 1, 'N', 'SMITHSONIAN-WORTHINGTONXYZ', 'JOHN', 'Q', 'JR', ord('P')),
            t3_v0('AB12345678', 0x80, 5, 'PLANV0', 18000000),
            t3_v0('AB12345678', 0x81, 5, 'PLANV0B', 19991231),
            t2_v0('CD98765432', '0', 'J', 2, 'Y', 'DOE', 'JANE', '', '', ord(' ')),
            t9_v0(5)]
    return b''.join(bytes(r.b) for r in recs)


# ---- versions 1 and 2 ------------------------------------------------------

def t1_v1(version, length):
    r = Record(length)
    r.byte(1, 1)
    r.u16(2, version)
    r.u16(4, length)
    r.i32(6, 20150415)
    r.i32(10, 134501)             # run time
    r.text(14, '12-345678', 9)
    r.text(23, '98-765432', 9)
    r.text(32, 'TREATY0002', 10)
    r.i32(42, 20150301)
    r.i32(46, 20150331)
    r.text(50, 'CAD', 3)
    r.byte(53, ord('2'))
    r.text(54, 'AB', 2)
    r.text(56, 'RE', 2)
    r.text(58, 'D13g', 4)
    r.text(62, 'D13h', 4)
    r.text(66, 'MOS', 3)
    r.text(69, 'EKRE01  ', 8)
    r.text(77, 'HOME OFF', 10)
    r.text(87, 'CENTRAL', 8)
    r.put(95, packed_cf_key('TESTCF'))
    r.byte(104, 0xFE)             # business type in bits 0-1: 2 (retro)
    r.text(105, 'STATEMENT APRIL 2015', 50)
    for i, v in enumerate([1, -2, 300000, 0]):
        r.i32(155 + 4 * i, v)
    return r


def t2_v1(length, version, policy, key5, key3, seq, joint, first, middle, last, suffix, uw, flags):
    r = Record(length)
    r.byte(1, 2)
    r.text(2, policy, 15)
    r.byte(17, key5)
    r.byte(18, key3)
    r.byte(19, seq)
    r.text(20, joint, 1)
    r.byte(21, 0)
    r.text(22, first, 15)
    r.text(37, middle, 10)
    r.text(47, last, 20)
    r.text(67, suffix, 5)
    r.i32(72, 19700704)
    r.text(76, 'F', 1)
    r.text(77, 'ON', 2)
    r.text(79, 'QC', 2)
    r.text(81, 'Y', 1)
    r.text(82, '000000000', 9)
    r.text(91, 'CONTROL-0000123', 15)
    r.text(106, 'Y', 1)
    r.text(107, 'N', 1)
    r.byte(108, uw)
    r.text(109, 'N', 1)
    r.text(110, 'P', 1)
    r.text(111, 'JS', 2)
    r.text(113, 'F', 1)
    r.text(114, 'ASSUMED01', 10)
    r.text(124, 'LIFEINDEX-0001', 20)
    r.text(144, 'ALIAS-XYZ', 20)
    r.text(164, b'INSURED FILLER\n', 50)
    if version >= 2:
        r.put(214, bytes(flags))
    return r


def t3_v1(length, version, policy, fee, admin, orig_date, kind_byte, flag_byte, mat_code):
    r = Record(length)
    r.byte(1, 3)
    r.text(2, policy, 15)
    r.byte(17, 7)
    r.byte(18, 0)
    r.byte(19, 1)
    r.text(20, 'UL100', 10)
    r.byte(30, 3)
    r.byte(31, 2)
    r.i32(32, 20150412)
    r.text(36, 'RN', 2)
    r.i32(38, 20150401)
    r.text(42, 'C', 1)
    r.text(43, 'B', 1)
    r.u16(44, 2000)              # table rating
    r.byte(46, 10)               # flat extra 1 years
    r.u16(47, 500)               # flat extra 1
    r.byte(49, 3)
    r.u16(50, 125)
    r.text(52, 'S', 1)
    r.byte(53, 35)
    r.byte(54, 33)
    r.i32(55, 20050610)
    r.byte(59, 45)
    r.byte(60, 10)
    r.i32(61, 1000000)
    r.i32(65, 750000)
    r.i32(69, 700000)
    r.text(73, 'N', 1)
    r.text(74, 'Y', 1)
    r.text(75, 'M', 1)
    r.i32(76, 987654)
    for i, v in enumerate([50000, 6000, 700, -5000, -600, -70]):
        r.i32(80 + 4 * i, v)
    r.i16(104, fee)
    r.i16(106, admin)
    r.i32(108, 1500000)
    r.i32(112, -2500)
    r.i32(116, 0)
    r.i32(120, 333)
    r.i32(124, -456)             # premium tax reimbursement
    r.i32(128, 20150501)
    r.i32(132, orig_date)
    r.text(136, 'PREV-POLICY-123', 15)
    r.text(151, '3A', 2)
    r.byte(153, 65)              # elimination period byte
    r.byte(154, 24)              # benefit period byte
    r.u16(155, 90)               # disability number
    r.byte(157, flag_byte)
    r.byte(158, mat_code)
    r.byte(159, 95)
    r.byte(160, 12)
    r.text(161, 'CLIENT-COVERAGE-ID-0001', 50)
    r.text(211, 'U', 1)
    r.text(212, 'L', 1)
    r.text(213, 'TRTYKEY01', 9)
    r.text(222, 'COVERAGE FILLER', 50)
    r.byte(272, kind_byte)
    if version >= 2:
        r.put(273, packed_date3(20150115))
    return r


def t9_v1(length, count):
    r = Record(length)
    r.byte(1, 9)
    r.i32(2, count)
    r.real48(6, 55031.00)
    r.real48(12, -10.5)
    r.real48(18, 0.25)
    r.real48(24, 25000000.0)
    r.real48(30, 25055020.75)
    r.text(36, 'TRAILER FILLER', 50)
    return r


def file_v(version):
    length = 272 if version == 1 else 275
    flags = [5, 12, 1, 0, 1, 0, 0, 1, 2, 0]
    recs = [t1_v1(version, length),
            t2_v1(length, version, 'POLICY000000001', 7, 0, 1, 'N', 'MARY', 'ANN', 'VAN DYKE', 'III', ord('P'), flags),
            t3_v1(length, version, 'POLICY000000001', -12, 250, 18000000,
                  128 + 16 * 4 + 1, 0x80 | (2 << 5), 0x05),
            t3_v1(length, version, 'POLICY000000001', 32767, -1, 20050610, 0, 0x00, ord('E')),
            t2_v1(length, version, 'POLICY000000001', 7, 1, 2, 'Y', 'JOE', '', 'VAN DYKE', '', 0, flags),
            t9_v1(length, 6)]
    return b''.join(bytes(r.b) for r in recs)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in [('n7TXv0.VTX', file_v0()), ('n7TXv1.VTX', file_v(1)), ('n7TXv2.VTX', file_v(2))]:
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
