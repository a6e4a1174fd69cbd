#!/usr/bin/env python3
"""Lists the mutable globals a static library defines and fails when any is
not on the allowed list.

    globalscheck.py NM LIBRARY [--below LIB ...] [--allow NAME ...]

A global is a data symbol of the library's own (zero-filled, initialised or
unique: nm's B, b, D, d and u), file-local ones and function-local statics
included. An inline variable of a lower folder's header is emitted into every
unit that uses it: symbols the --below libraries define as well are theirs,
not this library's. Tables named as constants (kName) are not state; an
allowed NAME is a symbol as nm -C writes it.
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


def data_symbols(nm, library):
    out = subprocess.run([nm, "-C", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    found = set()
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in ("B", "b", "D", "d", "u"):
            symbol = parts[2]
            if not SKIP.match(symbol) and "::{lambda(" not in symbol:
                found.add(symbol)
    return found


def main(argv):
    if len(argv) < 3:
        print("usage: globalscheck.py NM LIBRARY [--below LIB ...] [--allow NAME ...]", file=sys.stderr)
        return 2
    nm, library = argv[1], argv[2]
    below, allowed, into = [], set(), None
    for a in argv[3:]:
        if a in ("--below", "--allow"):
            into = a
        elif into == "--below":
            below.append(a)
        elif into == "--allow":
            allowed.add(a)
        else:
            print(f"globalscheck.py: unexpected argument {a}", file=sys.stderr)
            return 2
    try:
        own = data_symbols(nm, library)
        for lib in below:
            own -= data_symbols(nm, lib)
    except (OSError, subprocess.CalledProcessError) as e:
        print(f"nm failed: {e}", file=sys.stderr)
        return 2
    found = sorted(s for s in own if not re.match(r"^k[A-Z]", last_name(s)) and s not in allowed)
    for symbol in found:
        print(symbol)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
