#!/usr/bin/env python3
"""Builds indexed data files (header, key nodes, records) from a list of
writes, straight from the byte layout of the file format, for comparison
with the files the suite's own engine writes.

Usage:
  idxgen.py --out PATH --type CO --key-size 2 --record-length 100
            [--version 000a] [--pair] [--old-header] OPS

OPS is a text file with one step per line:
  W <key hex> <record hex>     write a record under a stored key
  T <key text hex> <record hex>  the same with a key text, encoded by the
                               file's key layout (folded or checked)
  B                            from here on an old header is written back
                               as the engine writes it: byte 26 a blank
  D <key hex>                  marks the node of a stored key deleted: its key
                               becomes "~Deleted" padded with blanks
  R                            rebuilds the tree balanced over the stored keys
                               in byte order; deleted nodes go last, beyond the
                               key count, and the deleted count grows by them
                               (a key file's last key location then ends the
                               live nodes)
A write of a key already in the tree rewrites its record in place (update
counter raised); a new key is added as a node and its record appended.

Files made:
  one-file mode (default): PATH holds header, nodes and records; it starts
    as a new file with room for 100 nodes;
  --pair: PATH (records) and PATH + ".idx" (nodes), both starting empty with
    the default key layout of the file type (PO, RI, RE, DC);
  --old-header: a one-file file with the old 32-byte header.
Only the Python standard library is used.
"""

import argparse
import struct
import sys

# ---- header ------------------------------------------------------------------

class Header:
    def __init__(self):
        self.keys = 0            # 0  i32
        self.top = 0             # 4  i32
        self.deleted = 0         # 8  i16
        self.key_size = 0        # 10 bits 0-4
        self.count = 0           # 10 bits 5-7
        self.append_flag = 0     # 11 bit 7
        self.last_data = 0       # 12 i32
        self.last_key = 0        # 16 i32
        self.marker = b"    "    # 20
        self.file_type = b"  "   # 24
        self.length = 50         # header length in bytes
        self.byte26 = 50         # 26 as written ("2", that is 50, in new files)
        self.byte27 = 0          # 27
        self.version = b"    "   # 28
        self.fold_a = 0          # 32 bits 0-4
        self.fold_b = 0          # 32 bits 5-7
        self.overhead = 12       # 33
        self.segments = [0, 0, 0, 0, 0]  # 34..38, stored bytes
        self.record_size = 0     # 39 u16
        self.reserved = 0        # 41 u16
        self.mode_byte = 0       # 43 (1 plain, 2 folded, 3 checked, 0 none)
        self.tail = b"\0" * 6    # 44..49

    def pack(self):
        b = bytearray(50)
        struct.pack_into("<iih", b, 0, self.keys, self.top, self.deleted)
        b[10] = (self.key_size & 31) | ((self.count & 7) << 5)
        b[11] = 0x80 if self.append_flag else 0
        struct.pack_into("<ii", b, 12, self.last_data, self.last_key)
        b[20:24] = self.marker
        b[24:26] = self.file_type
        b[26] = self.byte26
        b[27] = self.byte27
        b[28:32] = self.version
        b[32] = (self.fold_a & 31) | ((self.fold_b & 7) << 5)
        b[33] = self.overhead
        b[34:39] = bytes(self.segments)
        struct.pack_into("<HH", b, 39, self.record_size, self.reserved)
        b[43] = self.mode_byte
        b[44:50] = self.tail
        return bytes(b[: self.length])

    def node_size(self):
        return self.key_size + self.overhead

    def text_length(self):
        n = self.key_size
        for s in self.segments:
            if s & 31 and s & 32:
                n += 1
        return n


# ---- key layouts ---------------------------------------------------------------

def segment_byte(kind, width, position):
    return kind * 64 + (32 if width == 2 else 0) + position


def default_layout(h, file_type, record_length):
    """The default key layout of a new policy, coverage, reinsurance or claim file."""
    old = {b"PO": 120, b"RI": 94, b"RE": 76}.get(file_type)
    if old is not None and record_length == old:
        h.fold_a, h.fold_b, h.mode_byte = 10, 0, 1
        h.segments = [0, 0, 0, 0, 0]
        return
    h.fold_a, h.fold_b, h.mode_byte = 20, 3, 3
    segs = [segment_byte(1, 2, 22), segment_byte(0, 1, 23)]
    if file_type in (b"RI", b"RE", b"DC"):
        segs.append(segment_byte(2, 2, 26))
    if file_type in (b"RE", b"DC"):
        segs.append(segment_byte(3, 2, 27))
    if file_type == b"DC":
        segs.append(segment_byte(2, 1, 28))
    h.segments = segs + [0] * (5 - len(segs))


LETTER_COUNT = {" ": 0}
for i, c in enumerate("0123456789"):
    LETTER_COUNT[c] = i
for i, c in enumerate("JKLMNOPQRSTUVWXYZ"):
    LETTER_COUNT[c] = i + 1


def encode_key(text, h):
    """Folded (mode byte 2) or checked (3) encoding of a key text."""
    tl = h.text_length()
    t = (text + b" " * tl)[:tl]
    a, b = h.fold_a, h.fold_b
    s = bytearray(b" " * tl)
    s[b:a] = t[0:a - b]          # text 1..A-B to positions B+1..A
    s[a:tl] = t[a:tl]            # the rest as it is
    if h.mode_byte == 2:
        r = (a - b) // b
        for i in range(b):
            total = sum(t[i * r:i * r + r]) % 256
            s[b - 1 - i] = total % 96 + 32
    else:
        s1 = s2 = s3 = 0
        w = 1
        for p in range(a - b, 0, -1):
            w = (w * -7) % 256
            d = (t[p - 1] - 48) % 256
            v = w * d
            s1 = (s1 - v % 109) % 256
            s2 = (s2 + v % 83) % 256
            s3 = (s3 - v % 47) % 256
        s[0], s[1], s[2] = s1 % 96 + 32, s2 % 96 + 32, s3 % 96 + 32
    for seg in h.segments:
        pos = seg & 31
        if pos == 0:
            continue
        kind, width = seg >> 6, 2 if seg & 32 else 1
        i = pos - 1
        if kind in (1, 2, 3):
            digits = bytes(s[i:i + width]).replace(b" ", b"")
            v = int(b"0" + digits)
            s[i] = v if kind == 3 else v + 1
            if width == 2:
                del s[i + 1]
        else:
            c = chr(s[i])
            s[i] = 1 if s[i] <= ord("I") else (LETTER_COUNT.get(c, 255) + 1) % 256
    return bytes(s[:h.key_size])


# ---- the file pair --------------------------------------------------------------

class Files:
    def __init__(self, h, pair):
        self.h = h
        self.pair = pair
        self.data = bytearray()
        self.key = bytearray() if pair else self.data

    @staticmethod
    def put(buf, pos, raw):
        if len(buf) < pos:
            buf.extend(b"\0" * (pos - len(buf)))
        buf[pos:pos + len(raw)] = raw

    def write_header(self):
        raw = self.h.pack()
        if self.pair:
            self.put(self.key, 0, raw)
        self.put(self.data, 0, raw)

    def node(self, pos):
        ks = self.h.key_size
        raw = bytes(self.key[pos:pos + ks + 12])
        data, left, right = struct.unpack_from("<iii", raw, ks)
        return raw[:ks], data, left, right

    def find(self, key):
        """Walks from the root; returns (found, node position, link field position)."""
        h = self.h
        if h.keys <= 0:
            return False, 0, 0
        pos = h.top
        while True:
            k, _, left, right = self.node(pos)
            if k == key:
                return True, pos, 0
            if k > key:
                if left == 0:
                    return False, 0, pos + h.key_size + 4
                pos = left
            else:
                if right == 0:
                    return False, 0, pos + h.key_size + 8
                pos = right

    def mark_deleted(self, key):
        h = self.h
        ks = h.key_size
        key = (key + b" " * ks)[:ks]
        for n in range(h.keys):
            pos = h.length + n * h.node_size()
            if bytes(self.key[pos:pos + ks]) == key:
                self.put(self.key, pos, (b"~Deleted" + b" " * ks)[:ks])
                return
        raise SystemExit("D: no node holds key " + key.hex())

    def rebuild(self):
        """The balanced rebuild: for the k sorted positions after b the root is
        b + k div 2 + 1, with the roots of the ranges before and after it as
        its prior and next links."""
        h = self.h
        ks, ns, n = h.key_size, h.node_size(), h.keys
        if n <= 0:
            return
        nodes = [bytes(self.key[h.length + i * ns:h.length + (i + 1) * ns]) for i in range(n)]
        marker = b"~Deleted"[:ks]
        live = sorted((x for x in nodes if not x[:ks].startswith(marker)), key=lambda x: x[:ks])
        gone = [x for x in nodes if x[:ks].startswith(marker)]
        links = {}

        def shape(b, k):
            m = k // 2 + 1
            prior = b + (m + 1) // 2 if m > 1 else 0
            nxt = b + m + (k - m) // 2 + 1 if k > 2 else 0
            links[b + m] = (prior, nxt)
            if k > 2 and m > 1:
                shape(b, m - 1)
            if k > 3:
                shape(b + m, k - m)

        if live:
            shape(0, len(live))

        def at(p):
            return 0 if p == 0 else h.length + (p - 1) * ns

        for i, x in enumerate(live + gone, start=1):
            prior, nxt = links.get(i, (0, 0)) if i <= len(live) else (0, 0)
            self.put(self.key, at(i), x[:ks + 4] + struct.pack("<ii", at(prior), at(nxt)))
        h.top = h.length + (len(live) // 2) * ns
        h.keys = len(live)
        h.deleted += n - len(live)
        if self.pair:
            h.last_key = h.length + len(live) * ns
        self.write_header()

    def move_lowest(self, record_length):
        """One-file mode: the record lying lowest goes to the end of the data."""
        h = self.h
        ns = h.node_size()
        if h.keys == 0:
            self.put(self.data, h.length, b"\0" * (100 * ns))
            h.last_key = h.last_data = h.length + 100 * ns
            self.write_header()
            return
        low, low_node = None, None
        for n in range(h.keys):
            pos = h.length + n * ns
            data = struct.unpack_from("<i", self.key, pos + h.key_size)[0]
            if low is None or data < low:
                low, low_node = data, pos
        record = bytes(self.data[low:low + record_length])
        self.put(self.key, low_node + h.key_size, struct.pack("<i", h.last_data))
        self.put(self.data, h.last_data, record)
        h.last_data += record_length
        h.last_key = low + record_length
        self.write_header()
        return h.last_data

    def write(self, key, record, record_length):
        h = self.h
        ks = h.key_size
        key = (key + b" " * ks)[:ks]
        record = bytearray(record)
        found, at, link = self.find(key)
        if found:
            data = struct.unpack_from("<i", self.key, at + ks)[0]
            counter = record_length - 16
            if counter >= 0 and record[counter] != 255:
                record[counter] += 1
            self.put(self.data, data, bytes(record))
            return
        if record_length >= 27:
            s = record_length - 27
            record[s:s + 11] = record[s + 12:s + 23]
            record[s + 23:s + 25] = record[s + 25:s + 27]
            record[s + 11] = 0
        new_pos = h.keys * (ks + 12) + h.length
        if self.pair:
            h.last_key += ks + 12
        else:
            while new_pos + h.node_size() > h.last_key:
                self.move_lowest(record_length)
        data_pos = h.last_data
        self.put(self.key, new_pos, key + struct.pack("<iii", data_pos, 0, 0))
        if h.keys > 0:
            self.put(self.key, link, struct.pack("<i", new_pos))
        else:
            h.top = new_pos
        h.keys += 1
        self.put(self.data, data_pos, bytes(record))
        h.last_data += record_length
        h.append_flag = 0
        self.write_header()


def new_file(args):
    h = Header()
    if args.old_header:
        # An old file: bytes 26 and 27 hold "0" and "0": a 32-byte header.
        h.length, h.byte26, h.byte27 = 32, ord("0"), ord("0")
    h.key_size = args.key_size
    h.overhead = 12
    h.version = args.version.encode()[:4].ljust(4)
    h.file_type = args.type.encode()[:2].ljust(2)
    h.top = h.length
    ns = h.node_size()
    h.last_key = h.last_data = h.length + 100 * ns
    f = Files(h, args.pair)
    if args.pair:
        h.record_size = 0
        f.write_header()                     # the data file as a one-file file first
        h.last_data = h.last_key = h.length  # then both ends at the header's end
        h.record_size = args.record_length
        default_layout(h, h.file_type, args.record_length)
        h.marker = b".IDX"
        f.key = bytearray()
        f.write_header()
    else:
        h.record_size = 0
        f.write_header()
        h.record_size = args.record_length if not args.old_header else 0
    return f


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--type", required=True)
    ap.add_argument("--key-size", type=int, required=True)
    ap.add_argument("--record-length", type=int, required=True)
    ap.add_argument("--version", default="000a")
    ap.add_argument("--pair", action="store_true")
    ap.add_argument("--old-header", action="store_true")
    ap.add_argument("ops")
    args = ap.parse_args()
    f = new_file(args)
    with open(args.ops) as ops:
        for line in ops:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "B":
                f.h.byte26 = f.h.length
                continue
            if parts[0] == "R":
                f.rebuild()
                continue
            if parts[0] == "D":
                f.mark_deleted(bytes.fromhex(parts[1]))
                continue
            what, key, record = parts[0], bytes.fromhex(parts[1]), bytes.fromhex(parts[2])
            if what == "T":
                key = encode_key(key, f.h)
            f.write(key, record, args.record_length)
    with open(args.out, "wb") as out:
        out.write(bytes(f.data))
    if args.pair:
        with open(args.out + ".idx", "wb") as out:
            out.write(bytes(f.key))
    return 0


if __name__ == "__main__":
    sys.exit(main())
