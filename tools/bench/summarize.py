#!/usr/bin/env python3
"""Turns the benchmark's raw CSV lines (one file per program run, see
scripts/bench) into OUT_DIR/results.csv, one row per figure, and into the
data files that plots.gp draws; prints the table and the goal checks, and
exits 1 when a goal check fails.

    summarize.py RAW_DIR OUT_DIR

Every ratio comes from pairs: the plug-in's and the reference's values
measured next to each other (adjacent blocks in one process, or two fresh
processes one after the other), one ratio per pair. A figure's ratio is the
median of its pairs' ratios, and its interval the distribution-free
confidence interval of that median (from the order statistics of the
ratios, with the binomial distribution: at least 95 % coverage, whatever
the distribution of the ratios). The control is the same protocol with the
reference in the plug-in's place. A goal "ratio at most 1.05" is met when
the figure's interval lies below 1.05 and the control's contains 1.0; it
is missed when the interval lies above 1.05 and the control's contains
1.0; otherwise this run cannot tell.
"""

import csv
import glob
import math
import os
import re
import statistics
import sys

MODULES = ["oscilloscope", "ribbon", "color_circle", "carpet"]
MODES = ["640x480x16", "800x600x16", "1024x768x32"]
START_PHASES = ["probe", "window", "catalogue", "context", "first_frame"]
GOAL = 1.05
# The memory goal: the plug-in's heap grows per init/quit cycle at most
# this many bytes more than the reference's.
HEAP_GOAL_BYTES = 1024


def lines(path):
    with open(path) as f:
        for line in f:
            fields = line.strip().split(",")
            if len(fields) > 1:
                yield fields


def median_interval(ratios):
    """The median and its distribution-free interval of at least 95 %:
    order statistics j and n+1-j, j the largest with P(B < j) <= 2.5 % for
    B ~ Binomial(n, 1/2). Below 6 values no such j exists: the interval is
    then the range, and coverage() says how much it covers."""
    values = sorted(ratios)
    n = len(values)
    if n == 0:
        return float("nan"), float("nan"), float("nan")
    j = 0
    cumulative = 0.0
    while j < n:
        p = math.comb(n, j) / 2.0 ** n
        if cumulative + p > 0.025:
            break
        cumulative += p
        j += 1
    j = max(j, 1)
    return statistics.median(values), values[j - 1], values[n - j]


def coverage(n):
    """The coverage of median_interval's interval for n values."""
    if n == 0:
        return 0.0
    j, cumulative = 0, 0.0
    while j < n and cumulative + math.comb(n, j) / 2.0 ** n <= 0.025:
        cumulative += math.comb(n, j) / 2.0 ** n
        j += 1
    j = max(j, 1)
    return 1.0 - 2.0 * sum(math.comb(n, k) for k in range(j)) / 2.0 ** n


def verdict(low, high, control_low, control_high, goal=GOAL):
    """The verdict on 'goal' of a figure's interval (low, high) beside its
    control's: met below it, missed above it, when the control's interval
    holds 1.0; else this run cannot tell."""
    if not control_low <= 1.0 <= control_high:
        return "cannot tell (control off 1.0)"
    if high < goal:
        return "meets"
    if low > goal:
        return "misses"
    return "cannot tell (interval across %.2f)" % goal


class Figures:
    def __init__(self):
        self.rows = []
        self.pair_ratios = []  # (figure label, comparison, ratio) for the plot

    def add(self, what, module, mode, pairs, control_pairs, goal):
        """pairs, control_pairs: lists of (a, b) values, a the plug-in (or
        in the control the reference in its place), b the reference."""
        ratios = [a / b for a, b in pairs if b > 0]
        control = [a / b for a, b in control_pairs if b > 0]
        ratio, low, high = median_interval(ratios)
        c_ratio, c_low, c_high = median_interval(control)
        check = verdict(low, high, c_low, c_high) if goal and ratios and control else "-"
        label = "%s %s %s" % (what, module, mode)
        self.pair_ratios += [(label, "plugin", r) for r in ratios]
        self.pair_ratios += [(label, "control", r) for r in control]
        self.rows.append([
            what, module, mode,
            "%.4g" % statistics.median([a for a, _ in pairs]) if pairs else "-",
            "%.4g" % statistics.median([b for _, b in pairs]) if pairs else "-",
            "%.3f" % ratio, "%.3f" % low, "%.3f" % high,
            "%.3f" % c_ratio, "%.3f" % c_low, "%.3f" % c_high,
            len(ratios), len(control), check])
        return ratios, control


def pairs_of(values, a, b):
    """values[name][pair] -> [(a value, b value)] for the pairs both have."""
    return [(values[a][k], values[b][k]) for k in sorted(values.get(a, {}))
            if k in values.get(b, {})]


def main(raw, out):
    figures = Figures()

    # ---- Throughput and later starts, from the blocks ------------------
    # blocks_<mode>_<comparison>.csv; the first subject is "plugin" or
    # "control", the second "reference".
    throughput = {}  # (comparison, mode, module) -> {name: {pair: ms}}
    later = {}       # (comparison, phase) -> {name: {(mode, pair): ms}}
    allocations = {}  # (name, mode, module) -> the most per frame in any block
    for path in sorted(glob.glob(os.path.join(raw, "blocks_*.csv"))):
        _, mode, comparison = os.path.basename(path)[:-4].split("_")
        for f in lines(path):
            if f[0] == "block":
                pair, name, module, ms = int(f[1]), f[2], int(f[4]), float(f[5])
                throughput.setdefault((comparison, mode, module), {}).setdefault(
                    name, {})[pair] = ms
                if len(f) > 8:
                    key = (name, mode, module)
                    allocations[key] = max(allocations.get(key, 0.0), float(f[8]))
            elif f[0] == "startup":
                pair, name, phase, ms = int(f[1]), f[3], f[4], float(f[5])
                key = (mode, pair)
                later.setdefault((comparison, phase), {}).setdefault(name, {})[key] = ms
                if phase in START_PHASES:
                    total = later.setdefault((comparison, "total"), {}).setdefault(name, {})
                    total[key] = total.get(key, 0.0) + ms

    def both(table, key_plugin, key_control):
        return (pairs_of(table.get(key_plugin, {}), "plugin", "reference"),
                pairs_of(table.get(key_control, {}), "control", "reference"))

    combined = {"plugin": {}, "control": {}}  # pair -> [log ratios] over the figures
    for mode in MODES:
        for module in range(4):
            p, c = both(throughput, ("plugin", mode, module), ("control", mode, module))
            if not p and not c:
                continue
            figures.add("throughput_ms_per_frame", MODULES[module], mode, p, c, True)
            for comparison, values in (("plugin", p), ("control", c)):
                for k, (a, b) in enumerate(values):
                    combined[comparison].setdefault(k, []).append(math.log(a / b))
    # All twelve together: for each pair index, the geometric mean of the
    # twelve figures' ratios (each from its own pair of blocks).
    geo = {}
    for comparison in combined:
        geo[comparison] = [(math.exp(statistics.mean(v)), 1.0)
                           for _, v in sorted(combined[comparison].items()) if len(v) == 12]
    if geo["plugin"] or geo["control"]:
        figures.add("throughput_geometric_mean", "all", "all", geo["plugin"], geo["control"],
                    True)

    for phase in START_PHASES[1:2] + START_PHASES[3:] + ["paint", "total", "quit"]:
        p, c = both(later, ("plugin", phase), ("control", phase))
        if p or c:
            figures.add("later_start_ms_" + phase, "-", "640x480x16", p, c, phase == "total")

    # ---- First starts, from pairs of fresh processes --------------------
    # first_<comparison>_<pair>_<A|B>.csv: A the plug-in (or the reference
    # in the control), B the reference.
    first = {}  # (comparison, phase) -> {A|B: {pair: ms}}
    for path in sorted(glob.glob(os.path.join(raw, "first_*.csv"))):
        _, comparison, pair, slot = os.path.basename(path)[:-4].split("_")
        for f in lines(path):
            if f[0] != "startup" or f[2] != "first":
                continue
            phase, ms = f[4], float(f[5])
            first.setdefault((comparison, phase), {}).setdefault(slot, {})[int(pair)] = ms
            if phase in START_PHASES:
                total = first.setdefault((comparison, "total"), {}).setdefault(slot, {})
                total[int(pair)] = total.get(int(pair), 0.0) + ms
    for phase in START_PHASES[1:] + ["paint", "total", "quit"]:
        p = pairs_of(first.get(("plugin", phase), {}), "A", "B")
        c = pairs_of(first.get(("control", phase), {}), "A", "B")
        if p or c:
            figures.add("first_start_ms_" + phase, "-", "640x480x16", p, c, phase == "total")

    # ---- The paced render call ------------------------------------------
    # paced_<comparison>.csv: "paced,<pair>,<A|B>,<module>,<p50>,<p95>,<p99>,<max>"
    paced = {}
    for path in sorted(glob.glob(os.path.join(raw, "paced_*.csv"))):
        comparison = os.path.basename(path)[:-4].split("_")[1]
        for f in lines(path):
            if f[0] != "paced":
                continue
            pair, slot, module = int(f[1]), f[2], int(f[3])
            for name, value in zip(["p50", "p95", "p99", "max"], f[4:8]):
                paced.setdefault((comparison, module, name), {}).setdefault(slot, {})[pair] = \
                    float(value)
    for module in range(4):
        for name in ["p50", "p95", "p99", "max"]:
            p = pairs_of(paced.get(("plugin", module, name), {}), "A", "B")
            c = pairs_of(paced.get(("control", module, name), {}), "A", "B")
            if p or c:
                figures.add("paced_render_ms_" + name, MODULES[module], "640x480x16", p, c, False)

    # ---- Memory per init/quit cycle -------------------------------------
    # memory_<dll>_<round>.csv, dll plugin, reference, control (the
    # reference again) or leak16k; "memory,<cycle>,<ws KB>,<private KB>,<heap bytes>".
    # A round's slope is the least-squares slope over cycles 1..N.
    slopes = {}  # (dll, column) -> [slope per round]
    series = {}  # (dll, column) -> {cycle: [values]}
    for path in sorted(glob.glob(os.path.join(raw, "memory_*.csv"))):
        _, dll, _ = os.path.basename(path)[:-4].split("_")
        points = [(int(f[1]), float(f[2]), float(f[3]), float(f[4]))
                  for f in lines(path) if f[0] == "memory"]
        for column, name in [(1, "working_set_kb"), (2, "private_kb"), (3, "heap_bytes")]:
            xs = [p[0] for p in points if p[0] >= 1]
            ys = [p[column] for p in points if p[0] >= 1]
            for p in points:
                series.setdefault((dll, name), {}).setdefault(p[0], []).append(p[column])
            if len(xs) >= 3:
                slopes.setdefault((dll, name), []).append(statistics.linear_regression(xs, ys)[0])
    memory_rows = []
    memory_failures = []
    for name in ["heap_bytes", "private_kb", "working_set_kb"]:
        reference = slopes.get(("reference", name))
        if not reference:
            continue
        r = statistics.median(reference)
        for dll in ["plugin", "control", "leak16k"]:
            if (dll, name) not in slopes:
                continue
            values = slopes[(dll, name)]
            differences = sorted(v - r for v in values)
            d = statistics.median(differences)
            check = "-"
            if name == "heap_bytes":
                check = "meets" if d <= HEAP_GOAL_BYTES else "misses"
                if dll != "leak16k" and check == "misses":
                    memory_failures.append(dll)
            memory_rows.append(["memory_%s_per_cycle" % name, dll, "%.1f" % statistics.median(values),
                                "%.1f" % r, "%.1f" % d, "%.1f" % differences[0],
                                "%.1f" % differences[-1], len(values), check])
    with open(os.path.join(out, "memory.dat"), "w") as f:
        dlls = [d for d in ["plugin", "reference", "leak16k"] if (d, "heap_bytes") in series]
        f.write("cycle " + " ".join(dlls) + "\n")
        for cycle in sorted(series.get(("reference", "heap_bytes"), {})):
            f.write("%d %s\n" % (cycle, " ".join(
                "%.3f" % (statistics.median(series[(d, "heap_bytes")].get(cycle, [float("nan")]))
                          / 1024.0) for d in dlls)))

    # ---- Start-up phases for the plot -----------------------------------
    with open(os.path.join(out, "startup.dat"), "w") as f:
        f.write("start " + " ".join(START_PHASES[1:]) + " quit\n")
        for label, table, key, names in [
                ('"plug-in\\nfirst start"', first, "plugin", "A"),
                ('"reference\\nfirst start"', first, "plugin", "B"),
                ('"plug-in\\nlater start"', later, "plugin", "plugin"),
                ('"reference\\nlater start"', later, "plugin", "reference")]:
            values = []
            for phase in START_PHASES[1:] + ["quit"]:
                v = table.get((key, phase), {}).get(names, {})
                values.append("%.2f" % statistics.median(v.values()) if v else "0")
            f.write(label + " " + " ".join(values) + "\n")

    # ---- The pairs' ratios for the plot ---------------------------------
    with open(os.path.join(out, "pairs.dat"), "w") as f:
        labels = []
        for label, _, _ in figures.pair_ratios:
            if label.startswith("throughput") and label not in labels:
                labels.append(label)
        for index, label in enumerate(labels):
            for comparison, offset in (("plugin", -0.15), ("control", 0.15)):
                for l, c, r in figures.pair_ratios:
                    if l == label and c == comparison:
                        f.write("%.2f %.4f %s\n" % (index + offset, r, comparison))

    # ---- The plug-in's own CPU cost without DirectX ----------------------
    cpu_rows = []
    for path in sorted(glob.glob(os.path.join(raw, "cpu_*.csv"))):
        for f in lines(path):
            if f[0] == "cpu" and re.fullmatch(r"\d+", f[1]):
                cpu_rows.append([MODULES[int(f[1])]] + f[2:])

    with open(os.path.join(out, "results.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["what", "module", "mode", "plugin", "reference", "ratio", "low", "high",
                         "control_ratio", "control_low", "control_high", "pairs",
                         "control_pairs", "goal_1.05"])
        writer.writerows(figures.rows)
    with open(os.path.join(out, "memory.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["what", "dll", "slope", "reference_slope", "difference",
                         "lowest_round", "highest_round", "rounds",
                         "goal_%d_bytes" % HEAP_GOAL_BYTES])
        writer.writerows(memory_rows)
    with open(os.path.join(out, "cpu.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        # The columns of zarn_bench_cpu's lines (see tools/bench/cpu_cost.cpp).
        writer.writerow(["module", "part", "ns_per_frame", "heap_allocations_per_frame",
                         "primitives_per_frame", "vertices_per_frame", "ns_per_vertex",
                         "lowest_ns_per_frame", "highest_ns_per_frame"])
        writer.writerows(cpu_rows)

    # ---- What scripts/bench prints --------------------------------------
    print("%-34s %-13s %-11s %8s %8s  %-22s %-22s %s" % (
        "figure", "module", "mode", "plug-in", "ref", "ratio [95% interval]",
        "control [95% interval]", "goal 1.05"))
    def interval(ratio, low, high, n):
        note = "" if coverage(n) >= 0.95 else " (range, %.0f%%)" % (100 * coverage(n))
        return "%s [%s, %s] n=%d%s" % (ratio, low, high, n, note)
    for row in figures.rows:
        print("%-34s %-13s %-11s %8s %8s  %-22s %-22s %s" % (
            row[0], row[1], row[2], row[3], row[4], interval(row[5], row[6], row[7], row[11]),
            interval(row[8], row[9], row[10], row[12]), row[13]))
    print()
    print("memory per init/quit cycle (least-squares slope over cycles 1..N, median of rounds;"
          " goal: heap bytes at most %d above the reference's)" % HEAP_GOAL_BYTES)
    for row in memory_rows:
        print("  %-32s %-8s %10s vs %10s: difference %8s (rounds %s to %s, n=%d) %s" % tuple(row))
    if allocations:
        print()
        print("heap allocations per render call, the most in any block (goal 0 for the plug-in):")
        for mode in [m for m in MODES if ("plugin", m, 0) in allocations]:
            print("  %-11s %s" % (mode, "  ".join(
                "%s %g" % (MODULES[m], allocations.get(("plugin", mode, m), float("nan")))
                for m in range(4))))
    with open(os.path.join(out, "allocations.csv"), "w", newline="") as f:
        writer = csv.writer(f)
        writer.writerow(["subject", "mode", "module", "most_allocations_per_render_call"])
        for (name, mode, module), value in sorted(allocations.items()):
            writer.writerow([name, mode, MODULES[module], "%g" % value])
    allocation_failures = [k for k, v in allocations.items() if k[0] == "plugin" and v > 0]
    failures = ([r for r in figures.rows if r[13] == "misses"] + memory_failures +
                allocation_failures)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
