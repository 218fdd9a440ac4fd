#!/usr/bin/env python3
"""The compatibility table that scripts/compat prints and writes into its
page (tools/compat/compat_table.py), on small pages of its own: a run of a
few cells replaces only their rows, a count that moves from run to run does
not change a row, a skipped cell keeps its row. Run on the host by CTest:

    compat_table_test.py PATH/TO/compat_table.py
"""
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
ORDER = ["desktop-16", "xorg-24", "monitors-24"]

PAGE = """# Compatibility

Text before.

<!-- compat table start: written by scripts/compat --write-docs -->
old header line

| cell | display |
|---|---|
| desktop-16 | old desktop row |
| xorg-24 | old xorg row |
| gone-cell | a cell no longer in the matrix |
<!-- compat table end -->

Text after.
"""


def row(name, display="desktop", verdict="yes", day="2027-01-04", change="640x480 -> 800x600, draws"):
    return (f"{name}|{display}|24|win7|-|draws at 640x480|4 of 4|{change}|yes|1024x768|none|"
            f"client 192,144,832,624 on the 1024x768 desktop: frame lit, screen lit there|{verdict}|{day}")


def monitors(lit, day="2027-01-04"):
    return row("monitors-24", "monitors", day=day,
               change=f"\\\\.\\DISPLAY2 picked: draws at 1024x768 ({lit} lit pixels on the monitor)")


class CompatTable(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.page = os.path.join(self.dir.name, "compatibility.md")
        with open(self.page, "w", encoding="utf-8") as f:
            f.write(PAGE)

    def tearDown(self):
        self.dir.cleanup()

    def run_tool(self, rows, doc=True):
        path = os.path.join(self.dir.name, "rows.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(rows) + "\n")
        args = [sys.executable, TOOL, "--rows", path, "--machine", "a test machine", "--order", *ORDER]
        if doc:
            args += ["--doc", self.page]
        done = subprocess.run(args, capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout, done.stderr

    def table_rows(self):
        with open(self.page, encoding="utf-8") as f:
            return [l for l in f.read().split("\n") if l.startswith("| ") and not l.startswith("| cell")]

    def test_a_run_of_one_cell_replaces_its_row_and_keeps_the_others(self):
        code, out, err = self.run_tool([row("xorg-24", "xorg")])
        self.assertEqual(code, 0, err)
        rows = self.table_rows()
        self.assertEqual(rows[0], "| desktop-16 | old desktop row |")
        self.assertTrue(rows[1].startswith("| xorg-24 | Xorg dummy, RandR | 24 | win7 | default |"), rows[1])
        self.assertTrue(rows[1].endswith("| yes | 2027-01-04 |"), rows[1])
        self.assertEqual(len(rows), 2, "the row of a cell no longer in the matrix stayed")
        with open(self.page, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("# Compatibility\n\nText before.\n"), text)
        self.assertTrue(text.endswith("<!-- compat table end -->\n\nText after.\n"), text)
        self.assertIn("this run: xorg-24", text)
        self.assertNotIn("old header line", text)

    def test_rows_follow_the_matrix_order_whatever_order_they_ran_in(self):
        self.run_tool([monitors(10), row("xorg-24", "xorg"), row("desktop-16")])
        self.assertEqual([r.split("|")[1].strip() for r in self.table_rows()], ORDER)

    def test_a_lit_pixel_count_that_moves_leaves_the_row_as_it_was(self):
        self.run_tool([monitors(3532)])
        first = self.table_rows()
        self.run_tool([monitors(3611)])
        self.assertEqual(self.table_rows(), first)
        self.assertIn("(lit on the monitor)", first[-1])

    def test_a_skipped_cell_keeps_its_row_and_is_listed_when_it_has_none(self):
        skipped = "xorg-24|xorg|24|-|-|skipped (Xorg needs root)|||||||skipped|2027-01-04"
        self.run_tool([skipped])
        self.assertIn("| xorg-24 | old xorg row |", self.table_rows())
        self.run_tool([row("desktop-16"), skipped.replace("xorg-24", "monitors-24")])
        self.assertTrue(any(r.startswith("| monitors-24 |") and "skipped" in r for r in self.table_rows()))

    def test_a_failed_cell_replaces_its_row_and_says_so(self):
        self.run_tool([row("xorg-24", "xorg", verdict="no")])
        xorg = [r for r in self.table_rows() if r.startswith("| xorg-24 |")]
        self.assertEqual(len(xorg), 1)
        self.assertIn("| no | 2027-01-04 |", xorg[0])

    def test_without_a_page_only_the_run_is_printed(self):
        code, out, err = self.run_tool([row("desktop-16")], doc=False)
        self.assertEqual(code, 0, err)
        self.assertIn("| desktop-16 | Xvfb, Wine virtual desktop |", out)
        self.assertNotIn("xorg-24 |", out)
        with open(self.page, encoding="utf-8") as f:
            self.assertEqual(f.read(), PAGE)

    def test_a_page_without_its_markers_is_left_alone(self):
        with open(self.page, "w", encoding="utf-8") as f:
            f.write("# no table here\n")
        code, out, err = self.run_tool([row("desktop-16")])
        self.assertEqual(code, 2)
        self.assertIn("no table markers", err)
        with open(self.page, encoding="utf-8") as f:
            self.assertEqual(f.read(), "# no table here\n")


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
