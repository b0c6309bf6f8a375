#!/usr/bin/python3
"""Pairs each of our benchmarks with the peer doing the same work and prints their ratio.

pairs.tsv columns (tab-separated, '#' starts a comment):
  program  work  ours  peer  metric  goal
program: the bench_* program; ours/peer: benchmark names as Google Benchmark prints them;
metric: items_per_second, bytes_per_second or a counter name (higher is better), or
real_time / cpu_time (lower is better); goal: the least ratio ours/peer we aim for (empty: none).
The ratio is always "how many times the peer's speed we reach": above 1 we are faster.
"""
import argparse
import datetime
import json
import os
import platform
import sys


def load_results(folder):
    """Results by (program, name), and the load averages each program saw when it started."""
    runs, loads = {}, {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".json"):
            continue
        try:
            with open(os.path.join(folder, name)) as f:
                data = json.load(f)
        except ValueError:
            print("unreadable results (the program stopped early?): " + name, file=sys.stderr)
            continue
        program = name[:-5]
        load = data.get("context", {}).get("load_avg")
        if load:
            loads[program] = load
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "mean":
                continue
            key = b.get("run_name") or b["name"]
            runs[(program, key)] = b
            # A pair may name a benchmark without the minimum time it was given.
            short = "/".join(p for p in key.split("/") if not p.startswith("min_time:"))
            runs.setdefault((program, short), b)
    return runs, loads


def value(bench, metric):
    if metric in ("real_time", "cpu_time"):
        return float(bench[metric])
    if metric in bench:
        return float(bench[metric])
    raise KeyError(metric)


def machine():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, %s" % (model, os.cpu_count() or 0, platform.platform())


def load_text(loads):
    if not loads:
        return "not recorded"
    return "; ".join("%s %s" % (p, ", ".join("%.1f" % x for x in l)) for p, l in sorted(loads.items()))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("pairs")
    ap.add_argument("results")
    ap.add_argument("--results", dest="results_md")
    args = ap.parse_args()
    runs, loads = load_results(args.results)
    rows, missing = [], []
    with open(args.pairs) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            cols = line.split("\t")
            cols += [""] * (6 - len(cols))
            program, work, ours, peer, metric, goal = cols[:6]
            a, b = runs.get((program, ours)), runs.get((program, peer))
            if a is None or b is None:
                missing.append("%s: %s" % (program, ours if a is None else peer))
                continue
            va, vb = value(a, metric), value(b, metric)
            lower_better = metric in ("real_time", "cpu_time")
            ratio = (vb / va if va else 0.0) if lower_better else (va / vb if vb else 0.0)
            met = "" if not goal else ("yes" if ratio >= float(goal) else "NO")
            rows.append((work, "%.4g" % va, "%.4g" % vb, metric, "%.2f" % ratio, goal, met))
    head = ("work", "ours", "peer", "metric", "ours/peer", "goal", "met")
    table = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    table += ["| " + " | ".join(r) + " |" for r in rows]
    print("\n".join(table))
    print("load average at the start of each program: " + load_text(loads))
    for m in missing:
        print("missing result: " + m, file=sys.stderr)
    if args.results_md:
        stamp = datetime.date.today().isoformat()
        block = ["<!-- ratio table: written by tools/bench-table.py -->", "## All pairs", "",
                 "Latest run of `make bench` (Release build): %s, on %s." % (stamp, machine()), "",
                 "Load average (1, 5, 15 minutes) as each program started: %s." % load_text(loads), "",
                 "Ratio: how many times the peer's speed we reach (above 1: faster than the peer).", ""]
        block += table
        if missing:
            block += ["", "Not measured in this run: " + ", ".join(missing) + "."]
        block += ["<!-- end of ratio table -->"]
        try:
            with open(args.results_md) as f:
                old = f.read()
        except OSError:
            old = "# Benchmark results\n"
        start = old.find("<!-- ratio table")
        end = old.find("<!-- end of ratio table -->")
        if start >= 0 and end > start:
            text = old[:start] + "\n".join(block) + old[end + len("<!-- end of ratio table -->"):]
        else:
            text = old.rstrip("\n") + "\n\n" + "\n".join(block) + "\n"
        with open(args.results_md, "w") as f:
            f.write(text)
    return 1 if missing and not rows else 0


if __name__ == "__main__":
    sys.exit(main())
