#!/usr/bin/env python3
"""The windowed frame against the full-screen frame: turns the lines of
zarn_bench_windowed (see windowed.cpp; one file per run, windowed_*.csv and
floor_*.csv in RAW_DIR) into OUT_DIR/windowed.csv, prints the table and the
goal checks, and exits 1 when a goal check fails.

    summarize_windowed.py RAW_DIR OUT_DIR

Per size and module, each pair of adjacent blocks gives one ratio, the
window's ms per frame over the full screen's; the figure is the median of
the pairs' ratios with its distribution-free interval (summarize.py's
median_interval), and the control, a full-screen block in the window's
place, gives the same figure for two equal subjects. The goal, a windowed
frame within 1.10 x of the full-screen one, is met when the interval lies
below 1.10 and the control's contains 1.0, missed when it lies above 1.10
and the control's contains 1.0; otherwise this run cannot tell. The floor
(clear plus Blt in a window of that size) is printed beside, in ms.
"""

import csv
import glob
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from summarize import MODULES, lines, median_interval, verdict  # noqa: E402

GOAL = 1.10


def main(raw, out):
    # (comparison, size, module) -> {subject: {pair: ms}}
    series = {}
    for path in sorted(glob.glob(os.path.join(raw, "windowed_*.csv"))):
        comparison = "control" if path.endswith("_control.csv") else "plugin"
        for f in lines(path):
            if f[0] != "windowed":
                continue
            pair, subject, size, module, ms = int(f[1]), f[2], f[3], int(f[4]), float(f[5])
            series.setdefault((comparison, size, module), {}).setdefault(subject, {})[pair] = ms
    floors = {}
    for path in sorted(glob.glob(os.path.join(raw, "floor_*.csv"))):
        for f in lines(path):
            if f[0] == "floor":
                floors.setdefault(f[2], []).append(float(f[3]))
    if not series:
        print("windowed: no lines in %s" % raw)
        return 1

    def ratios(comparison, size, module, a):
        values = series.get((comparison, size, module), {})
        return [values[a][k] / values["full"][k] for k in sorted(values.get(a, {}))
                if k in values.get("full", {}) and values["full"][k] > 0]

    rows = []
    failed = False
    sizes = sorted({size for _, size, _ in series}, key=lambda s: [int(v) for v in s.split("x")])
    for size in sizes:
        floor = statistics.median(floors[size]) if size in floors else float("nan")
        for module in range(4):
            plugin = ratios("plugin", size, module, "window")
            control = ratios("control", size, module, "control")
            ratio, low, high = median_interval(plugin)
            c_ratio, c_low, c_high = median_interval(control)
            values = series.get(("plugin", size, module), {})
            window_ms = statistics.median(values["window"].values()) if "window" in values else 0
            full_ms = statistics.median(values["full"].values()) if "full" in values else 0
            check = verdict(low, high, c_low, c_high, GOAL) if plugin and control else "-"
            failed = failed or check == "misses"
            rows.append([size, MODULES[module], "%.3f" % window_ms, "%.3f" % full_ms,
                         "%.3f" % ratio, "%.3f" % low, "%.3f" % high, "%.3f" % c_ratio,
                         "%.3f" % c_low, "%.3f" % c_high, len(plugin), len(control),
                         "%.3f" % floor, check])
    header = ["size", "module", "window_ms", "full_ms", "ratio", "low", "high",
              "control", "control_low", "control_high", "pairs", "control_pairs",
              "floor_ms", "goal_1.10"]
    with open(os.path.join(out, "windowed.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(header)
        writer.writerows(rows)
    print("windowed frame (render, Blt) over full-screen frame (render, Flip), same size:")
    print("%-8s %-13s %9s %9s  %-21s  %-21s %9s  %s" % (
        "size", "module", "window ms", "full ms", "ratio [interval]", "control [interval]",
        "floor ms", "goal 1.10"))
    for r in rows:
        print("%-8s %-13s %9s %9s  %s [%s, %s]  %s [%s, %s] %9s  %s" % (
            r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[12], r[13]))
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
