#!/usr/bin/env python3
"""Writes menu definition files of the main menu from the column table of the
menu file format (Windows-1252 text, lines ended by CR LF):

    columns   1-50 program      51-53 access levels   54-65 image
              66-68 unused      69-80 flags           81-130 caption
              131-280 parameters ("NONE": no parameters)

Line 1 is a header, line 2 the title (columns 1-50); a '!' in column 1 marks a
comment line, a '?' a description of the item before.

    menugen.py test DIR          Test.mnu (every kind of line) and Sub.mnu
    menugen.py mainmenu DIR CODE Menus/MainMenu.CODE with one item
    menugen.py nested DIR N M    Menu00.mnu .. Menu<N-1>.mnu of M items each,
                                 file k naming file k+1 as a nested menu
    menugen.py circle DIR        Self.mnu naming itself; Ring.mnu naming
                                 RingSub.mnu, which names Ring.mnu
    menugen.py demo DIR CODE     Menus/MainMenu.CODE of the demo company: the
                                 transaction run, the statement viewer, the
                                 file manager and the print viewer
    menugen.py item PROGRAM LEVELS IMAGE FLAGS CAPTION PARAMETERS
                                 one item line on standard output

Only the Python standard library is used.
"""
import os
import sys


def field(text, width):
    """Text placed in a fixed column: blank-padded, never longer than width."""
    if isinstance(text, str):
        text = text.encode("cp1252")
    if len(text) > width:
        raise ValueError("%r is wider than %d columns" % (text, width))
    return text + b" " * (width - len(text))


def item(program, levels=b"", image=b"", flags=b"", caption=b"", parameters=b"", end=None):
    """One item line. `end` cuts the line after that many columns."""
    line = (field(program, 50) + field(levels, 3) + field(image, 12) + field(b"", 3) + field(flags, 12) +
            field(caption, 50))
    if isinstance(parameters, str):
        parameters = parameters.encode("cp1252")
    line += parameters  # the last field runs to the end of the line
    if end is not None:
        line = line[:end]
    return line


def write_menu(path, title, lines):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    body = [b"N7 MENU DEFINITION FILE", field(title, 50).rstrip()] + lines
    with open(path, "wb") as f:
        f.write(b"".join(l + b"\r\n" for l in body))


def test_files(out):
    """The reviewed test set: every kind of line the reader knows."""
    lines = [
        b"! a comment line, skipped whole",
        item("vtXX00P.EXE", "  ", "", "", "&File Manager", "### ?? [CF] PO"),
        b"?The indexed-file manager on the policy file",
        item("vtRE19P.EXE", "", "", "", "+Monthly &Extract", "### ?? [CF] 20240131 Q"),
        item("EKRE01.EXE", "", "", "", "+Extract part two", "### ?? [CF]"),
        item("Tools\\EKRE02.EXE", "", "", "", "Extract last part", "NONE"),
        item("vtRE10P.EXE", "35", "VIEWER", "", "SOA &Viewer", "### ?? [CF]"),
        item("Secret.EXE", "5 ", "", "", "Hidden for level 4", "### ?? [CF]"),
        item("vtZIP.EXE", "", "", "  Z", "&Zip the files", "### ?? [CF] ZIPS"),
        item("DOS\\EDIT", "", "", "", "DOS &Editor", "NONE"),
        item("Tools\\Viewer", "", "", "", "Tool viewer", "[CURRDIR]x.txt"),
        item("#SUBMENU", "", "", "", "&More", "### ?? [CF] Missing.mnu"),
        item("Area.EXE", "", "", "", b"Area m\xfd and m\xfd", "[TODAY]"),
        item("Short.EXE", "1", "", "", "Never seen", "", end=60),
        item("ThisProgramNameIsFarTooLong.EXE", "", "", "", "Long name", "NONE"),
        b"?A description of the long name",
        item("*RUN", "", "", "", "N7  R Retention run", "NONE"),
        b"! the end",
    ]
    write_menu(os.path.join(out, "Test.mnu"), "Test Menu", lines)
    sub = [
        item("vtXX06P.EXE", "", "", "", "Print &Viewer", "### ?? [CF] EKRE01IN.JAN"),
        item("vtXX03P.EXE", "", "", "", "&Ascii file", "### ?? [CF] POLICY.XTR"),
    ]
    write_menu(os.path.join(out, "Sub.mnu"), "Sub Menu", sub)


def nested_files(out, n, m):
    for k in range(n):
        lines = []
        for i in range(m):
            if i == 0 and k + 1 < n:
                lines.append(item("#NEXT", "", "", "", "&Next menu %d" % (k + 1),
                                  "### ?? [CF] Menu%02d.mnu" % (k + 1)))
            else:
                lines.append(item("vtXX00P.EXE", "", "", "", "Item %d.%d" % (k, i),
                                  "### ?? [CF] F%03d [TODAY] [SYSDIR] [USER]" % i))
        write_menu(os.path.join(out, "Menu%02d.mnu" % k), "Menu %d" % k, lines)


def circle_files(out):
    """Menu files that name each other in a circle."""
    write_menu(os.path.join(out, "Self.mnu"), "Self", [
        item("vtXX00P.EXE", "", "", "", "&File Manager", "### ?? [CF] PO"),
        item("#SELF", "", "", "", "&Again", "### ?? [CF] Self.mnu"),
    ])
    write_menu(os.path.join(out, "Ring.mnu"), "Ring", [
        item("vtXX00P.EXE", "", "", "", "&File Manager", "### ?? [CF] PO"),
        item("#RING", "", "", "", "&Sub menu", "### ?? [CF] RingSub.mnu"),
    ])
    write_menu(os.path.join(out, "RingSub.mnu"), "Ring sub", [
        item("vtXX06P.EXE", "", "", "", "Print &Viewer", "### ?? [CF] REPORT.PRN"),
        item("#BACK", "", "", "", "&Back", "### ?? [CF] Ring.mnu"),
    ])


def demo_menu(out, code):
    """The demo company's main menu: the monthly run (its caption's fifth
    character, 'l', opens the reinsurance run menu), then the suite's
    programs on the company's files."""
    write_menu(os.path.join(out, "Menus", "MainMenu." + code), "Demo main menu", [
        item("*RUN", "", "", "", "Monthly &run (transactions and valuation)", "NONE"),
        b"?The reinsurance run menu: the month's transaction run and the steps after it",
        item("vtRE10P.EXE", "", "", "", "SOA &Viewer", "### ?? [CF]"),
        item("vtXX00P.EXE", "", "", "", "&File Manager", "### ?? [CF] PO"),
        item("vtXX06P.EXE", "", "", "", "&Print Viewer", "### ?? [CF] REPORT.PRN"),
    ])


def main(argv):
    if len(argv) >= 3 and argv[1] == "test":
        test_files(argv[2])
    elif len(argv) >= 4 and argv[1] == "mainmenu":
        write_menu(os.path.join(argv[2], "Menus", "MainMenu." + argv[3]), "Main " + argv[3],
                   [item("vtXX00P.EXE", "", "", "", "Main of " + argv[3], "### ?? [CF] PO")])
    elif len(argv) >= 5 and argv[1] == "nested":
        nested_files(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) >= 3 and argv[1] == "circle":
        circle_files(argv[2])
    elif len(argv) >= 4 and argv[1] == "demo":
        demo_menu(argv[2], argv[3])
    elif len(argv) == 8 and argv[1] == "item":
        sys.stdout.buffer.write(item(*argv[2:8]) + b"\r\n")
    else:
        sys.stderr.write(__doc__)
        return 4
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
