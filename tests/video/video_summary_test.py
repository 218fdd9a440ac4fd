#!/usr/bin/env python3
"""The verdict of scripts/bench --video (tools/bench/video_summary.py) on
its goal, from the ratio's interval and the control's. Run on the host by
CTest:

    video_summary_test.py PATH/TO/video_summary.py
"""

import importlib
import os
import sys
import unittest

summary = None


def load(path):
    sys.path.insert(0, os.path.dirname(os.path.abspath(path)))
    return importlib.import_module("video_summary")


class GoalCheck(unittest.TestCase):
    # The ratio's interval, the control's, the verdict on "at most 1.5".
    CASES = [
        ("below the goal", (1.2, 1.4), (0.9, 1.1), "met"),
        ("up to the goal itself", (1.2, 1.5), (0.9, 1.1), "met"),
        ("above the goal", (1.6, 2.0), (0.9, 1.1), "missed"),
        ("from the goal itself up", (1.5, 2.0), (0.9, 1.1), "this run cannot tell"),
        ("across the goal", (1.3, 1.7), (0.9, 1.1), "this run cannot tell"),
        ("below, the control biased up", (1.2, 1.4), (1.05, 1.2), "this run cannot tell"),
        ("above, the control biased down", (1.6, 2.0), (0.8, 0.95), "this run cannot tell"),
        ("above, the control at 1.0 exactly", (1.6, 2.0), (1.0, 1.0), "missed"),
    ]

    def test_cases(self):
        for name, (low, high), (c_low, c_high), expected in self.CASES:
            with self.subTest(name):
                self.assertEqual(summary.goal_check(low, high, c_low, c_high), expected)


if __name__ == "__main__":
    summary = load(sys.argv.pop(1))
    unittest.main()
