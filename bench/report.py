#!/usr/bin/env python3
"""Prints run.sh's ratios, each beside the bound it must stay within.

    report.py WORK_FOLDER

Each round of run.sh runs every command once, so a ratio is taken within a
round; the table shows the median over the rounds and their range. Wall
ratios are what the bounds are set for; CPU ratios (user + system) are shown
beside them because they suffer less from other work on the machine.
"""

import glob
import json
import os
import platform
import re
import statistics
import sys


def rounds(work, case):
    """Per round: {command name: (wall seconds, cpu seconds)}."""
    out = []
    for path in sorted(glob.glob(os.path.join(work, f"{case}_*.json"))):
        with open(path) as f:
            results = json.load(f)["results"]
        out.append({r["command"]: (r["mean"], r["user"] + r["system"]) for r in results})
    return out


def ratio(runs, a, b, which):
    """Median and range of a/b over the rounds; which 0 is wall, 1 CPU."""
    values = [r[a][which] / r[b][which] for r in runs if a in r and b in r]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def shown(r):
    if r is None:
        return "-"
    return f"{r[0]:.2f} ({r[1]:.2f}-{r[2]:.2f})"


def median_of(runs, name, which):
    values = [r[name][which] for r in runs if name in r]
    return statistics.median(values) if values else None


def ratio_rows(work):
    rows = []
    cases = [
        ("file", "stdout to a file: quorvel / floor", "quorvel", "floor", "<= 1.15"),
        ("file", "stdout to a file: quorvel / plain_stdio", "quorvel", "plain_stdio", "<= 0.40"),
        ("null", "stdout to /dev/null: quorvel / plain_stdio", "quorvel", "plain_stdio", "<= 0.20"),
        ("tmux", "tmux pane: quorvel / floor", "quorvel", "floor", "<= 1.20"),
    ]
    for case, label, a, b, target in cases:
        runs = rounds(work, case)
        if runs:
            rows.append((label, target, shown(ratio(runs, a, b, 0)), shown(ratio(runs, a, b, 1))))
    return rows


# obj, ply and their welded runs write every corner's normal and texture
# coordinate; obj_xyz and ply_xyz the positions alone.
FORMAT_TARGETS = [
    ("stl", "raw", "<= 0.90"),
    ("ply", "raw", "<= 1.00"),
    ("obj", "raw", "<= 2.00"),
    ("obj_weld", "raw", "<= 2.50"),
    ("ply_weld", "raw", "<= 2.50"),
    ("ply_xyz", "raw", "<= 0.90"),
    ("obj_xyz", "raw", "<= 1.30"),
    ("glb", "raw", "<= 1.00"),
    ("glb_weld", "raw", "<= 2.50"),
    ("raw+assimp", "raw", "-"),
    ("raw+assimp", "stl", "-"),
]


def format_rows(work):
    runs = rounds(work, "formats")
    rows = []
    for a, b, target in FORMAT_TARGETS:
        if runs:
            rows.append((f"stdout to /dev/null: {a} / {b}", target,
                         shown(ratio(runs, a, b, 0)), shown(ratio(runs, a, b, 1))))
    return rows


def core_row(work, size):
    runs = rounds(work, "core")
    if not runs:
        return None
    wall, cpu = median_of(runs, "core", 0), median_of(runs, "core", 1)
    return ("core throughput, MB/s of input", ">= 350", f"{size / wall / 1e6:.0f}",
            f"{size / cpu / 1e6:.0f}")


def micro_rows(work):
    path = os.path.join(work, "micro.json")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        data = json.load(f)["benchmarks"]
    runs = {}
    for b in data:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(b["cpu_time"])
    core = runs.get("core_loop/g_lf")
    rows = []
    for ref, label in (("reference_fast/g_lf", "pointer+SWAR parse, eform"),
                       ("reference_eform/g_lf", "from_chars, eform")):
        if core and runs.get(ref):
            best = min(core) / min(runs[ref])
            typical = statistics.median(core) / statistics.median(runs[ref])
            rows.append((f"core loop / {label} loop (memory)", "<= 1.30", "-",
                         f"{best:.2f} best, {typical:.2f} median"))
    return rows


def instruction_rows(work):
    path = os.path.join(work, "instructions.tsv")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        counts = dict(line.split() for line in f if len(line.split()) == 2)
    if "core_loop" not in counts or "reference_fast" not in counts:
        return []
    r = int(counts["core_loop"]) / int(counts["reference_fast"])
    return [("core loop / pointer+SWAR loop, instructions", "<= 1.30", "-", f"{r:.2f}")]


def profile_lines(work):
    path = os.path.join(work, "profile.txt")
    records_path = os.path.join(work, "sample_records.txt")
    if not os.path.exists(path):
        return []
    records = 0
    if os.path.exists(records_path):
        with open(records_path) as f:
            records = int(f.read().strip() or 0)
    lines = []
    with open(path) as f:
        for line in f:
            m = re.match(r"\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+([^\s(]+)", line)
            if not m:
                continue
            count = int(m.group(1).replace(",", ""))
            per = f"{count / records:6.0f}/record" if records else ""
            lines.append(f"  {float(m.group(2)):5.1f}% {per}  {m.group(3)}")
    return lines


def rss_rows(work):
    path = os.path.join(work, "rss.tsv")
    peaks = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                fmt, size, kib = line.split()
                peaks.setdefault(fmt, []).append((int(size), int(kib)))
    rows = []
    for fmt, values in peaks.items():
        sizes = " / ".join(f"{size / 1e6:.0f}" for size, _ in values)
        kibs = " / ".join(f"{kib / 1024:.1f}" for _, kib in values)
        rows.append((f"peak RSS, {fmt}, {sizes} MB input", "< 5 MB", f"{kibs} MiB", "-"))
    return rows


def weld_lines(work):
    """Peak RSS with --weld, and the bytes per distinct entry above the peak
    without it: for PLY per vertex row, less the 12 bytes a face; for OBJ
    per entry of its three tables (v, vt and vn lines) together."""
    path = os.path.join(work, "weld.tsv")
    if not os.path.exists(path):
        return []
    table, entries = {}, {}
    with open(path) as f:
        for line in f:
            kind, n, value = line.split()
            if kind == "vertices":
                entries["ply", int(n)] = int(value)
            elif kind in ("v", "vt", "vn"):
                entries["obj", int(n)] = entries.get(("obj", int(n)), 0) + int(value)
            else:
                table[kind, int(n)] = int(value)
    base = {}
    rss = os.path.join(work, "rss.tsv")
    if os.path.exists(rss):
        with open(rss) as f:
            for line in f:
                fmt, _, kib = line.split()
                base[fmt] = min(base.get(fmt, 1 << 40), int(kib))
    lines = ["records      entries  format  peak RSS   bytes/entry above the peak without --weld"]
    for (fmt, n), kib in sorted(table.items(), key=lambda t: (t[0][1], t[0][0])):
        v = entries.get((fmt, n))
        extra = (kib - base.get(fmt, 0)) * 1024 - (12 * n if fmt == "ply" else 0)
        per = f"{extra / v:.1f}" if v and fmt in base else "-"
        lines.append(f"{n:>10,} {v or 0:>10,}  {fmt:6}  {kib / 1024:6.1f} MiB  {per}")
    return lines


def timings(work):
    lines = []
    for case in ("file", "null", "core", "formats", "tmux"):
        runs = rounds(work, case)
        if not runs:
            continue
        names = list(runs[0])
        parts = [f"{n} {median_of(runs, n, 0):.2f} s wall, {median_of(runs, n, 1):.2f} s cpu"
                 for n in names]
        lines.append(f"  {case:5} " + "; ".join(parts))
    return lines


def machine(work):
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            model = next(line.split(":", 1)[1].strip() for line in f if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    load = ""
    try:
        with open(os.path.join(work, "load.txt")) as f:
            load = " | ".join(line.split("load average:")[-1].strip() for line in f)
        formats_load = os.path.join(work, "formats_load.txt")
        if os.path.exists(formats_load):
            with open(formats_load) as f:
                load += "; during the format rounds: " + " | ".join(
                    line.split("load average:")[-1].strip().split(",")[0] for line in f)
    except OSError:
        pass
    return f"{model}, {os.cpu_count()} cores, {platform.system()} {platform.release()}; load before | after: {load}"


def main():
    work = sys.argv[1]
    size = os.path.getsize(os.path.join(work, "input.tri"))
    rows = ratio_rows(work)
    rows += format_rows(work)
    rows += [r for r in (core_row(work, size),) if r]
    rows += micro_rows(work)
    rows += instruction_rows(work)
    rows += rss_rows(work)
    print(f"machine: {machine(work)}")
    counts = ", ".join(f"{case} {len(rounds(work, case))}" for case in ("file", "formats")
                       if rounds(work, case))
    print(f"input: {size / 1e6:.0f} MB, %g style, LF; rounds: {counts or 'none'}")
    print()
    head = ("measure", "target", "wall", "cpu")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(4)]
    for r in [head] + rows:
        print("  ".join(str(c).ljust(w) for c, w in zip(r, widths)))
    print()
    print("medians per command:")
    print("\n".join(timings(work)))
    weld = weld_lines(work)
    if weld:
        print()
        print("--weld (PLY: the faces' 12 bytes a triangle taken off):")
        print("\n".join(weld))
    profile = profile_lines(work)
    if profile:
        print()
        print("core_convert instructions by function (callgrind, %g sample):")
        print("\n".join(profile))


if __name__ == "__main__":
    main()
