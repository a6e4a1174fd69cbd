#!/usr/bin/env python3
"""Print files for the viewer and raw-printer tests, written from the byte
rules of printer-ready files, with what the programs must make of them
computed here independently. Python standard library only.

    vtxx06_gen.py all OUTDIR
        ff_none.prn ff_final.prn ff_middle.prn ff_leading.prn ff_block.prn
        pages1200.prn                 the form-feed cases and 1,200 pages;
                                      NAME.offsets lists each page's offset
        ops.prn                       the operations pages (two pages)
        span.prn                      70,000 bytes, "NEEDLE" across the
                                      32000-byte boundary at offset 31997
        setup_esc0.prn setup_none.prn setup_prefix.prn setup_far.prn
                                      NAME.setup: the set-up bytes
        ten.prn twelve.prn            ten and twelve pages with a set-up
                                      (ten.prn.setup);
                                      "SECRETWORD" printed on page 9 of
                                      twelve.prn only, "10U" inside ESC(10U
        ten_3_5.out ten_5_3.out       the output file after opening
                                      ten.prn (page 1 drawn), printing 3..5
                                      (5..3), the last page printed drawn,
                                      and the end of the program
    vtxx06_gen.py duplex OUTDIR
        dup_final.prn dup_nofinal.prn dup_plain.prn   five pages (with and
                                      without a final form feed, with and
                                      without a set-up), pages across the
                                      256-byte and 64 KiB boundaries;
                                      NAME.job1 NAME.job2 the two manual-
                                      duplex jobs with page numbers,
                                      NAME.plain1 NAME.plain2 without them
    vtxx06_gen.py output OUTDIR FILE FIRST LAST BEFORE AFTER NAME
        NAME: the output file of FILE after BEFORE page drawings in
        landscape, printing FIRST..LAST, AFTER drawings, the end
    vtxx06_gen.py big OUTDIR PAGES BYTES
        big.prn: PAGES pages of about BYTES bytes in all
"""
import os
import sys

ESC = b"\x1b"
FF = b"\x0c"
LANDSCAPE = ESC + b"&l1O"
PORTRAIT = ESC + b"&l0O"
FRONT = ESC + b"&a1G"
RESET = ESC + b"E"


def page_offsets(data):
    """Page 1 at 0; page k after the (k-1)-th form feed; no empty page after
    a final form feed."""
    offsets = [0]
    for i, b in enumerate(data):
        if b == 12 and i + 1 < len(data):
            offsets.append(i + 1)
    return offsets


def pages_of(data):
    offs = page_offsets(data)
    pages = []
    for k, start in enumerate(offs):
        end = data.find(FF, start)
        if end < 0:
            end = len(data)
        pages.append(data[start:end])
    return pages


def setup_of(data):
    """The bytes before the last ESC at offsets 1 to 130."""
    head = data[:131]
    for k in range(min(130, len(head) - 1), 0, -1):
        if head[k] == 27:
            return head[:k]
    return b""


def write(out, name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def write_offsets(out, name, data):
    write(out, name + ".offsets", "".join("%d\n" % o for o in page_offsets(data)).encode())


def ops_file():
    p1 = b"".join([
        ESC + b"E",
        ESC + b"&l0S",                      # before any text: ignored
        ESC + b"&l1O",
        ESC + b"(s0p10h12V",
        ESC + b"(s1B",
        ESC + b"&a10L",
        ESC + b"*p100x200Y",
        b"First line", b"\r\n",
        b"Second line", b"\r",
        b"Third line", b"\n",
        b"After LF",
        ESC + b"*p+30X",
        b"Top",
        ESC + b"*p300x600Y", ESC + b"*c300a6b0P",
        ESC + b"*p300x700Y", ESC + b"*c600a60b0P",
        ESC + b"&l8D", b"\r\n", b"Eight per inch", b"\r\n", b"next",
        ESC + b"&l0C", ESC + b"&l0D", ESC + b"(s0H", ESC + b"(s0V",
        b"\r\n", b"Zero values kept",
        ESC + b"*p100x1000Y",
        b"".join(bytes([65 + i % 26]) for i in range(300)),
        b"\r\n", b"Find FINDME here",
        ESC + b"&l0S",                      # after text: the page ends
        b"never drawn",
    ])
    p2 = b"".join([
        ESC + b"&l0O",
        ESC + b"*p100x100Y", b"Portrait page",
        ESC + b"*p100x300Y", ESC + b"*c600a60b0P",
        b"\r\n", b"After the rule",
    ])
    return p1 + FF + p2 + FF


def numbered_pages(count, setup, words=None):
    out = bytearray(setup)
    for n in range(1, count + 1):
        out += ESC + b"*p100x%dY" % (100 + 0)
        out += b"Report page %d of %d\r\n" % (n, count)
        for line in range(5):
            out += b"line %d of page %d\r\n" % (line + 1, n)
        if words and n in words:
            out += words[n]
        out += FF
    return bytes(out)


TEN_SETUP = ESC + b"E" + ESC + b"&l1O" + ESC + b"&l8D" + ESC + b"(s0p12h10V" + ESC + b"&a5L"


def drawing_orientations(page, portrait):
    """The orientation commands a drawing of `page` writes: one for the
    drawing itself, one per ESC&l#O command it reaches."""
    out = [PORTRAIT if portrait else LANDSCAPE]
    i = 0
    while True:
        i = page.find(ESC + b"&l", i)
        if i < 0:
            break
        j = i + 3
        while j < len(page) and not (65 <= page[j] <= 90):
            j += 1
        if j < len(page) and page[j] == ord("O"):
            tok = page[i:j + 1]
            portrait = tok == PORTRAIT
            out.append(PORTRAIT if portrait else LANDSCAPE)
        i = j + 1
    return b"".join(out), portrait


def output_file(data, first, last, drawn_before, drawn_after):
    """drawn_before / drawn_after: the page numbers drawn before and after the
    printing, in order."""
    pages = pages_of(data)
    count = len(pages)
    out = bytearray(setup_of(data))
    portrait = False
    for n in drawn_before:
        o, portrait = drawing_orientations(pages[n - 1], portrait)
        out += o
    first = min(first, count)
    last = min(last, count)
    n = max(1, first)
    printed = [n]
    while n < last:
        n += 1
        printed.append(n)
    for n in printed:
        out += FRONT + pages[n - 1]
    for n in drawn_after:
        o, portrait = drawing_orientations(pages[n - 1], portrait)
        out += o
    out += RESET
    return bytes(out)


def span_file():
    data = bytearray(b"x" * 70000)
    for i in range(0, 70000, 997):
        data[i] = 12 if i % 5 == 0 else ord("y")
    data[31997:32003] = b"NeEdLe"
    return bytes(data)


def all_files(out):
    cases = {
        "ff_none.prn": b"No form feed at all\r\n",
        "ff_final.prn": b"page one\r\n" + FF + b"page two\r\n" + FF,
        "ff_middle.prn": b"page one\r\n" + FF + b"page two without a final form feed",
        "ff_leading.prn": FF + b"page two\r\n" + FF,
        "ff_block.prn": b"a" * 31999 + FF + b"b" * 100 + FF,
        "pages1200.prn": b"".join(b"page %d\r\n" % n + FF for n in range(1, 1201)),
    }
    for name, data in cases.items():
        write(out, name, data)
        write_offsets(out, name, data)
    ops = ops_file()
    write(out, "ops.prn", ops)
    write_offsets(out, "ops.prn", ops)
    write(out, "span.prn", span_file())
    setups = {
        "setup_esc0.prn": ESC + b"E" + b"text only, no further escape" * 5,
        "setup_none.prn": b"plain text, no escape at all\r\n",
        "setup_prefix.prn": TEN_SETUP + b"page text\r\n" + FF,
        "setup_far.prn": b"t" * 140 + ESC + b"E" + b"text\r\n",
    }
    for name, data in setups.items():
        write(out, name, data)
        write(out, name + ".setup", setup_of(data))
    ten = numbered_pages(10, TEN_SETUP)
    write(out, "ten.prn", ten)
    write_offsets(out, "ten.prn", ten)
    write(out, "ten.prn.setup", setup_of(ten))
    write(out, "ten_3_5.out", output_file(ten, 3, 5, [1], [5]))
    write(out, "ten_5_3.out", output_file(ten, 5, 3, [1], [5]))
    twelve = numbered_pages(12, TEN_SETUP, {9: b"the SECRETWORD is here\r\n",
                                             4: ESC + b"(10U" + b"symbol set\r\n"})
    write(out, "twelve.prn", twelve)
    write_offsets(out, "twelve.prn", twelve)


def stamp(n):
    return ESC + b"(10U" + ESC + b"(s1p6v5T" + ESC + b"*p60x2450Y" + ESC + b"&a90P" + b"%d" % n + ESC + b"&a0P" + FF


def duplex_jobs(data, numbers):
    """The even pages after the set-up, then the odd pages of the whole file
    and ESC E; with numbers a page's closing form feed becomes its stamp."""
    def pages(text):
        parts = text.split(FF)
        out = []
        for i, part in enumerate(parts):
            closed = i < len(parts) - 1
            out.append((part, closed))
        if out and out[-1] == (b"", False):
            out.pop()
        return out

    def page_bytes(part, closed, n):
        if not closed:
            return part
        return part + (stamp(n) if numbers else FF)

    setup = setup_of(data)
    job1 = bytearray(setup)
    for i, (part, closed) in enumerate(pages(data[len(setup):])):
        n = i + 1
        if n % 2 == 0:
            job1 += page_bytes(part, closed, n)
    job2 = bytearray()
    for i, (part, closed) in enumerate(pages(data)):
        n = i + 1
        if n % 2 == 1:
            job2 += page_bytes(part, closed, n)
    job2 += RESET
    return bytes(job1), bytes(job2)


def duplex_files(out):
    sizes = [300, 70000, 1000, 65536 + 5, 200]   # page 2 crosses 64 KiB, page 1 256 bytes
    def body(n, size):
        line = b"duplex page %d " % n
        return (line * (size // len(line) + 1))[:size]
    with_setup = TEN_SETUP
    files = {
        "dup_final.prn": with_setup + b"".join(body(n + 1, s) + FF for n, s in enumerate(sizes)),
        "dup_nofinal.prn": with_setup + FF.join(body(n + 1, s) for n, s in enumerate(sizes)),
        "dup_plain.prn": b"".join(body(n + 1, s) + FF for n, s in enumerate(sizes)),
    }
    for name, data in files.items():
        write(out, name, data)
        j1, j2 = duplex_jobs(data, True)
        write(out, name + ".job1", j1)
        write(out, name + ".job2", j2)
        p1, p2 = duplex_jobs(data, False)
        write(out, name + ".plain1", p1)
        write(out, name + ".plain2", p2)


def big_file(out, pages, size):
    per = max(size // pages, 16)
    with open(os.path.join(out, "big.prn"), "wb") as f:
        body = bytearray()
        for n in range(1, pages + 1):
            head = b"page %d " % n
            filler = (b"The quick brown fox " * (per // 20 + 1))[: max(per - len(head) - 1, 0)]
            body += head + filler + FF
            if len(body) > (8 << 20):
                f.write(body)
                body = bytearray()
        f.write(body)


def main(argv):
    if len(argv) >= 3 and argv[1] == "all":
        os.makedirs(argv[2], exist_ok=True)
        all_files(argv[2])
    elif len(argv) == 3 and argv[1] == "duplex":
        os.makedirs(argv[2], exist_ok=True)
        duplex_files(argv[2])
    elif len(argv) == 9 and argv[1] == "output":
        with open(argv[3], "rb") as f:
            data = f.read()
        before = [int(x) for x in argv[6].split(",") if x]
        after = [int(x) for x in argv[7].split(",") if x]
        write(argv[2], argv[8], output_file(data, int(argv[4]), int(argv[5]), before, after))
    elif len(argv) == 5 and argv[1] == "big":
        big_file(argv[2], int(argv[3]), int(argv[4]))
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
