#!/usr/bin/env python3
"""Writes binary SOA valuation files (V1, V2, V3, V9) of every format version
for the tests, straight from the record byte tables.

    soavlgen.py OUTDIR

makes in OUTDIR:
  n7VLv0.VTX   version 0, run type and run date in V1 bytes 2-6 (records of 100)
  n7VLv0d.VTX  version 0, a date in V1 bytes 2-5 (records of 101)
  n7VLv1.VTX   version 1 (records of 155)
  n7VLv2.VTX   version 2 (records of 244)
  n7VLv3.VTX   version 3 (records of 264), with a record of an unknown type

Positions below are 1-based, as in the tables; numbers are little-endian.
A field that runs past the record's end is cut there. Only the Python
standard library is used.
"""
import os
import struct
import sys


class Record:
    """A record image of a fixed length; put() places bytes at a 1-based position."""

    def __init__(self, length):
        self.b = bytearray(length)

    def put(self, pos, data):
        for i, ch in enumerate(data):
            if pos - 1 + i < len(self.b):
                self.b[pos - 1 + i] = ch

    def byte(self, pos, v):
        self.put(pos, bytes([v & 0xFF]))

    def u16(self, pos, v):
        self.put(pos, struct.pack('<H', v))

    def i32(self, pos, v):
        self.put(pos, struct.pack('<i', v))

    def text(self, pos, s, width):
        raw = s.encode('cp1252') if isinstance(s, str) else s
        self.put(pos, raw[:width].ljust(width, b' '))

    def char(self, pos, c):
        self.text(pos, c, 1)


# ---- six-bit packing of texts ----------------------------------------------

def code6(c, lower_flag):
    o = ord(c)
    if '0' <= c <= '9':
        return o - 48
    if c == ' ':
        return 10
    if 'A' <= c <= 'Z':
        return o - 65 + 11
    if 'a' <= c <= 'z':
        return o - 60
    if 33 <= o <= 47:
        return o + 4
    if 58 <= o <= 64:
        return o - 6
    return 63


def pack4(four):
    c1, c2, c3, c4 = (code6(ch, False) for ch in four.ljust(4)[:4])
    return bytes([(c1 * 4 + (c2 >> 4)) & 0xFF,
                  ((c2 & 15) * 16 + (c3 >> 2)) & 0xFF,
                  ((c3 & 3) * 64 + c4) & 0xFF])


def packed_cf_key(key):
    key = key.ljust(12)[:12]
    return pack4(key[0:4]) + pack4(key[4:8]) + pack4(key[8:12])


def packed_text10(text):
    text = text.ljust(10)[:10]
    lower = any('a' <= ch <= 'z' for ch in text)
    c = [code6(ch, lower) for ch in text]
    bits = 0
    for code in c[:8]:
        bits = bits * 64 + code
    first8 = bits.to_bytes(6, 'big')
    return first8 + bytes([(c[8] * 4 + (c[9] >> 4)) & 0xFF,
                           ((c[9] & 15) * 16 + (8 if lower else 0)) & 0xFF])


# ---- V1 ----------------------------------------------------------------------

HEADER = dict(run_type='S', run_date=20150420, val_date=20141231, reins_fein='123456789',
              company_fein='98765432', treaty='TREATY-VL', currency='USD', scale='0',
              ceding='AB', reinsurer='RE', vl01='D13g', vl02='D14a', user='MOS',
              office='HOME OFF', region='NORTHDIR', cf_key='TESTCF', btype=0xFD,
              region_key='NORTHDIRAB', filler=b'VALUATION HEADER\x00END\xa0')


def v1_v0(length, h, date_in_2_to_5=False):
    r = Record(length)
    r.byte(1, 0x81)
    if date_in_2_to_5:
        r.i32(2, h['run_date'])
        # byte 6 is left 0; the layout still reads a run type at 2 and a run date at 3-6
    else:
        r.char(2, h['run_type'])
        r.i32(3, h['run_date'])
    r.i32(7, h['val_date'])
    r.text(11, h['reins_fein'], 9)
    r.text(20, h['company_fein'], 9)
    r.text(29, h['treaty'], 10)
    r.text(47, h['currency'], 3)
    r.char(50, h['scale'])
    r.text(51, h['ceding'], 2)
    r.text(53, h['reinsurer'], 2)
    r.text(55, h['filler'], 46)
    return r


def v1_v1(length, version, h):
    r = Record(length)
    r.byte(1, 0x81)
    r.u16(2, version)
    r.u16(4, length)
    r.char(6, h['run_type'])
    r.i32(7, h['run_date'])
    r.i32(11, h['val_date'])
    r.text(15, h['reins_fein'], 9)
    r.text(24, h['company_fein'], 9)
    r.text(33, h['treaty'], 10)
    r.text(43, h['currency'], 3)
    r.char(46, h['scale'])
    r.text(47, h['ceding'], 2)
    r.text(49, h['reinsurer'], 2)
    r.text(51, h['vl01'], 4)
    r.text(55, h['vl02'], 4)
    r.text(59, h['user'], 3)
    r.text(62, h['office'], 10)
    if version == 1:
        r.put(72, packed_cf_key(h['cf_key']))
        r.byte(81, h['btype'])
        r.put(82, packed_text10(h['region_key']))
        r.text(90, h['region'], 8)
    else:
        r.text(72, h['region'], 8)
        r.byte(80, h['btype'])
        r.put(81, packed_cf_key(h['cf_key']))
        r.put(90, packed_text10(h['region_key']))
    r.text(98, h['filler'], 50)
    return r


# ---- V2 ----------------------------------------------------------------------

def name56(last, first, middle, suffix):
    return (last.ljust(26)[:26] + first.ljust(15)[:15] + middle.ljust(10)[:10] +
            suffix.ljust(5)[:5]).encode('cp1252')


def v2_old(length, i):
    """Versions 0 and 1: the suffix travels in characters 14 and 15 of the policy."""
    r = Record(length)
    r.byte(1, 0x82)
    r.text(2, i['policy10'].ljust(13) + i['suffix_chars'], 15)
    r.byte(17, i['seq'])
    r.char(18, i['method'])
    r.byte(19, i['status'])
    r.char(20, i['joint'])
    r.put(21, name56(i['last'], i['first'], i['middle'], i['suffix']))
    r.i32(77, i['birth'])
    r.char(81, i['sex'])
    r.text(82, i['residence'], 2)
    r.char(84, i['canadian'])
    r.char(85, i['age_basis'])
    r.char(86, i['autofac'])
    r.char(87, i['class'])
    r.text(88, i['filler'], 50)
    return r


def v2_new(length, i):
    """Versions 2 and higher."""
    r = Record(length)
    r.byte(1, 0x82)
    r.text(2, i['policy'], 15)
    r.byte(17, i['suffix_number'])
    r.byte(18, i['suffix_count'])
    r.byte(19, i['seq'])
    r.char(20, i['method'])
    r.text(21, i['status_text'], 2)
    r.char(23, i['joint'])
    r.byte(24, 0)
    r.text(25, i['first'], 15)
    r.text(40, i['middle'], 10)
    r.text(50, i['last'], 20)
    r.text(70, i['suffix'], 5)
    r.i32(75, i['birth'])
    r.char(79, i['sex'])
    r.text(80, i['residence'], 2)
    r.text(82, i['code4'], 4)
    r.char(86, i['canadian'])
    r.char(87, i['age_basis'])
    r.char(88, i['autofac'])
    r.char(89, i['class'])
    r.text(90, i['assumed'], 10)
    r.text(100, i['life_index'], 20)
    r.text(120, i['alias'], 20)
    r.text(140, i['cession'], 15)
    r.i32(155, i['ptd'])
    r.char(159, i['smoker'])
    r.text(160, i['filler'], 50)
    return r


# ---- V3 ----------------------------------------------------------------------

def status_byte(smoker, method, band):
    s = 'NCSTAJ'.index(smoker) if smoker in 'NCSTAJ' else 6
    m = 'YCMN'.index(method)
    return (s << 5) | (m << 3) | band


def v3_v0(length, c):
    r = Record(length)
    r.byte(1, 0x83)
    r.text(2, c['policy'], 10)
    r.byte(12, c['seq'])
    r.text(13, c['plan'], 10)
    r.byte(23, c['cov_seq'])
    r.byte(24, c['risk'])
    r.i32(25, c['issue_date'])
    r.byte(29, c['issue_age'])
    r.byte(30, c['joint_age'])
    r.byte(31, c['duration'])
    r.byte(32, c['status_byte'])
    r.u16(33, c['rating'])
    r.i32(35, c['face'])
    r.i32(39, c['reins_face'])
    r.i32(43, c['nar'])
    r.char(47, c['mode'])
    r.i32(48, c['std_prem'])
    r.i32(52, c['sub_prem'])
    r.i32(56, c['fe_prem'])
    r.u16(60, c['fe1_amount'])
    r.byte(62, c['fe1_years'])
    r.u16(63, c['fe2_amount'])
    r.byte(65, c['fe2_years'])
    r.i32(66, c['net_prem'])
    r.text(70, c['table'], 8)
    r.u16(78, c['interest'])
    r.byte(80, c['function'])
    r.byte(81, c['std_method'])
    r.byte(82, c['sub_method'])
    r.i32(83, c['std_res'])
    r.i32(87, c['sub_res'])
    r.i32(91, c['def_res'])
    r.i32(95, c['deferred'])
    r.text(99, c['filler'], 50)
    return r


def v3_v1(length, c):
    r = Record(length)
    r.byte(1, 0x83)
    r.text(2, c['policy'], 15)
    r.byte(17, c['seq'])
    r.text(18, c['plan'], 10)
    r.byte(28, c['cov_seq'])
    r.byte(29, c['risk'])
    r.i32(30, c['issue_date'])
    r.byte(34, c['issue_age'])
    r.byte(35, c['val_age'])
    r.byte(36, c['duration'])
    r.byte(37, c['status_byte'])
    r.u16(38, c['rating'])
    r.i32(40, c['face'])
    r.i32(44, c['reins_face'])
    r.i32(48, c['nar'])
    r.char(52, c['mode'])
    r.i32(53, c['std_prem'])
    r.i32(57, c['sub_prem'])
    r.i32(61, c['fe_prem'])
    r.u16(65, c['fe1_amount'])
    r.byte(67, c['fe1_years'])
    r.u16(68, c['fe2_amount'])
    r.byte(70, c['fe2_years'])
    r.i32(71, c['net_prem'])
    r.text(75, c['table'], 8)
    r.i32(83, c['interest'])
    r.byte(87, c['function'])
    r.byte(88, c['std_method'])
    r.byte(89, c['sub_method'])
    r.i32(90, c['std_res'])
    r.i32(94, c['sub_res'])
    r.i32(98, c['def_res'])
    r.i32(102, c['deferred'])
    r.text(106, c['filler'], 50)
    return r


def v3_new(length, version, c):
    """Versions 2 and 3 (version 3 adds the original policy before the filler)."""
    r = Record(length)
    r.byte(1, 0x83)
    r.text(2, c['policy'], 15)
    r.byte(17, c['suffix_number'])
    r.byte(18, c['suffix_count'])
    r.byte(19, c['seq'])
    r.text(20, c['plan'], 10)
    r.byte(30, c['cov_seq'])
    r.byte(31, c['risk'])
    r.i32(32, c['issue_date'])
    r.byte(36, c['issue_age'])
    r.byte(37, c['joint_age'])
    r.byte(38, c['val_age'])
    r.byte(39, c['duration'])
    r.char(40, c['smoker'])
    r.char(41, c['method'])
    r.byte(42, c['band'])
    # rating block: table rating, flat extra 1 years and amount, flat extra 2 years and amount
    r.u16(43, c['rating'])
    r.byte(45, c['fe1_years'])
    r.u16(46, c['fe1_amount'])
    r.byte(48, c['fe2_years'])
    r.u16(49, c['fe2_amount'])
    r.i32(51, c['face'])
    r.i32(55, c['reins_face'])
    r.i32(59, c['nar'])
    r.char(63, c['mode'])
    r.i32(64, c['std_prem'])
    r.i32(68, c['sub_prem'])
    r.i32(72, c['fe_prem'])
    r.i32(76, c['net_prem'])
    r.text(80, c['table'], 8)
    r.i32(88, c['interest'])
    r.byte(92, c['function'])
    r.byte(93, c['std_method'])
    r.byte(94, c['sub_method'])
    r.i32(95, c['std_res'])
    r.i32(99, c['sub_res'])
    r.i32(103, c['def_res'])
    r.i32(107, c['deferred'])
    r.text(111, c['cov_id'], 50)
    r.char(161, c['ins_type'])
    r.char(162, c['ins_sub'])
    r.byte(163, c['status_code'])
    r.byte(164, c['status_sub'])
    r.char(165, c['mat_type'])
    r.text(166, c['mat_value'], 3)
    r.i32(169, c['ptd'])
    r.char(173, c['term'])
    r.text(174, c['di_class'], 2)
    r.text(176, c['elimination'], 3)
    r.text(179, c['benefit'], 3)
    r.text(182, c['di_number'], 4)
    r.text(186, c['treaty_key'], 9)
    if version >= 3:
        r.text(195, c['orig_policy'], 15)
        r.i32(210, c['orig_date'])
        r.byte(214, c['years_uw'])
        r.text(215, c['filler'], 50)
    else:
        r.text(195, c['filler'], 50)
    return r


# ---- V9 ----------------------------------------------------------------------

def v9(length, version, h, count, filler):
    r = Record(length)
    r.byte(1, 0x89)
    r.char(2, h['run_type'])
    r.i32(3, h['run_date'])
    if version == 0:
        r.i32(7, h['val_date'])
        r.text(11, h['reins_fein'], 9)
        r.text(20, h['company_fein'], 9)
        r.text(29, h['treaty'], 10)
        r.text(47, h['currency'], 3)
        r.char(50, h['scale'])
        r.text(51, filler, 46)
        r.i32(97, count)
    else:
        r.text(7, h['reins_fein'], 9)
        r.text(16, h['company_fein'], 9)
        r.text(25, h['treaty'], 10)
        r.i32(35, h['val_date'])
        r.text(39, h['currency'], 3)
        r.char(42, h['scale'])
        if version == 1:
            r.text(43, filler, 50)
            r.i32(93, count)
        else:
            r.i32(43, count)
            r.text(47, filler, 50)
    return r


# ---- the coverages and insureds of the files ----------------------------------

def coverage(**over):
    c = dict(policy='AB12345678', seq=1, plan='TERM20', cov_seq=1, risk=1, issue_date=20050610,
             issue_age=35, joint_age=33, val_age=36, duration=10, status_byte=0x4B, smoker='S',
             method='C', band=3, rating=1250, fe1_amount=250, fe1_years=5, fe2_amount=0, fe2_years=0,
             face=500000, reins_face=250000, nar=240000, mode='A', std_prem=123456, sub_prem=-2345,
             fe_prem=625, net_prem=98765, table='CSO80', interest=450, function=ord('2'),
             std_method=2, sub_method=0, std_res=1234567, sub_res=-89, def_res=0, deferred=4321,
             filler='COVERAGE FILLER', suffix_number=0, suffix_count=0, cov_id='CLIENT-COV-0001',
             ins_type='L', ins_sub='T', status_code=10, status_sub=2, mat_type='A', mat_value='065',
             ptd=20150101, term=' ', di_class='3A', elimination='M03', benefit='A65', di_number='0090',
             treaty_key=' TRTY01', orig_policy='OLD-POLICY-1', orig_date=19991231, years_uw=7)
    c.update(over)
    return c


def insured_old(**over):
    i = dict(policy10='AB12345678', suffix_chars='B3', seq=1, method='C', status=1, joint='N',
             last='SMITHSONIAN-WORTHINGTONXY', first='JOHN', middle='Q', suffix='JR', birth=19600229,
             sex='M', residence='NY', canadian=' ', age_basis='L', autofac='A', class_='P',
             filler='SMOKER FIRST IN FILLER')
    i.update(over)
    i['class'] = i.pop('class_')
    return i


def insured_new(**over):
    i = dict(policy='POLICY000000001', suffix_number=7, suffix_count=1, seq=1, method='Y',
             status_text='07', joint='J', first='MARY', middle='ANN', last='VAN DYKE', suffix='III',
             birth=19700704, sex='F', residence='ON', code4='AB12', canadian='Y', age_basis='N',
             autofac='F', class_='S', assumed='ASSUMED01', life_index='LIFEINDEX-0001',
             alias='  ALIAS-XYZ', cession=' CESSION-77', ptd=20150301, smoker='N',
             filler=b'INSURED FILLER\xa0WITH\rCONTROLS\x00')
    i.update(over)
    i['class'] = i.pop('class_')
    return i


def join(records):
    return b''.join(bytes(r.b) for r in records)


def file_v0(date_in_2_to_5=False):
    length = 101 if date_in_2_to_5 else 100
    h = dict(HEADER)
    recs = [v1_v0(length, h, date_in_2_to_5),
            v2_old(length, insured_old(filler='N', canadian=' ')),
            v3_v0(length, coverage()),
            v3_v0(length, coverage(policy='AB12345678', cov_seq=2, status_byte=0xD5, function=4,
                                   std_method=0, sub_method=2, interest=65535, std_res=-1)),
            v2_old(length, insured_old(policy10='CD98765432', suffix_chars='01', seq=2, joint='J',
                                       status=3, canadian='Y', filler='S')),
            v9(length, 0, h, 6, b'TRAILER\x00\r\nFILLER\xa0V0')]
    return join(recs)


def file_v1():
    length = 155
    h = dict(HEADER)
    recs = [v1_v1(length, 1, h),
            v2_old(length, insured_old(joint='J', filler='T FILLER OF VERSION 1')),
            v3_v1(length, coverage(policy='AB12345678     ', val_age=36)),
            v3_v1(length, coverage(policy='AB12345678', cov_seq=2, status_byte=0xF0, function=1,
                                   std_method=5, sub_method=1, interest=5500)),
            v2_old(length, insured_old(policy10='EF11112222', suffix_chars='z9', seq=2, status=0,
                                       filler=' ')),
            v3_v1(length, coverage(policy='EF11112222', function=ord('9'), std_method=9,
                                   sub_method=7)),
            v9(length, 1, h, 7, 'TRAILER OF VERSION 1 WITH FIFTY CHARACTERS 1234567')]
    return join(recs)


def file_new(version):
    length = 244 if version == 2 else 264
    h = dict(HEADER)
    recs = [v1_v1(length, version, h),
            v2_new(length, insured_new()),
            v3_new(length, version, coverage(policy='POLICY000000001', suffix_number=7, suffix_count=1,
                                             function=3, std_method=8, sub_method=1)),
            v3_new(length, version, coverage(policy='POLICY000000001', suffix_number=7, suffix_count=1,
                                             cov_seq=2, smoker='J', method='N', band=0, function=0,
                                             std_method=0, sub_method=3, elimination='024',
                                             benefit='D05', di_class='  ', di_number='   7',
                                             mat_value=' 95', term='T', std_res=-1234567))]
    if version >= 3:
        unknown = Record(length)
        unknown.byte(1, 0x85)
        unknown.text(2, 'A RECORD OF ANOTHER TYPE', 24)
        recs.append(unknown)
    recs += [v2_new(length, insured_new(policy='POLICY000000002', suffix_number=0, suffix_count=0,
                                        joint='N', status_text='12', canadian=' ', filler='')),
             v9(length, version, h, len(recs) + 2, 'TRAILER OF VERSION %d: FIFTY CHARACTERS 0123456' % version)]
    return join(recs)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    os.makedirs(out, exist_ok=True)
    files = [('n7VLv0.VTX', file_v0()), ('n7VLv0d.VTX', file_v0(True)), ('n7VLv1.VTX', file_v1()),
             ('n7VLv2.VTX', file_new(2)), ('n7VLv3.VTX', file_new(3))]
    for name, data in files:
        with open(os.path.join(out, name), 'wb') as f:
            f.write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
