#!/usr/bin/env python3
"""Lists the mutable globals a static library defines and fails when any is
not on the allowed list.

    globalscheck.py NM LIBRARY [--below LIB ...] [--allow NAME ...]
                    [--listed DOC HEADING]

A global is a data symbol of the library's own (zero-filled, initialised or
unique: nm's B, b, D, d and u), file-local ones and function-local statics
included. An inline variable of a lower folder's header is emitted into every
unit that uses it: symbols the --below libraries define as well are theirs,
not this library's. Tables named as constants (kName) are not state; an
allowed NAME is a symbol as nm -C writes it, without "[abi:cxx11]" and with
the argument lists of functions left empty ("Warned()::s").

With --listed, the allowed names are also those the markdown file DOC lists
under the heading HEADING (the `names` a bullet line gives before its
colon, "- `A`, `B`: why", down to the next heading of the same or a higher
level), and a name listed there that the
library does not define fails as well: the list and the code cannot drift.
Exit 0: none other; 1: some, listed one a line; 2: nm failed or bad usage.
"""
import re
import subprocess
import sys

SKIP = re.compile(r"^(guard variable|typeinfo|vtable|VTT|construction vtable|std::|__|\.|DW\.ref)")


def last_name(symbol):
    # "(anonymous namespace)::Scan", "Messages()::list", "X[abi:cxx11]"
    name = symbol.replace("[abi:cxx11]", "")
    depth, cut = 0, 0
    for i, c in enumerate(name):
        if c in "(<":
            depth += 1
        elif c in ")>":
            depth -= 1
        elif c == ":" and depth == 0 and name[i + 1:i + 2] == ":":
            cut = i + 2
    return name[cut:]


def plain_name(symbol):
    # "Begin(std::basic_string_view<char> )::counter" -> "Begin()::counter";
    # "(anonymous namespace)" stays.
    name = symbol.replace("[abi:cxx11]", "")
    out, depth = [], 0
    i = 0
    while i < len(name):
        if depth == 0 and name.startswith("(anonymous namespace)", i):
            out.append("(anonymous namespace)")
            i += len("(anonymous namespace)")
            continue
        c = name[i]
        if c == "(":
            if depth == 0:
                out.append("(")
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                out.append(")")
        elif depth == 0:
            out.append(c)
        i += 1
    return "".join(out)


def listed_names(doc, heading):
    """The `names` the bullet lines under the heading give before their colon,
    down to the next heading of the same or a higher level; None when the
    heading is absent."""
    level = len(heading) - len(heading.lstrip("#"))
    names, inside, found = set(), False, False
    with open(doc, encoding="utf-8") as f:
        for line in f:
            stripped = line.rstrip("\n")
            if stripped.startswith("#"):
                this = len(stripped) - len(stripped.lstrip("#"))
                if inside and this <= level:
                    break
                if stripped == heading:
                    inside = found = True
                continue
            if inside and stripped.lstrip().startswith("- ") and "`: " in stripped:
                names.update(re.findall(r"`([^`]+)`", stripped.split("`: ", 1)[0] + "`"))
    return names if found else None


def data_symbols(nm, library):
    out = subprocess.run([nm, "-C", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    found = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("B", "b", "D", "d", "u"):
            symbol = parts[2]
            if not SKIP.match(symbol) and "::{lambda(" not in symbol:
                found.add(plain_name(symbol))
    return found


def main(argv):
    if len(argv) < 3:
        print("usage: globalscheck.py NM LIBRARY [--below LIB ...] [--allow NAME ...]", file=sys.stderr)
        return 2
    nm, library = argv[1], argv[2]
    below, allowed, listing, into = [], set(), [], None
    for a in argv[3:]:
        if a in ("--below", "--allow", "--listed"):
            into = a
        elif into == "--below":
            below.append(a)
        elif into == "--allow":
            allowed.add(plain_name(a))
        elif into == "--listed" and len(listing) < 2:
            listing.append(a)
        else:
            print(f"globalscheck.py: unexpected argument {a}", file=sys.stderr)
            return 2
    if into == "--listed" and len(listing) != 2:
        print("globalscheck.py: --listed takes a file and a heading", file=sys.stderr)
        return 2
    listed = set()
    if listing:
        try:
            listed = listed_names(*listing)
        except OSError as e:
            print(f"cannot read {listing[0]}: {e}", file=sys.stderr)
            return 2
        if listed is None:
            print(f"{listing[0]} has no heading {listing[1]!r}", file=sys.stderr)
            return 2
    try:
        own = data_symbols(nm, library)
        for lib in below:
            own -= data_symbols(nm, lib)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"nm failed: {e}", file=sys.stderr)
        return 2
    found = sorted(s for s in own if not re.match(r"^k[A-Z]", last_name(s)) and s not in allowed | listed)
    for symbol in found:
        print(symbol)
    stale = sorted(listed - own)
    for name in stale:
        print(f"listed but not defined: {name}")
    return 1 if found or stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
