"""The benchmark results as the short table of the README: figure, value, goal, met."""

import json
import sys


def load(path):
    """Benchmarks by name, counters and times as Google Benchmark wrote them."""
    with open(path) as f:
        return {b["name"].split("/iterations")[0].split("/min_time")[0]: b for b in json.load(f)["benchmarks"]}


def ms(b):
    """Real time of one iteration in milliseconds."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return b["real_time"] * scale


def growth(results, name, sizes):
    """Times at each size, and the factor per tenfold growth: about 10 is linear."""
    times = [ms(results[f"{name}/{n}"]) for n in sizes if f"{name}/{n}" in results]
    if len(times) != len(sizes):
        return None, None
    factors = [later / earlier for earlier, later in zip(times, times[1:])]
    return times, factors


def spread(b, name, digits):
    """A median and its spread over the repetitions, as "median (spread low to high)"."""
    f = f"{{:.{digits}f}}"
    return f"{f.format(b[name])} (spread {f.format(b[name + '_min'])} to {f.format(b[name + '_max'])})"


def caller_rows(r):
    """The headline: the post office's list as the caller's terminal and the sysop's console meet it."""
    b = r.get("caller_list")
    if not b or "ratio_to_cat" not in b:
        return []
    size = f"{b['bytes'] / 1e6:.1f} MB, {b['pauses']:,.0f} pauses"
    return [
        (f"player list of 100,000 to the caller's pty ({size}), against cat", spread(b, "ratio_to_cat", 2),
         ">= 0.5", b["ratio_to_cat"] >= 0.5),
        ("door CPU per byte sent on that list", spread(b, "door_cpu_ns_per_byte", 1) + " ns", "<= 10 ns",
         b["door_cpu_ns_per_byte"] <= 10),
        ("that list in local mode against FOSSIL mode, door CPU", spread(b, "local_cpu_ratio", 2) + " times",
         "<= 1.2 times", b["local_cpu_ratio"] <= 1.2),
        ("bytes to the console in local mode against the caller's", f"{b['local_byte_ratio']:.3f}", "<= 1",
         b["local_byte_ratio"] <= 1),
    ]


def rows(r):
    """The table's rows, from whatever benchmarks ran."""
    out = caller_rows(r)
    for mode in ("local", "fossil", "internal"):
        b = r.get(f"key_wait/{mode}")
        if b:
            pct = b["cpu_percent"]
            out.append((f"key wait, {mode} mode: CPU of one core", f"{pct:.4f} %", "<= 0.02 %", pct <= 0.02))
    b = r.get("output_drained")
    if b:
        rate = b["items_per_second"] / 1e6
        out.append(("write_line with colour codes, line drains at once", f"{rate:.1f} M chars/s", ">= 20 M/s",
                    rate >= 20))
    b = r.get("output_to_terminal")
    if b:
        out.append(("output to a pseudo-terminal, against cat",
                    f"{b['ratio_to_cat']:.2f} ({b['door_MB_per_s']:.0f} / {b['cat_MB_per_s']:.0f} MB/s)",
                    ">= 0.5", b["ratio_to_cat"] >= 0.5))
    b = r.get("writes_per_screen")
    if b:
        w = b["writes_per_screen"]
        out.append((f"write calls per full 80x24 screen ({b['bytes_per_screen']:.0f} bytes)", f"{w:g}", "1 or 2",
                    w <= 2))
    b = r.get("start_to_banner")
    if b:
        out.append(("start to first banner byte, 1,000 players", f"{b['median_ms']:.2f} ms median, "
                    f"{b['max_ms']:.2f} max", "< 10 ms", b["median_ms"] < 10))
    sizes = (100, 1000, 10000)
    for name, what in (("player_copy", "working copy of the player file"), ("player_list", "player list"),
                       ("registry_check", "registry check (lines)"), ("monster_copy", "monster roster copy"),
                       ("leftover_sweep", "start-up sweep of leftovers (letters)")):
        times, factors = growth(r, name, sizes)
        if times is None:
            continue
        linear = all(f < 15 for f in factors)
        goal = "linear"
        value = " / ".join(f"{t:.2f}" for t in times) + " ms"
        if name == "player_list":
            goal = "linear, 10,000 < 50 ms"
            linear = linear and times[-1] < 50
        out.append((f"{what}, 100 / 1,000 / 10,000", value, goal, linear))
    b = r.get("keystroke_round_trip")
    if b:
        out.append(("keystroke round trip at a menu", f"{b['door_cpu_us_per_key']:.0f} us CPU, first byte "
                    f"after {b['first_byte_us']:.0f} us", "< 1 ms", b["door_cpu_us_per_key"] < 1000))
    return out


SCALING = (("start to the banner's first byte", "start_ms"), ("start-up, door CPU", "start_cpu_ms"),
           ("working copy of the player file, door CPU", "copy_cpu_ms"),
           ("player list to the caller's pty", "list_ms"), ("player list, door CPU", "list_cpu_ms"),
           ("registry check (lines), door CPU", "registry_cpu_ms"),
           ("monster roster copy (monsters), door CPU", "roster_cpu_ms"))


def scaling_rows(r):
    """The board's growth as the caller meets it: each figure in ms at each size measured."""
    sizes = [n for n in (100, 1000, 10000, 100000) if f"caller_scaling/{n}" in r]
    if not sizes:
        return [], []
    header = ["figure (ms)"] + [f"{n:,}" for n in sizes]
    return header, [[what] + [f"{r[f'caller_scaling/{n}'][key]:.2f}" for n in sizes] for what, key in SCALING]


def print_table(header, table):
    """A Markdown table with columns padded to their widest cell."""
    widths = [max(len(row[i]) for row in [header] + table) for i in range(len(header))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in table:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(row, widths)) + " |")


def main():
    results = load(sys.argv[1])
    table = rows(results)
    if table:
        print_table(["figure", "measured", "goal", "met"],
                    [[figure, value, goal, "yes" if met else "no"] for figure, value, goal, met in table])
    header, scaling = scaling_rows(results)
    if scaling:
        print()
        print_table(header, scaling)


if __name__ == "__main__":
    main()
