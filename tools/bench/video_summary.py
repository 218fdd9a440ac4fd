#!/usr/bin/env python3
"""The figure of scripts/bench --video from its rounds:

    video_summary.py ROUNDS_CSV

prints the median wall times, the ratio scripts/video / showwaves with its
interval, the control's (showwaves / showwaves) and the goal check; exits 1
when the goal (ratio at most 1.5) is missed.
"""

import csv
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from summarize import coverage, median_interval  # noqa: E402

GOAL = 1.5


def goal_check(low, high, control_low, control_high):
    """"met" when the ratio's interval lies at or below the goal, "missed"
    when it lies above it, each only when the control's interval holds
    1.0 (the protocol shows no bias); else "this run cannot tell"."""
    control_fair = control_low <= 1.0 <= control_high
    if high <= GOAL and control_fair:
        return "met"
    if low > GOAL and control_fair:
        return "missed"
    return "this run cannot tell"


def main(path):
    with open(path) as f:
        rows = list(csv.DictReader(f))
    video = [int(r["video_us"]) / 1e6 for r in rows]
    waves = [int(r["showwaves_us"]) / 1e6 for r in rows]
    control = [int(r["control_us"]) / 1e6 for r in rows]
    ratios = [v / w for v, w in zip(video, waves)]
    controls = [c / w for c, w in zip(control, waves)]
    ratio, low, high = median_interval(ratios)
    c_ratio, c_low, c_high = median_interval(controls)
    n = len(rows)
    print("rounds: %d; median wall time: scripts/video %.2f s, showwaves %.2f s, control %.2f s"
          % (n, statistics.median(video), statistics.median(waves), statistics.median(control)))
    print("scripts/video / showwaves: %.2f [%.2f, %.2f] (%.0f %% interval)"
          % (ratio, low, high, 100 * coverage(n)))
    print("control showwaves / showwaves: %.2f [%.2f, %.2f]" % (c_ratio, c_low, c_high))
    check = goal_check(low, high, c_low, c_high)
    print("goal: scripts/video within %.1f x of showwaves: %s" % (GOAL, check))
    return 1 if check == "missed" else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
