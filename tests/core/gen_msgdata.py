#!/usr/bin/env python3
"""Independent maker of ERRORS.VTX and EKXX00.HLP from their text sources,
written from the byte tables alone, so the tests can compare it with
vtmkdata's output.

    gen_msgdata.py errors errors.txt ERRORS.VTX
    gen_msgdata.py help help.txt EKXX00.HLP
"""
import struct
import sys


def lines_of(path):
    with open(path, 'rb') as f:
        data = f.read()
    out = data.split(b'\n')
    if out and out[-1] == b'':
        out.pop()
    return [l[:-1] if l.endswith(b'\r') else l for l in out]


def errors(src, dst):
    records = {}
    for line in lines_of(src):
        if not line or line.startswith(b'#'):
            continue
        i = 0
        while i < len(line) and line[i:i + 1].isdigit():
            i += 1
        number = int(line[:i])
        text = line[i:].lstrip(b' \t').rstrip(b' \t')
        assert number not in records and len(text) <= 97
        records[number] = text
    with open(dst, 'wb') as f:
        for number in sorted(records):
            text = records[number]
            # u16 number, u8 length, 97 bytes of text (zero filled)
            f.write(struct.pack('<HB', number, len(text)) + text + b'\0' * (97 - len(text)))


def help_file(src, dst):
    topics = []
    for line in lines_of(src):
        if line.startswith(b'@topic '):
            topics.append([line[7:].rstrip(b' '), []])
            continue
        if not topics:
            continue
        recs = topics[-1][1]
        if line.startswith(b'@link '):
            recs.append((0, 0x80, line[6:]))
        elif line.startswith(b'@xlink '):
            recs.append((0, 0, line[7:]))
        elif line.startswith(b'@@'):
            recs.append((2, 0, line[1:]))
        else:
            recs.append((2, 0, line))
    blocks = []
    for name, recs in topics:
        while recs and recs[-1] == (2, 0, b''):
            recs.pop()
        block = b''
        for kind, flag, text in recs:
            if kind == 2:   # text line: length, type 2, 8 unused bytes, text at 11, zero byte
                body = bytes([2]) + b'\0' * 8 + text + b'\0'
            else:           # link: length, type 0, 3 unused bytes, flag at 6, text at 7, zero byte
                body = bytes([0]) + b'\0' * 3 + bytes([flag]) + text + b'\0'
            block += struct.pack('<H', len(body) + 2) + body
        assert len(block) <= 3000
        blocks.append(block)
    text_area = 100 + 18 * len(topics)
    header = bytearray(100)
    header[0:10] = b'EKXX00.HLP'
    struct.pack_into('<HI', header, 12, len(topics), text_area)
    index = b''
    offset = 0
    for (name, _), block in zip(topics, blocks):
        index += name.ljust(8, b' ') + b'\0' * 4 + struct.pack('<HI', len(block), offset)
        offset += len(block)
    with open(dst, 'wb') as f:
        f.write(bytes(header) + index + b''.join(blocks))


if __name__ == '__main__':
    {'errors': errors, 'help': help_file}[sys.argv[1]](sys.argv[2], sys.argv[3])
