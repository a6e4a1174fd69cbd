#!/usr/bin/env python3
"""Independent maker of the security file vte.vtx, written from its byte
tables alone, so the tests can compare it with the suite's own writer.

    gen_security.py texts.txt vte.vtx CIPHERHEX [ROUNDS]

texts.txt holds one record text per line (padded or cut to 100 characters).
A part "<PW:password:SS>" becomes the 10-character password field of the
record's user code (characters 4-6) with the salt characters SS:
SS + 8 base-36 digits of the first 8 bytes of
PBKDF2-HMAC-SHA-256(password blank padded to 10,
"vte.vtx:" + user code + ":" + SS + ":" + cipher as 8 hex capitals, ROUNDS).
"""
import hashlib
import re
import struct
import sys

ALPHABET = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'
PERMUTATION = [3, 5, 7, 0, 6, 1, 4, 2]


def code6(ch):
    c = ord(ch)
    if 48 <= c <= 57:
        return c - 48
    if c == 32:
        return 10
    if 65 <= c <= 90:
        return c - 65 + 11
    if 33 <= c <= 47:
        return c + 4
    if 58 <= c <= 64:
        return c - 6
    if 97 <= c <= 122:
        return c - 60
    return 63


def pack10(text):
    codes = [code6(ch) for ch in text]
    lower = any('a' <= ch <= 'z' for ch in text)
    bits = 0
    for c in codes:
        bits = (bits << 6) | c
    # 60 bits high first, then 4 bits: the lower-case flag in bit 3
    bits = (bits << 4) | (8 if lower else 0)
    return bits.to_bytes(8, 'big')


def encode(text, cipher):
    text = (text + ' ' * 100)[:100]
    out = b''
    key = struct.pack('<I', cipher)
    for k in range(10):
        packed = pack10(text[10 * k:10 * k + 10])
        block = bytes(packed[PERMUTATION[i]] for i in range(8))
        out += bytes(block[i] ^ key[i % 4] for i in range(8))
    return out


def field(password, user, salt, cipher, rounds):
    pw = (password + ' ' * 10)[:10].encode('latin-1')
    s = ('vte.vtx:' + user.upper() + ':' + salt + ':' + '%08X' % cipher).encode('latin-1')
    v = int.from_bytes(hashlib.pbkdf2_hmac('sha256', pw, s, rounds, 8), 'big')
    digits = ''
    for _ in range(8):
        digits = ALPHABET[v % 36] + digits
        v //= 36
    return salt + digits


def main():
    src, dst, cipher = sys.argv[1], sys.argv[2], int(sys.argv[3], 16)
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 10000
    out = b''
    with open(src, encoding='latin-1') as f:
        for line in f.read().split('\n'):
            if line == '':
                continue
            user = (line + '      ')[3:6]
            line = re.sub(r'<PW:([^:>]*):([0-9A-Z]{2})>',
                          lambda m: field(m.group(1), user, m.group(2), cipher, rounds), line)
            out += encode(line, cipher)
    with open(dst, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
