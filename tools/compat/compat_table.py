#!/usr/bin/env python3
"""The compatibility table of scripts/compat: its rows as Markdown, printed,
and with --doc written into docs/compatibility.md between the page's two
marker lines.

    compat_table.py --rows ROWS --machine TEXT --order CELL... [--doc PAGE]

ROWS holds one line per cell run, the script's fields joined by '|':
name, display, depth, Windows, Direct3D, start-up, modules drawn, mode
change, Escape ends, desktop after quit, message boxes, in a window, as expected
(yes/no/skipped), the day of the run. --order names every cell of the
matrix in its order.

Written into a page, the rows of the cells run replace theirs and the page's
other rows stay as they were, each with the day of its own run, so that a
run of a few cells updates only those; a cell skipped in this run (Xorg
without root) keeps the row it has. Rows of cells no longer in the matrix
go. Figures that differ from run to run
without saying anything about the cell (the lit pixels counted on a
monitor) are left out of the table; the script's own lines keep them.
"""
import argparse
import os
import re
import sys

START = "<!-- compat table start"
END = "<!-- compat table end"
HEADER = ("| cell | display | depth | Windows | Direct3D | start-up | modules drawn | "
          "mode change (Drivers menu) | Escape ends | desktop after quit | message boxes | "
          "in a window (Alt+Enter's command) | as expected | run |")
FIELDS = HEADER.count("|") - 1
DISPLAYS = {
    "desktop": "Xvfb, Wine virtual desktop",
    "xorg": "Xorg dummy, RandR",
    "monitors": "Xvfb, two screens by Xinerama (both at 0,0)",
    "beside": "Xephyr, two screens by Xinerama (side by side)",
}
# "draws at 1024x768 (3532 lit pixels on the monitor)": the count moves with
# every run; whether the monitor was lit is what the row says.
LIT_COUNT = re.compile(r"\(\d+ lit pixels on the monitor\)")


def markdown_row(line):
    fields = line.rstrip("\n").split("|")
    fields += [""] * (FIELDS - len(fields))
    name, display, depth, windows, renderer = fields[:5]
    fields[1] = DISPLAYS.get(display, display)
    fields[4] = "default" if renderer == "-" else renderer
    fields = [LIT_COUNT.sub("(lit on the monitor)", f) for f in fields]
    return name, "| " + " | ".join(fields[:FIELDS]) + " |"


def page_rows(lines):
    """The rows a page's table holds now, by cell name."""
    rows = {}
    inside = False
    for line in lines:
        if line.startswith(START):
            inside = True
        elif line.startswith(END):
            inside = False
        elif inside and line.startswith("| ") and not line.startswith("| cell |"):
            rows[line.split("|")[1].strip()] = line.rstrip("\n")
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", required=True)
    parser.add_argument("--machine", required=True)
    parser.add_argument("--order", nargs="+", required=True)
    parser.add_argument("--doc")
    args = parser.parse_args()

    with open(args.rows, encoding="utf-8") as f:
        lines = [line for line in f if line.strip()]
    run = dict(markdown_row(line) for line in lines)
    skipped = {markdown_row(line)[0] for line in lines if line.rstrip("\n").split("|")[FIELDS - 2:FIELDS - 1] == ["skipped"]}
    page = None
    rows = dict(run)
    if args.doc:
        with open(args.doc, encoding="utf-8") as f:
            page = f.read().split("\n")
        if not any(l.startswith(START) for l in page) or not any(l.startswith(END) for l in page):
            print(f"{args.doc}: no table markers", file=sys.stderr)
            return 2
        rows = page_rows(page)
        rows.update({name: row for name, row in run.items() if name not in skipped or name not in rows})
    ran = [n for n in args.order if n in run]
    ran_text = "every cell" if len(ran) == len(args.order) else ", ".join(ran)
    table = [f"Rows of {args.machine}, each with the day of its run (this run: {ran_text}):", "", HEADER,
             "|" + "---|" * FIELDS]
    table += [rows[name] for name in args.order if name in rows]
    print("\n".join(table))
    if page is not None:
        out, skip = [], False
        for line in page:
            if line.startswith(START):
                out.append(line)
                out.extend(table)
                skip = True
                continue
            if line.startswith(END):
                skip = False
            if not skip:
                out.append(line)
        with open(args.doc + ".new", "w", encoding="utf-8") as f:
            f.write("\n".join(out))
        os.replace(args.doc + ".new", args.doc)
    return 0


if __name__ == "__main__":
    sys.exit(main())
