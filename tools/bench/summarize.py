#!/usr/bin/env python3
"""Turns the benchmark's raw CSV lines (one file per program run, see
scripts/bench) into out/bench/results.csv, one row per figure with the
plug-in's and the reference's median over the rounds, their ratio, and the
lowest and highest ratio of plug-in to reference within one round (how far
the machine's noise reaches), and into the data files that plots.gp draws.

    summarize.py RAW_DIR OUT_DIR
"""

import csv
import glob
import os
import statistics
import sys

MODULES = ["oscilloscope", "ribbon", "color_circle", "carpet"]
PHASES = ["probe", "window", "catalogue", "context", "first_frame", "quit"]
WHO = ["plugin", "reference"]


def rows(raw, pattern):
    """Yields (file's round, who, fields) of every line in the matching files."""
    for path in sorted(glob.glob(os.path.join(raw, pattern))):
        # <kind>_<who>_<round>.csv
        kind, who, rnd = os.path.basename(path)[:-4].split("_")
        with open(path) as f:
            for line in f:
                fields = line.strip().split(",")
                if len(fields) > 1:
                    yield int(rnd), who, fields


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(sorted_values, fraction):
    index = int(fraction * (len(sorted_values) - 1) + 0.5)
    return sorted_values[index]


def main(raw, out):
    results = []

    def figure(what, module, mode, values):
        """values[who]: (round, value) pairs. The row gets the medians, their
        ratio, and the lowest and highest ratio within one round."""
        p = median([v for _, v in values["plugin"]])
        r = median([v for _, v in values["reference"]])
        ratio = p / r if r else float("nan")
        reference = dict(values["reference"])
        rounds = [v / reference[k] for k, v in values["plugin"] if reference.get(k)]
        low = "%.3f" % min(rounds) if rounds else "-"
        high = "%.3f" % max(rounds) if rounds else "-"
        results.append([what, module, mode, "%.4g" % p, "%.4g" % r, "%.3f" % ratio, low, high])

    # Throughput, ms per frame, and every frame's time for the distributions.
    throughput = {}
    frame_times = {}
    for rnd, _, f in rows(raw, "throughput_*.csv"):
        kind, who, mode, module, ms = f[0], f[1], f[2], int(f[3]), float(f[4])
        key = (mode, module)
        if kind == "throughput":
            throughput.setdefault(key, {w: [] for w in WHO})[who].append((rnd, ms))
        elif kind == "frame":
            frame_times.setdefault(key, {w: [] for w in WHO})[who].append(ms)
    # Each subject runs twice per mode in a round (first, second, second,
    # first): the round's figure is the mean of the two.
    for key, by_who in throughput.items():
        for who in WHO:
            per_round = {}
            for rnd, ms in by_who[who]:
                per_round.setdefault(rnd, []).append(ms)
            by_who[who] = [(rnd, statistics.mean(v)) for rnd, v in sorted(per_round.items())]
    modes = sorted({m for m, _ in throughput}, key=lambda m: [int(x) for x in m.split("x")])
    for mode in modes:
        for module in range(4):
            if (mode, module) in throughput:
                figure("throughput_ms_per_frame", MODULES[module], mode, throughput[(mode, module)])
    # All modules and modes in one figure: the geometric mean of the twelve
    # ms-per-frame figures of each round.
    overall = {w: [] for w in WHO}
    for who in WHO:
        for rnd in sorted({k for v in throughput.values() for k, _ in v[who]}):
            values = [ms for v in throughput.values() for k, ms in v[who] if k == rnd]
            overall[who].append((rnd, statistics.geometric_mean(values)))
    if throughput:
        figure("throughput_ms_per_frame_geometric_mean", "all", "all", overall)
    for (mode, module), by_who in frame_times.items():
        for who in WHO:
            values = sorted(by_who[who])
            if not values:
                continue
            with open(os.path.join(out, "frames_%s_%d_%s.dat" % (mode, module, who)), "w") as f:
                for i, v in enumerate(values):
                    f.write("%.3f %.4f\n" % (100.0 * i / max(1, len(values) - 1), v))

    # Paced render call: each statistic's median over the rounds.
    paced = {}
    for rnd, who, f in rows(raw, "paced_*.csv"):
        module = int(f[1])
        for name, value in zip(["p50", "p95", "p99", "max"], f[2:6]):
            paced.setdefault((module, name), {w: [] for w in WHO})[who].append((rnd, float(value)))
    for module in range(4):
        for name in ["p50", "p95", "p99", "max"]:
            if (module, name) in paced:
                figure("paced_render_ms_" + name, MODULES[module], "640x480x16",
                       paced[(module, name)])

    # Start-up phases and totals, first start and later start.
    startup = {}
    for rnd, who, f in rows(raw, "startup_*.csv"):
        which, phase, ms = f[2], f[3], float(f[4])
        startup.setdefault((which, phase), {w: [] for w in WHO})[who].append((rnd, ms))
        # The start-up a user waits for: from init to the first frame on the
        # screen; quit is a figure of its own.
        if phase != "quit":
            startup.setdefault((which, "total", rnd), {w: 0.0 for w in WHO})
            startup[(which, "total", rnd)][who] += ms
    with open(os.path.join(out, "startup.dat"), "w") as f:
        f.write("start " + " ".join(PHASES) + "\n")
        for which in ["first", "later"]:
            for phase in PHASES:
                if (which, phase) in startup:
                    figure("startup_ms_" + phase, "-", which, startup[(which, phase)])
            totals = {w: [(k[2], v[w]) for k, v in startup.items()
                          if k[0] == which and k[1] == "total"] for w in WHO}
            figure("startup_ms_to_first_frame", "-", which, totals)
            for who in WHO:
                label = '"%s\\n%s start"' % ("plug-in" if who == "plugin" else who, which)
                f.write(label + " " + " ".join(
                    "%.2f" % median([v for _, v in startup.get((which, p), {}).get(who, [])])
                    for p in PHASES)
                    + "\n")

    # Memory per init/quit cycle. Wine's own heap grows in steps of about
    # 1 MB on top of its several MB per cycle, which a fitted line follows
    # more than the plug-in; the slope of a round is therefore the median
    # of its increments from one cycle to the next, and the figure the
    # median over the rounds. Each cycle's median goes to the plot.
    memory = {}
    for rnd, who, f in rows(raw, "memory_*.csv"):
        cycle, ws, private = int(f[1]), float(f[2]), float(f[3])
        memory.setdefault((who, rnd), []).append((cycle, ws, private))
    for column, name in [(1, "working_set"), (2, "private_bytes")]:
        slopes = {w: [] for w in WHO}
        for (who, rnd), points in memory.items():
            values = [p[column] for p in sorted(points) if p[0] >= 1]
            slopes[who].append((rnd, median([b - a for a, b in zip(values, values[1:])])))
        figure("memory_%s_kb_per_cycle" % name, "oscilloscope", "640x480x16", slopes)
        p = median([v for _, v in slopes["plugin"]])
        r = median([v for _, v in slopes["reference"]])
        results.append(["memory_%s_kb_per_cycle_difference" % name, "oscilloscope",
                        "640x480x16", "%.4g" % (p - r), "0", "-", "-", "-"])
    with open(os.path.join(out, "memory.dat"), "w") as f:
        f.write("cycle plugin_ws reference_ws plugin_private reference_private\n")
        cycles = sorted({p[0] for points in memory.values() for p in points})
        for c in cycles:
            values = []
            for column in (1, 2):
                for who in WHO:
                    values.append(median([p[column] / 1024.0 for (w, _), points in memory.items()
                                          if w == who for p in points if p[0] == c]))
            f.write("%d %.2f %.2f %.2f %.2f\n" % (c, values[0], values[1], values[2], values[3]))

    # The plug-in's own CPU cost without DirectX (no reference: nothing to
    # compare it with; the goals are absolute).
    for _, _, f in rows(raw, "cpu_plugin_*.csv"):
        module, part, ns, allocations = MODULES[int(f[1])], f[2], f[3], f[4]
        results.append(["cpu_ns_per_frame_" + part, module, "-", ns, "-", "-", "-", "-"])
        results.append(["heap_allocations_per_frame_" + part, module, "-", allocations, "-", "-",
                        "-", "-"])

    with open(os.path.join(out, "results.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["what", "module", "mode", "plugin", "reference", "ratio",
                         "lowest_round_ratio", "highest_round_ratio"])
        writer.writerows(results)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
