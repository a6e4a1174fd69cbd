#!/usr/bin/env python3
"""Stored keys of the policy (PO), coverage (RI) and reinsurance (RE) files,
built straight from the key rules, independently of the C++ key builders.
The key encoding (folding, check characters, segment bytes) is the one of
tools/idxgen.py.

usage: inforcekeygen.py

Prints one line per case:
  KIND VERSION KEYSIZE POLICY N5 N3 RIDER CESSION D HEX
POLICY is written with "_" for blanks; HEX is the stored key (25, 26 or 27
bytes). The header of each case is the default key layout of a new file of
the kind (old record length for the old key forms).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import idxgen  # noqa: E402


def header(kind, version, key_size):
    h = idxgen.Header()
    h.key_size = key_size
    h.version = version.encode()
    old_length = {"PO": 120, "RI": 94, "RE": 76}[kind]
    record_length = old_length if key_size < 15 else 999
    idxgen.default_layout(h, kind.encode(), record_length)
    return h


def seg(h, n):
    b = h.segments[n - 1]
    return b >> 6, 2 if b & 32 else 1, b & 31  # kind, width, position


def fit(b, n):
    return bytearray((bytes(b)[:n]).ljust(n, b" "))


def count_letter(n):
    if n == 0:
        return ord(" ")
    if 1 <= n <= 16:
        return ord("J") + n - 1
    return ord("*")


def base62(v):
    return "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"[v]


def put(t, pos, value):
    """1-based; the text grows with blanks."""
    while len(t) < pos:
        t.append(32)
    t[pos - 1] = value & 0xFF


def delete(t, pos, count=1):
    if 1 <= pos <= len(t):
        del t[pos - 1:pos - 1 + count]


def insert(t, pos, s):
    while len(t) < pos - 1:
        t.append(32)
    t[pos - 1:pos - 1] = s


def old_pack(key10, n5, n3):
    """The old 10-character key: numbers in bit 7, then reversed."""
    k = fit(key10, 10)
    if n5 > 9:
        n5 += 7
    for bit in range(5):
        if n5 & (1 << bit):
            k[9 - bit] |= 0x80
    for bit in range(3):
        if n3 & (1 << bit):
            k[4 - bit] = (k[4 - bit] + 128) & 0xFF
    k[0:10] = k[0:10][::-1]
    return k


def po_key(h, d, policy, n5, n3):
    ks = h.key_size
    t = fit(policy.rstrip(b" "), ks)
    if h.version > b"014z":
        _, w1, p1 = seg(h, 1)
        _, _, p2 = seg(h, 2)
        for i in range(d + 1, len(t)):
            t[i] = 32
        put(t, 22, n5 + 1)
        put(t, 23, n3 + 1)
        put(t, p2, count_letter(n3))
        delete(t, p1)
        insert(t, p1, b"%*d" % (w1, n5))
        t = fit(t, h.text_length())
        stored = idxgen.encode_key(bytes(t), h)
    else:
        stored = old_pack(t, n5, n3)
    out = bytearray(25)
    out[:ks] = stored[:ks]
    return bytes(out)


def ri_key(h, d, policy, n5, n3, rider):
    ks, tl = h.key_size, h.text_length()
    if h.version <= b"014o" or ks < 15:
        p = old_pack(fit(policy, tl), n5, n3)
        stored = fit(p, ks - 1) + (b"%d" % rider)
        out = bytearray(b" " * 26)
        out[:ks] = stored[:ks]
        return bytes(out)
    t = fit(policy.rstrip(b" "), tl)
    for i in range(d + 1, ks - 1):
        t[i] = 32
    for n in range(1, 6):
        kind, width, p = seg(h, n)
        if p == 0:
            continue
        if kind == 0:
            put(t, p, n3 + 1)
        elif kind in (1, 2):
            if p > width:
                delete(t, p - width, width - 1)
            put(t, p, (n5 if kind == 1 else rider) + 1)
    if h.version <= b"014s":
        stored = bytes(t)
    else:
        u = fit(t, max(tl, len(t)))
        _, w1, p1 = seg(h, 1)
        _, _, p2 = seg(h, 2)
        _, w3, p3 = seg(h, 3)
        if p3:
            delete(u, p3)
            insert(u, p3, b"%*d" % (w3, rider))
        put(u, p2, count_letter(n3))
        if p1:
            delete(u, p1)
            insert(u, p1, b"%*d" % (w1, n5))
        stored = idxgen.encode_key(bytes(fit(u, tl)), h)
    out = bytearray(b" " * 26)
    out[:min(26, len(stored))] = stored[:26]
    return bytes(out)


def re_key(h, d, policy, n5, n3, rider, cession):
    ks, tl = h.key_size, h.text_length()
    out = bytearray(b" " * 27)
    if h.version <= b"010n":
        p = old_pack(fit(policy, tl), n5, n3)
        stored = fit(p, ks - 2) + base62(rider).encode() + base62(cession).encode()
        out[:ks] = stored[:ks]
        return bytes(out)
    t = fit(policy, tl)
    for i in range(d + 1, ks - 3):
        t[i] = 32
    for n in range(1, 6):
        kind, width, p = seg(h, n)
        if p == 0:
            continue
        if kind == 0:
            put(t, p, n3 + 1)
        elif kind in (1, 2, 3):
            delete(t, p)
            put(t, p, {1: n5 + 1, 2: rider + 1, 3: cession}[kind])
    if h.version <= b"014s":
        stored = bytes(t)
    else:
        u = bytearray(t)
        _, w1, p1 = seg(h, 1)
        _, _, p2 = seg(h, 2)
        _, w3, p3 = seg(h, 3)
        _, w4, p4 = seg(h, 4)
        if p4:
            delete(u, p4)
            insert(u, p4, b"%.*d" % (w4, cession))
        if p3:
            delete(u, p3)
            insert(u, p3, b"%.*d" % (w3, rider))
        put(u, p2, count_letter(n3))
        if p1:
            delete(u, p1)
            insert(u, p1, b"%*d" % (w1, n5))
        stored = idxgen.encode_key(bytes(fit(u, tl)), h)
    out[:min(27, len(stored))] = stored[:27]
    return bytes(out)


POLICIES = [b"C1000", b"POL0000000000000001", b"ABCDEFGHIJKLMNOPQRST", b"ABCDEFGHIJKLMNOPQRSTU", b"X 12  "]
OLD_POLICIES = [b"OLD0000001", b"OLD1", b"9876543210"]


def cases():
    for d in (20, 10):
        for policy in POLICIES:
            for n5, n3 in ((0, 0), (1, 1), (12, 2), (31, 7)):
                yield "PO", "015a", 25, policy, n5, n3, 0, 0, d
                for rider in (0, 1, 12):
                    for version in ("015a", "014t", "014q"):
                        yield "RI", version, 26, policy, n5, n3, rider, 0, d
                    for cession in (0, 3, 27):
                        for version in ("015a", "014s"):
                            yield "RE", version, 27, policy, n5, n3, rider, cession, d
    for policy in OLD_POLICIES:
        for n5, n3 in ((0, 0), (3, 2), (12, 1), (16, 7)):
            yield "PO", "014z", 10, policy, n5, n3, 0, 0, 20
            for rider in (0, 5):
                for version in ("014o", "014p", "014q", "014r"):
                    yield "RI", version, 11, policy, n5, n3, rider, 0, 20
            for rider, cession in ((0, 0), (12, 3), (35, 61)):
                yield "RE", "010n", 12, policy, n5, n3, rider, cession, 20


def main():
    for kind, version, ks, policy, n5, n3, rider, cession, d in cases():
        h = header(kind, version, ks)
        if kind == "PO":
            key = po_key(h, d, policy, n5, n3)
        elif kind == "RI":
            key = ri_key(h, d, policy, n5, n3, rider)
        else:
            key = re_key(h, d, policy, n5, n3, rider, cession)
        shown = policy.decode().replace(" ", "_")
        print(kind, version, ks, shown, n5, n3, rider, cession, d, key.hex())
    return 0


if __name__ == "__main__":
    sys.exit(main())
