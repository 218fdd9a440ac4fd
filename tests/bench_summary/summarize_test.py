#!/usr/bin/env python3
"""The benchmark's statistics (tools/bench/summarize.py): the median's
distribution-free interval, its coverage, and the verdict on a goal from
the figure's interval and the control's. Run on the host by CTest:

    summarize_test.py PATH/TO/summarize.py
"""

import importlib.util
import math
import random
import sys
import unittest

summarize = None


def load(path):
    found = importlib.util.spec_from_file_location("summarize", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


# The ratios 1..n in a fixed scrambled order: the interval is then the
# order statistics themselves.
def scrambled(n):
    values = [float(k) for k in range(1, n + 1)]
    random.Random(n).shuffle(values)
    return values


class MedianInterval(unittest.TestCase):
    # n, median, the interval's ends (order statistics, 1-based), coverage.
    CASES = [
        (1, 1.0, 1, 1, 0.0),
        (5, 3.0, 1, 5, 1 - 2 / 32),          # too few for 95 %: the range
        (6, 3.5, 1, 6, 1 - 2 / 64),          # the fewest that reach 95 %
        (10, 5.5, 2, 9, 1 - 2 * 11 / 1024),  # the 2nd to the 2nd-last
        (12, 6.5, 3, 10, 1 - 2 * 79 / 4096),  # the 3rd to the 3rd-last
        (20, 10.5, 6, 15, 1 - 2 * 21700 / 2 ** 20),
        (30, 15.5, 10, 21, None),
    ]

    def test_order_statistics(self):
        for n, median, low, high, _ in self.CASES:
            with self.subTest(n=n):
                ratios = scrambled(n)
                self.assertEqual(sorted(ratios), [float(k) for k in range(1, n + 1)])
                self.assertEqual(summarize.median_interval(ratios),
                                 (median, float(low), float(high)))

    def test_each_end_holds_at_least_its_share(self):
        # Below the low end (and above the high end) at most 2.5 % of a
        # Binomial(n, 1/2) lies; one statistic further out it would be more.
        for n in range(6, 41):
            with self.subTest(n=n):
                _, low, _ = summarize.median_interval(scrambled(n))
                j = int(low)
                below = sum(math.comb(n, k) for k in range(j)) / 2.0 ** n
                self.assertLessEqual(below, 0.025)
                self.assertGreater(below + math.comb(n, j) / 2.0 ** n, 0.025)

    def test_coverage(self):
        for n, _, _, _, coverage in self.CASES:
            if n < 5 or coverage is None:
                continue
            with self.subTest(n=n):
                self.assertAlmostEqual(summarize.coverage(n), coverage, places=12)

    def test_no_ratios(self):
        self.assertTrue(all(math.isnan(v) for v in summarize.median_interval([])))


class Verdict(unittest.TestCase):
    # The figure's interval, the control's, and the verdict on the goal 1.05.
    CASES = [
        ("below the goal", (0.90, 1.04), (0.95, 1.05), "meets"),
        ("reaching the goal", (0.90, 1.05), (0.95, 1.05), "cannot tell (interval across 1.05)"),
        ("across the goal", (0.90, 1.06), (0.95, 1.05), "cannot tell (interval across 1.05)"),
        ("across, low end far below", (0.50, 1.30), (0.95, 1.05),
         "cannot tell (interval across 1.05)"),
        ("from the goal up", (1.05, 1.10), (0.95, 1.05), "cannot tell (interval across 1.05)"),
        ("above the goal", (1.06, 1.20), (0.95, 1.05), "misses"),
        ("control ending at 1.0", (0.90, 1.04), (0.90, 1.00), "meets"),
        ("control starting at 1.0", (1.06, 1.20), (1.00, 1.10), "misses"),
        ("control all at 1.0", (0.90, 1.04), (1.00, 1.00), "meets"),
        ("control below 1.0", (0.90, 1.04), (0.90, 0.99), "cannot tell (control off 1.0)"),
        ("control above 1.0", (1.06, 1.20), (1.01, 1.10), "cannot tell (control off 1.0)"),
    ]

    def test_table(self):
        for name, (low, high), (c_low, c_high), expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(summarize.verdict(low, high, c_low, c_high), expected)

    def test_another_goal(self):
        # The windowed frame's goal, 1.10, through the same rule.
        for (low, high), expected in [((0.95, 1.09), "meets"), ((1.11, 1.30), "misses"),
                                      ((1.00, 1.10), "cannot tell (interval across 1.10)"),
                                      ((1.06, 1.09), "meets")]:
            with self.subTest(interval=(low, high)):
                self.assertEqual(summarize.verdict(low, high, 0.95, 1.05, 1.10), expected)

    def test_a_figure_is_judged_on_its_own_pairs(self):
        # Ten pairs whose ratios run 0.95..1.04 (interval 0.96..1.03) and a
        # control whose ratios run 0.96..1.05 (interval 0.97..1.04).
        figures = summarize.Figures()
        pairs = [(0.95 + 0.01 * k, 1.0) for k in range(10)]
        control = [(0.96 + 0.01 * k, 1.0) for k in range(10)]
        figures.add("throughput", "ribbon", "640x480x16", pairs, control, True)
        row = figures.rows[0]
        self.assertEqual(row[5:8], ["0.995", "0.960", "1.030"])
        self.assertEqual(row[8:11], ["1.005", "0.970", "1.040"])
        self.assertEqual(row[13], "meets")
        # The same control against pairs up to 1.14: across the goal.
        figures.add("throughput", "ribbon", "640x480x16",
                    [(1.0 + 0.015 * k, 1.0) for k in range(10)], control, True)
        self.assertEqual(figures.rows[1][13], "cannot tell (interval across 1.05)")


class WindowedSummary(unittest.TestCase):
    # summarize_windowed.py, beside summarize.py, judges the windowed frame
    # on its own goal, 1.10: ten pairs whose window runs 1.07 times the
    # full screen meet it, where the default goal (1.05) would be missed.
    def test_the_windowed_goal_is_its_own(self):
        import contextlib
        import io
        import os
        import tempfile
        windowed = load(os.path.join(os.path.dirname(os.path.abspath(summarize.__file__)),
                                     "summarize_windowed.py"))
        with tempfile.TemporaryDirectory() as raw, tempfile.TemporaryDirectory() as out:
            with open(os.path.join(raw, "windowed_1.csv"), "w") as f, \
                    open(os.path.join(raw, "windowed_1_control.csv"), "w") as g:
                for pair in range(10):
                    full = 3.0 + 0.01 * pair
                    for module in range(4):
                        f.write("windowed,%d,window,640x480,%d,%.6f\n" % (pair, module, 1.07 * full))
                        f.write("windowed,%d,full,640x480,%d,%.6f\n" % (pair, module, full))
                        g.write("windowed,%d,control,640x480,%d,%.6f\n" % (pair, module, full))
                        g.write("windowed,%d,full,640x480,%d,%.6f\n" % (pair, module, full))
            with contextlib.redirect_stdout(io.StringIO()):
                status = windowed.main(raw, out)
            with open(os.path.join(out, "windowed.csv")) as f:
                verdicts = [line.rstrip("\n").split(",")[-1] for line in f][1:]
        self.assertEqual(verdicts, ["meets"] * 4)
        self.assertEqual(status, 0)


if __name__ == "__main__":
    summarize = load(sys.argv.pop(1))
    unittest.main()
