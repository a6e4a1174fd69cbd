#!/usr/bin/env python3
"""Writes the books the transaction engine's tests run on: an extract, its
EXTRACT layout file and a renewal file, from the byte rules alone (Python
standard library only).

  * an extract record is L bytes ending in CR LF; numbers are blank-filled
    digits right-aligned, dates 8 digits yyyymmdd; the policy key of a
    header record begins with byte 1, of a trailer record with byte 254;
  * a layout line is the name in columns 1-25, the position in 26-29, then
    ",width,"description"";
  * a renewal record is 28 bytes: the policy key (25: policy number padded
    to 21, the suffix number in 22-23, the count letter in 24), a flag byte
    (bit 7: a trailer reversal is pending), a spare byte and an extension
    byte (not 0: five more bytes follow).

Usage: bookgen.py BOOK OUTPUT_FOLDER
  driver    EXTRACT.cnf, BOOK.XTR and BOOK.REN for the driver's tests
  program   EXTRACT.cnf and EKRE01IN.XTR for a run of vtre01: a header, a
            status-95 record, an invalid policy date and a trailer
  nocr      as program, with a record whose final CR is missing
  json FILE a book described in FILE: {"extract": NAME, "records": [...],
            "renewal": NAME, "renewals": [...]}; a record is an object of
            layout names and texts; "policy_width" widens the policy key
            (the record grows by as much); ("header": true and "trailer": true make
            those records, "cr": false leaves the final CR out); a renewal is
            an object with "number", "suffix", "count", "flag", "extension"
  trailer JSON FILE
            a trailer file from the column tables of its two layouts (policy
            key K, coverage part C, suffix character, trailer code, type,
            decade, status, value kind, decimals, reinsurer, marker, values)
            and, on stdout, "<line> <duration> <value|none>" for each line and
            asked duration worked out from the schedule rules ("amount" and
            "reinsurer" lines give the amounts a lookup stores); description:
            {"K": 15, "C": 2, "older": false, "length": 0, "cut": 0,
             "lines": [{"policy", "cov", "suffix", "code", "type", "decade",
             "status" (" ", "taken" for 254), "kind", "decimals", "reinsurer",
             "marker", "values" | "start"+"steps" | "p": {"sub", "period",
             "rates", "first", "renewal"} | "raw", "durations", "offset"}]}
  treaties JSON FOLDER
            ty.ops and rs.ops (vtrefdump make FOLDER FILE makes TY and RS of
            them) from {"treaties": [{"key", "name", "reinsurer", "currency",
            "codes", "capacity": [[limit, share], ...], "max_auto", "min_cess",
            "max_auto_all", "cumulative", and any pricing term of
            refgen.TY_PRICING ("allowance_table", "allowance_codes",
            "premium_charge" ...)}], "retention": [{"key", "amount"}]};
            a limit may be {"ref": "AB0", "high": 33768} for a reference to the
            retention schedule (the schedule letters packed 5 + 5 + 6 bits,
            the high word the factor in thousandths with bit 15 set)
  changes DESCRIPTION FOLDER
            next month's extract with one change per policy and the expected
            message, code, bit and change date (see bookgen_changes.py)
  inforce LAYOUT_FOLDER THIS NEXT [STATUSES]
            next month's extract of the same book, processed marks cleared,
            with optional status changes (see bookgen_inforce.py)
  rns JSON FILE
            a specified-reinsurance file: {"layout": 1 or 2, "records": [{"key",
            "code", "type", "kind", "more", "status", "skip", "slots": [{"reinsurer",
            "id", "amount", "letter", "v1", "v2", "v3", "treaty"}]}]}; records are
            written in the order given (the caller sorts them)
  allowances FOLDER
            a month of new business whose treaties carry allowances, fees,
            charges and a charge-back key, with riders priced on their
            plans' own premium periods, every amount worked out by hand (see
            bookgen_allowances.py)
  largefaces FOLDER --policies N --face F
            a month of N policies of face F on the scenario company, its
            reinsurers taking any excess (see bookgen_largefaces.py)
"""

import json

import os
import sys

RECORD = 120  # bytes, CR LF included

# name, position, width (name masks as the layout file tests them)
FIELDS = [
    ("POLICY NUMBER", 1, 10),
    ("POLICY SEQ", 11, 2),
    ("JOINT SEQUENCE", 13, 1),
    ("STATUS", 14, 2),
    ("POLICYDATE", 16, 8),
    ("INSUREDBIRTH", 24, 8),
    ("AGEXISSUE", 32, 2),
    ("RATINGAGEZ", 34, 2),
    ("FACEX", 36, 9),
    ("PLAN", 45, 10),
    ("MANUAL ACTION", 55, 1),
    ("PRI MARKER", 56, 1),
    ("TABLERATING", 57, 1),
    ("SORT ORDER", 58, 1),
    ("BENEFITPERIOD", 59, 3),
    ("OCCUPATION", 62, 2),
    ("BENEFITPERIOD 2", 64, 3),
    ("REICODE", 67, 2),
    ("CEDEDAM", 69, 9),
    ("REVOA", 78, 9),
    ("CASHVALUE", 87, 9),
    ("B OPTION", 96, 1),
    ("CHANGE", 97, 8),
    ("AJOIT JOINT CODE", 105, 1),
]
POS = {n: (p, w) for n, p, w in FIELDS}


def set_policy_width(width):
    """Widens the policy key to `width` characters; the fields after it and
    the record move on by the difference."""
    global RECORD, FIELDS, POS
    shift = width - 10
    FIELDS = [(n, p if p == 1 else p + shift, width if n == "POLICY NUMBER" else w) for n, p, w in FIELDS]
    POS = {n: (p, w) for n, p, w in FIELDS}
    RECORD += shift


def add_field(name, width):
    """A further layout field at the end of the record, before CR LF."""
    global RECORD, POS
    FIELDS.append((name, RECORD - 1, width))
    POS = {n: (p, w) for n, p, w in FIELDS}
    RECORD += width


def layout():
    out = "*" + " " * 24 + "%4d" % RECORD + "\r\n"
    for name, pos, width in FIELDS:
        out += name.ljust(25) + ("%-4d" % pos) + ',%d,"%s"\r\n' % (width, name.lower())
    return out.encode("latin-1")


def record(values, cr=True):
    buf = bytearray(b" " * RECORD)
    for name, text in values.items():
        pos, width = POS[name]
        data = text.encode("latin-1") if isinstance(text, str) else bytes(text)
        if len(data) > width:
            raise ValueError("%s: %r is wider than %d" % (name, text, width))
        if isinstance(text, str) and text.strip().isdigit() and name not in ("POLICY NUMBER", "PLAN"):
            data = data.rjust(width)
        else:
            data = data.ljust(width)
        buf[pos - 1:pos - 1 + width] = data
    buf[RECORD - 2] = 13 if cr else 32
    buf[RECORD - 1] = 10
    return bytes(buf)


def policy(number, status="1", date="20200115", insured="0", face="100000", **more):
    v = {
        "POLICY NUMBER": number, "POLICY SEQ": "0", "JOINT SEQUENCE": insured, "STATUS": status,
        "POLICYDATE": date, "INSUREDBIRTH": "19700101", "AGEXISSUE": "50", "RATINGAGEZ": "50",
        "FACEX": face, "PLAN": "WL", "TABLERATING": " ",
    }
    v.update(more)
    return record(v)


def header():
    return record({"POLICY NUMBER": "\x01HEADER"})


def trailer():
    return record({"POLICY NUMBER": "\xfeTRAILER"})


def renewal(number, suffix="00", count=" ", flag=0, extension=None):
    key = number.ljust(21) + suffix + count + " "
    data = key.encode("latin-1") + bytes([flag, 0, 1 if extension else 0])
    if extension:
        data += bytes(extension)
    return data


def options(argv, opts):
    """Fills `opts` (option -> value, its defaults given) from the "--name value"
    pairs of `argv`. Returns the one argument that is not an option (the
    folder); None when it is missing, or an argument is unknown or a second
    folder."""
    args = list(argv)
    folder = None
    while args:
        a = args.pop(0)
        if a in opts and args:
            opts[a] = args.pop(0)
        elif folder is None and not a.startswith("--"):
            folder = a
        else:
            return None
    return folder


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def driver(folder):
    recs = [
        header(),
        policy("P000000010"),
        policy("P000000020", status="95"),
        policy("P000000030", date="20250101"),
        policy("P000000040", date="20231301"),
        policy("P000000050", **{"AJOIT JOINT CODE": "J"}),
        policy("P000000050", insured="1", **{"AJOIT JOINT CODE": "J"}),
        policy("P000000060"),
        trailer(),
    ]
    write(folder, "EXTRACT.cnf", layout())
    write(folder, "BOOK.XTR", b"".join(recs))
    rens = [renewal("P000000005"), renewal("P000000025"), renewal("P000000050"),
            renewal("P000000070"), renewal("P000000080"), renewal("P000000080")]
    write(folder, "BOOK.REN", b"".join(rens))
    # The same book without header and trailer: renewals after the last
    # extract record reach the loop after it.
    write(folder, "PLAIN.XTR", b"".join(recs[1:-1]))


def program(folder, cr=True):
    recs = [
        header(),
        policy("P000000020", status="95"),
        policy("P000000040", date="20231301"),
    ]
    if not cr:
        v = {"POLICY NUMBER": "P000000045", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
             "POLICYDATE": "20200115", "TABLERATING": " "}
        recs.append(record(v, cr=False))
    recs.append(trailer())
    write(folder, "EXTRACT.cnf", layout())
    write(folder, "EKRE01IN.XTR", b"".join(recs))


def from_json(path):
    with open(path, encoding="latin-1") as f:
        description = json.load(f)
    if "policy_width" in description:
        set_policy_width(int(description["policy_width"]))
    for name, width in description.get("fields", []):
        add_field(name, int(width))
    folder = sys.argv[3] if len(sys.argv) > 3 else os.path.dirname(path)
    recs = []
    for r in description.get("records", []):
        if r.get("header"):
            recs.append(header())
        elif r.get("trailer"):
            recs.append(trailer())
        else:
            values = {k: v for k, v in r.items() if k != "cr"}
            recs.append(record(values, cr=r.get("cr", True)))
    write(folder, "EXTRACT.cnf", layout())
    write(folder, description.get("extract", "BOOK.XTR"), b"".join(recs))
    if "renewals" in description:
        data = b""
        for r in description["renewals"]:
            data += renewal(r["number"], r.get("suffix", "00"), r.get("count", " "), r.get("flag", 0),
                            r.get("extension"))
        write(folder, description.get("renewal", "BOOK.REN"), data)
    return 0


# ---- Trailer files ---------------------------------------------------------------

def trailer_layout(k, c, older):
    s = k + c - (1 if older else 0)
    if k >= 15:
        return dict(short=False, suffix=s, code=s + 1, type=s + 2, decade=s + 3, status=s + 4, kind=s + 5,
                    decimals=s + 6, reinsurer=s + 7, marker=s + 9, values=s + 10, width=9)
    return dict(short=True, suffix=s, code=s + 1, status=s + 2, type=s + 3, decade=s + 4, values=s + 5,
                reinsurer=69, kind=72, width=8)


def trailer_put(buf, at, text):
    for i, ch in enumerate(text.encode('latin-1')):
        if at + i < len(buf):
            buf[at + i] = ch


def trailer_values(line, lay):
    w = lay['width']
    area = bytearray(b' ' * 120)
    if 'raw' in line:
        trailer_put(area, 0, line['raw'])
    elif line.get('kind') == 'A':
        start, steps = line['start'], line['steps']
        trailer_put(area, 0, str(start).rjust(w))
        for i, (amount, years) in enumerate(steps, 1):
            trailer_put(area, 8 * i if lay['short'] else 8 * i + 1, str(amount).rjust(8))
            trailer_put(area, (55 if lay['short'] else 56) + 2 * i, str(years).rjust(2))
    elif line.get('kind') == 'P':
        p = line['p']
        for i, rate in enumerate(p['rates']):
            trailer_put(area, 5 * i, str(rate).rjust(5))
        trailer_put(area, 50, p['sub'])
        trailer_put(area, 51, str(p['period']).rjust(2 if lay['short'] else 3))
        trailer_put(area, 57 if lay['short'] else 54, str(p.get('first', 0)).rjust(5))
        trailer_put(area, 62 if lay['short'] else 59, str(p.get('renewal', 0)).rjust(5))
    else:
        for i, v in enumerate(line.get('values', [])):
            trailer_put(area, i * w, str(v).rjust(w))
    return area


def trailer_expected(line, d, o=0):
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


def trailer_file(json_path, out):
    desc = json.load(open(json_path))
    k, c, older = desc['K'], desc['C'], desc.get('older', False)
    lay = trailer_layout(k, c, older)
    length = 96 if older else desc.get('length') or (lay['values'] + 90 + 2 if not lay['short'] else 90)
    records = []
    for idx, line in enumerate(desc['lines']):
        buf = bytearray(b' ' * (length - 2))
        trailer_put(buf, 0, line['policy'].ljust(k)[:k])
        trailer_put(buf, k, line.get('cov', '0' * c).ljust(c)[:c])
        trailer_put(buf, lay['values'], trailer_values(line, lay)[:max(0, length - 2 - lay['values'])].decode('latin-1'))
        trailer_put(buf, lay['suffix'], line.get('suffix', '0'))
        trailer_put(buf, lay['code'], line.get('code', '0'))
        trailer_put(buf, lay['type'], line['type'])
        trailer_put(buf, lay['decade'], line['decade'])
        status = line.get('status', ' ')
        if status == 'taken':
            buf[lay['status']] = 254
        else:
            trailer_put(buf, lay['status'], status)
        trailer_put(buf, lay['kind'], line.get('kind', 'V'))
        if not lay['short']:
            trailer_put(buf, lay['decimals'], line.get('decimals', '0'))
            trailer_put(buf, lay['marker'], line.get('marker', ' '))
        trailer_put(buf, lay['reinsurer'], line.get('reinsurer', '  '))
        records.append((bytes(b & 0x7F for b in buf), idx, bytes(buf) + b'\r\n'))
    records.sort(key=lambda r: (r[0], r[1]))
    data = b''.join(r[2] for r in records)
    cut = desc.get('cut', 0)
    if cut:
        data = data[:-cut]
    open(out, 'wb').write(data)
    for idx, line in enumerate(desc['lines']):
        for d in line.get('durations', []):
            v = trailer_expected(line, d, line.get('offset', 0))
            print(idx, d, 'none' if v is None else v)
    # The amounts a lookup stores: the value over 10^decimals (long layout;
    # short lines and other digits: over 100), a reinsurer's over 100.
    for idx, line in enumerate(desc['lines']):
        for d in line.get('durations', []):
            v = trailer_expected(line, d, line.get('offset', 0))
            if v is None or line['type'] not in 'EFMNPQ':
                continue
            dec = line.get('decimals', '0') if k >= 15 else ' '
            div = 10 ** int(dec) if dec in ('0', '1', '2', '3', '4', '5') else 100
            print('amount', idx, d, '%.4g' % (v / div))
            rein = line.get('reinsurer', '  ')
            if rein.strip() and line.get('kind') in ('A', 'P'):
                print('reinsurer', idx, d, rein, '%.4g' % (v / 100))


# ---- treaties, retention schedules and specified reinsurance ----------------------------


def pack_letters(code):
    """The inverse of the three-letter packing: letter 1 in bits 3-7, letter 2
    in bits 0-2 (its high three bits) and 14-15 (its low two), letter 3 (A-Z,
    a-z, 0-9 as 0-61) in bits 8-13."""
    a = ord(code[0]) - 65
    b = ord(code[1]) - 65
    c3 = code[2]
    c = ord(c3) - 65 if c3.isupper() else ord(c3) - 97 + 26 if c3.islower() else ord(c3) - 48 + 52
    return (a << 3) | (b >> 2) | ((b & 3) << 14) | (c << 8)


def limit_value(v):
    if isinstance(v, dict):
        raw = (v["high"] << 16) | pack_letters(v["ref"])
        return raw - (1 << 32) if raw & 0x80000000 else raw
    return v


def treaty_files(json_path, folder):
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import refgen
    with open(json_path) as f:
        desc = json.load(f)
    os.makedirs(folder, exist_ok=True)
    lines = ["H TY 9 898 000a"]
    for t in desc.get("treaties", []):
        fields = {k: t[k] for k in ("currency", "codes", "cumulative") if k in t}
        fields["capacity"] = [(limit_value(l), s) for l, s in t.get("capacity", [])]
        for k in ("max_auto", "min_cess", "max_auto_all"):
            if k in t:
                fields[k] = limit_value(t[k])
        fields.update({k: t[k] for k in refgen.TY_PRICING if k in t})
        key, rec = refgen.treaty(t["key"], t.get("name", "T-" + t["key"]), 1, **fields)
        rec = bytearray(rec)
        # Open to every alpha code and table letter (bytes 53-54, 58-59 of the image).
        rec[11 + 53] = 0
        rec[11 + 54] = 255
        rec[11 + 58] = 0
        rec[11 + 59] = 255
        rec[11 + 56] = 255
        if "reinsurer" in t:
            rec[11 + 523:11 + 525] = refgen.text(t["reinsurer"], 2)
        lines.append("W %s %s" % (key.hex(), bytes(rec).hex()))
    with open(os.path.join(folder, "ty.ops"), "w") as f:
        f.write("\n".join(lines) + "\n")
    lines = ["H RS 10 150 000r"]
    for r in desc.get("retention", []):
        key, rec = refgen.retention(r["key"], r["amount"], classes=bytes([0, 255]), ages=(0, 255))
        lines.append("W %s %s" % (key.hex(), rec.hex()))
    with open(os.path.join(folder, "rs.ops"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


RNS_SLOTS = {  # layout -> kind -> (slots, identifier width, amount width, values, treaty)
    1: {"A": (6, 15, 9, False, False), "R": (4, 15, 9, True, False), "T": (4, 15, 9, False, True),
        "X": (3, 15, 9, True, True)},
    2: {"A": (6, 10, 8, False, False), "R": (4, 10, 8, True, False), "T": (4, 10, 8, False, True),
        "X": (3, 10, 8, True, True)},
}


def rns_record(layout, r):
    length = 186 if layout == 1 else 149
    b = bytearray(b" " * length)

    def put(at, data):
        data = data.encode("cp1252") if isinstance(data, str) else data
        b[at:at + len(data)] = data

    put(0, r["key"])
    kind = r.get("kind", "A")
    if layout == 1:
        put(15, (r.get("code", "") + "    ")[:4])
        b[19] = 0x80 if r.get("skip") else 0
        put(20, r.get("type", "O"))
        put(21, kind)
        put(22, "Y" if r.get("more") else " ")
        put(23, r.get("status", " "))
        at = 24
    else:
        code = r.get("code", "")
        if code:
            put(10, (code + "   ")[:3])
        put(14, r.get("type", "O"))
        put(15, kind)
        put(16, "Y" if r.get("more") else " ")
        put(17, r.get("status", " "))
        at = 18
    if r.get("used"):
        b[23 if layout == 1 else 17] |= 0x80
    slots, idw, amw, values, treaty = RNS_SLOTS[layout][kind]
    for s in r.get("slots", [])[:slots]:
        slot = (s.get("reinsurer", "  ") + "  ")[:2]
        slot += (s.get("id", "") + " " * idw)[:idw]
        amount = s.get("amount")
        slot += " " * amw if amount is None else ("%" + str(amw) + "d") % amount
        slot += s.get("letter", "O")
        if values:
            slot += ("%4s" % s["v1"]) if "v1" in s else "    "
            slot += ("%5s" % s["v2"]) if "v2" in s else "     "
            slot += ("%2s" % s["v3"]) if "v3" in s else "  "
        if treaty:
            slot += (s.get("treaty", "") + " " * 9)[:9]
        put(at, slot)
        at += len(slot)
    return bytes(b)


def rns_file(json_path, out):
    with open(json_path) as f:
        desc = json.load(f)
    layout = desc.get("layout", 1)
    data = b"".join(rns_record(layout, r) for r in desc["records"])
    with open(out, "wb") as f:
        f.write(data)
    return 0


def main():
    if sys.argv[1:2] == ["plans"]:  # plans, benefit groups, joint insureds, monthly faces: bookgen_plans.py
        sys.dont_write_bytecode = True  # nothing written into the source tree
        return __import__("bookgen_plans").main(sys.argv[2:])
    if sys.argv[1:2] == ["changes"]:  # next month's extract, one change per policy (bookgen_changes.py)
        sys.dont_write_bytecode = True
        return __import__("bookgen_changes").main(sys.argv[2:])
    if sys.argv[1:2] == ["inforce"]:  # next month's extract of the same book (bookgen_inforce.py)
        sys.dont_write_bytecode = True
        return __import__("bookgen_inforce").main(sys.argv[2:])
    if sys.argv[1:2] == ["pricing"]:  # rate tables and cessions with their pieces (bookgen_pricing.py)
        return __import__("bookgen_pricing").main(sys.argv[2:])
    if sys.argv[1:2] == ["bench"]:  # a large generated company for the benchmarks (bookgen_bench.py)
        sys.dont_write_bytecode = True
        return __import__("bookgen_bench").main(sys.argv[2:])
    if sys.argv[1:2] == ["scenario"]:  # a month of the transaction run (bookgen_scenario.py)
        sys.dont_write_bytecode = True
        return __import__("bookgen_scenario").main(sys.argv[2:])
    if sys.argv[1:2] == ["allowances"]:  # a month whose treaties and plans carry their pricing terms
        sys.dont_write_bytecode = True
        return __import__("bookgen_allowances").main(sys.argv[2:])
    if sys.argv[1:2] == ["largefaces"]:  # run sums past 32 bits with few policies (bookgen_largefaces.py)
        sys.dont_write_bytecode = True
        return __import__("bookgen_largefaces").main(sys.argv[2:])
    if sys.argv[1:2] == ["newbusiness"]:  # FOLDER [--month] (bookgen_newbusiness.py)
        sys.dont_write_bytecode = True
        return __import__("bookgen_newbusiness").main(sys.argv[2:])
    if len(sys.argv) == 4 and sys.argv[1] == "treaties":
        return treaty_files(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "rns":
        return rns_file(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "trailer":
        return trailer_file(sys.argv[2], sys.argv[3])
    if len(sys.argv) == 4 and sys.argv[1] == "json":
        return from_json(sys.argv[2])
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 4
    book, folder = sys.argv[1], sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    if book == "driver":
        driver(folder)
    elif book == "program":
        program(folder)
    elif book == "json":
        return from_json(folder)
    elif book == "nocr":
        program(folder, cr=False)
    else:
        sys.stderr.write("unknown book %s\n" % book)
        return 4
    return 0


if __name__ == "__main__":
    sys.exit(main())
