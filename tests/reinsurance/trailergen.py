#!/usr/bin/env python3
"""Writes a trailer file from a JSON description, straight from the column
tables of the layouts, and prints the value each line should give for each
asked duration (worked out here from the rules, not by the engine).

Description: {"K": 15, "C": 2, "older": false, "length": 0,
  "lines": [{"policy": "P0001", "cov": "01", "suffix": "0", "code": "0",
             "type": "A", "decade": "1", "status": " ", "kind": "A",
             "decimals": "0", "reinsurer": "  ", "marker": " ",
             "values": [..] | "steps": [[amount, years], ..] | "p": {...},
             "raw": "text placed in the values area",
             "durations": [3, 7]}],
  "cut": 0}
Output: the file, and on stdout one line per line and duration:
  "<line index> <duration> <value or none>".
"""
import json
import sys


def layout(k, c, older):
    s = k + c - (1 if older else 0)
    if k >= 15:
        return dict(short=False, suffix=s, code=s + 1, type=s + 2, decade=s + 3, status=s + 4, kind=s + 5,
                    decimals=s + 6, reinsurer=s + 7, marker=s + 9, values=s + 10, width=9)
    return dict(short=True, suffix=s, code=s + 1, status=s + 2, type=s + 3, decade=s + 4, values=s + 5,
                reinsurer=69, kind=72, width=8)


def put(buf, at, text):
    for i, ch in enumerate(text.encode('latin-1')):
        if at + i < len(buf):
            buf[at + i] = ch


def values_area(line, lay):
    w = lay['width']
    area = bytearray(b' ' * 120)
    if 'raw' in line:
        put(area, 0, line['raw'])
    elif line.get('kind') == 'A':
        start, steps = line['start'], line['steps']
        put(area, 0, str(start).rjust(w))
        for i, (amount, years) in enumerate(steps, 1):
            put(area, 8 * i if lay['short'] else 8 * i + 1, str(amount).rjust(8))
            put(area, (55 if lay['short'] else 56) + 2 * i, str(years).rjust(2))
    elif line.get('kind') == 'P':
        p = line['p']
        for i, rate in enumerate(p['rates']):
            put(area, 5 * i, str(rate).rjust(5))
        put(area, 50, p['sub'])
        put(area, 51, str(p['period']).rjust(2 if lay['short'] else 3))
        put(area, 57 if lay['short'] else 54, str(p.get('first', 0)).rjust(5))
        put(area, 62 if lay['short'] else 59, str(p.get('renewal', 0)).rjust(5))
    else:
        for i, v in enumerate(line.get('values', [])):
            put(area, i * w, str(v).rjust(w))
    return area


def expected(line, d, o=0):
    """The value of a lone line of its coverage for duration d, or None."""
    digit = line['decade']
    first = 90 if digit == '0' else (ord(digit) - ord('1')) * 10
    kind, t = line.get('kind'), line['type']
    if t not in 'ACEFMNPQ':
        return None
    if first >= d and t != 'A':
        return None
    if kind == 'A':
        start, value = first, line['start']
        if start > d:
            return None
        steps = list(line['steps']) + [[0, 0]] * (6 - len(line['steps']))
        for amount, years in steps:
            if start < d:
                n = min(years, d - start)
                value -= n * amount
                start += n
            else:
                start += years
        return value if start >= d else None
    if kind == 'P':
        p = line['p']
        period = p['period'] or 99
        if p['sub'] == 'A':
            return p['rates'][0] if d + o < period else p['rates'][1]
        if p['sub'] == 'F':
            k = (d - first - 1) // period + 1 if d - first - 1 >= 0 else 1
            return None if k >= 11 else p['rates'][k - 1]
        return 0
    if first < d <= first + 10:
        vals = line.get('values', [])
        return vals[d - first - 1] if d - first - 1 < len(vals) else 0
    return None


def main():
    desc = json.load(open(sys.argv[1]))
    out = sys.argv[2]
    k, c, older = desc['K'], desc['C'], desc.get('older', False)
    lay = layout(k, c, older)
    length = 96 if older else desc.get('length') or (lay['values'] + 90 + 2 if not lay['short'] else 90)
    records = []
    for idx, line in enumerate(desc['lines']):
        buf = bytearray(b' ' * (length - 2))
        put(buf, 0, line['policy'].ljust(k)[:k])
        put(buf, k, line.get('cov', '0' * c).ljust(c)[:c])
        put(buf, lay['values'], values_area(line, lay)[:max(0, length - 2 - lay['values'])].decode('latin-1'))
        put(buf, lay['suffix'], line.get('suffix', '0'))
        put(buf, lay['code'], line.get('code', '0'))
        put(buf, lay['type'], line['type'])
        put(buf, lay['decade'], line['decade'])
        status = line.get('status', ' ')
        if status == 'taken':
            buf[lay['status']] = 254
        else:
            put(buf, lay['status'], status)
        put(buf, lay['kind'], line.get('kind', 'V'))
        if not lay['short']:
            put(buf, lay['decimals'], line.get('decimals', '0'))
            put(buf, lay['marker'], line.get('marker', ' '))
        put(buf, lay['reinsurer'], line.get('reinsurer', '  '))
        records.append((bytes(b & 0x7F for b in buf), idx, bytes(buf) + b'\r\n'))
    records.sort(key=lambda r: (r[0], r[1]))
    data = b''.join(r[2] for r in records)
    cut = desc.get('cut', 0)
    if cut:
        data = data[:-cut]
    open(out, 'wb').write(data)
    for idx, line in enumerate(desc['lines']):
        for d in line.get('durations', []):
            v = expected(line, d, line.get('offset', 0))
            print(idx, d, 'none' if v is None else v)


if __name__ == '__main__':
    main()
