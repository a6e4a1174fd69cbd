#!/usr/bin/env python3
"""Writes a record template (".vtt" or ".xxx") of the file manager from a small
text description, straight from the template's byte layout, so that the
suite's own template reader can be tested against bytes it did not write.

Usage:
  vttgen.py DESCRIPTION OUTPUT [DESCRIPTION OUTPUT ...]

Description, one statement per line; blank lines and lines starting with "#"
are skipped:
  header TYPE VERSION KEYFILE PREFIX RECLEN
      TYPE and VERSION: up to 4 characters (bytes 0-3 and 4-7);
      KEYFILE: ".IDX" for a separate key file, "-" for none (bytes 8-11);
      PREFIX: the key-prefix length (byte 36); RECLEN: the record length
      (bytes 37-38, signed 16-bit)
  screen TYPE TAB ROW COL HEIGHT WIDTH LENGTH OFFSET | texts...
  field  TYPE TAB ROW COL HEIGHT WIDTH LENGTH OFFSET | texts...
      one item of the screen-item or the data-field table, in table order;
      HEIGHT is the height in rows (the descriptor holds it less one);
      LENGTH is descriptor byte 10; OFFSET is the 16-bit offset (255 and
      65535 as they are); numbers may be given as 0xHH.
      The texts follow the first "|", separated by "|", in the order
      heading | hint | allowed set | help key | condition | IF text;
      missing ones are empty; blanks around a text are dropped ("\x20"
      keeps one). A condition is "C M OFFSET": the compare
      character (one character, or a number), the mask (a number) and the
      controlling offset; an empty condition is none. In texts "\\xHH"
      stands for the byte HH and "\\|" for "|".
  bytes8 B8 B9
      descriptor bytes 8 and 9 of the next item (default 0 0).

File layout: the 100-byte header; the screen-item table at byte 100; the
data-field table after it. Each table: a 25-byte table header whose first two
bytes hold the item count, then per item its 19-byte descriptor followed by
its texts and condition without length prefixes.
Only the Python standard library is used.
"""

import struct
import sys


def unescape(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text) and text[i + 1] == "x" and i + 3 < len(text):
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        elif c == "\\" and i + 1 < len(text):
            out += text[i + 1].encode("latin-1")
            i += 2
        else:
            out += c.encode("cp1252")
            i += 1
    return bytes(out)


def split_texts(rest):
    parts, cur, i = [], "", 0
    while i < len(rest):
        if rest[i] == "\\" and i + 1 < len(rest) and rest[i + 1] == "|":
            cur += "\\|"
            i += 2
            continue
        if rest[i] == "|":
            parts.append(cur)
            cur = ""
        else:
            cur += rest[i]
        i += 1
    parts.append(cur)
    return parts


def number(text):
    return int(text, 0)


def condition(text):
    t = text.strip()
    if not t:
        return b""
    c, m, off = t.split()
    cc = ord(c) if len(c) == 1 and not c.isdigit() else number(c)
    return bytes([cc & 255, number(m) & 255]) + struct.pack("<H", number(off))


def item(words, texts, extra):
    typ, tab, row, col, height, width, length, offset = (number(w) for w in words)
    texts = texts + [""] * (6 - len(texts))
    texts = [t.strip(" ") for t in texts]
    heading, hint, allowed, helpkey = (unescape(t) for t in texts[0:4])
    cond = condition(texts[4])
    iftext = unescape(texts[5])
    d = bytearray(19)
    d[2], d[3], d[4], d[5] = typ & 255, tab & 255, row & 255, col & 255
    d[6], d[7] = (height - 1) & 255, width & 255
    d[8], d[9] = extra
    d[10] = length & 255
    d[11], d[12], d[13], d[14] = len(heading), len(hint), len(allowed), len(helpkey)
    d[15], d[16] = len(cond), len(iftext)
    struct.pack_into("<H", d, 17, offset & 0xFFFF)
    for t in (heading, hint, allowed, helpkey, iftext):
        if len(t) > 255:
            raise SystemExit("text longer than 255 bytes")
    return bytes(d) + heading + hint + allowed + helpkey + cond + iftext


def main():
    args = sys.argv[1:]
    if not args or len(args) % 2:
        print(__doc__, file=sys.stderr)
        return 2
    for i in range(0, len(args), 2):
        write_template(args[i], args[i + 1])
    return 0


def write_template(description, output):
    header = None
    screen, fields = [], []
    extra = (0, 0)
    with open(description, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            head, sep, rest = line.partition("|")
            words = head.split()
            what = words[0]
            if what == "header":
                typ, version, keyfile, prefix, reclen = words[1:6]
                header = bytearray(100)
                header[0:4] = typ.encode()[:4].ljust(4)
                header[4:8] = version.encode()[:4].ljust(4)
                header[8:12] = (keyfile if keyfile != "-" else "    ").encode()[:4].ljust(4)
                header[36] = number(prefix) & 255
                struct.pack_into("<h", header, 37, number(reclen))
            elif what == "bytes8":
                extra = (number(words[1]) & 255, number(words[2]) & 255)
            elif what in ("screen", "field"):
                texts = split_texts(rest) if sep else []
                (screen if what == "screen" else fields).append(item(words[1:9], texts, extra))
                extra = (0, 0)
            else:
                raise SystemExit("unknown statement: " + line)
    if header is None:
        raise SystemExit("no header statement")

    def table(items):
        t = bytearray(25)
        struct.pack_into("<H", t, 0, len(items))
        return bytes(t) + b"".join(items)

    screen_table = table(screen)
    field_table = table(fields)
    struct.pack_into("<I", header, 43, 100)
    struct.pack_into("<I", header, 39, 100 + len(screen_table))
    with open(output, "wb") as out:
        out.write(bytes(header) + screen_table + field_table)


if __name__ == "__main__":
    sys.exit(main())
