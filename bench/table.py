"""The benchmark results as the README's tables: figure, value, goal, met.

The figures measured from outside the door come first, the ratios to the
floor, the directory reader and cat of the same run before them all; the
figures measured inside one process follow under a heading of their own,
since the README's tables leave them out."""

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


def measured(b, name):
    """True when a benchmark ran to its figures (a benchmark that stopped with an error has none)."""
    return bool(b) and name in b


LETTERS = (100, 10000, 100000)


def letters_noise(b):
    """At a few letters the reader's difference is lost in a start's own noise, not above zero in every
    repetition: no ratio can be read from it then."""
    return b["reader_extra_cpu_ms_min"] <= 0


def ratio_rows(r):
    """The door against the programs that do only the same work, in the same run."""
    out = []
    b = r.get("caller_list")
    if measured(b, "cpu_ratio_to_floor"):
        size = f"{b['bytes'] / 1e6:.1f} MB, {b['pauses']:,.0f} pauses"
        out.append((f"player list of 100,000 ({size}), door CPU per byte over the floor's",
                    spread(b, "cpu_ratio_to_floor", 2), "<= 1.25", b["cpu_ratio_to_floor"] <= 1.25))
    b = r.get("keystroke_round_trip")
    if measured(b, "cpu_ratio_to_floor"):
        out.append(("keystroke round trip at a menu, door CPU per key over the floor's",
                    spread(b, "cpu_ratio_to_floor", 2), "<= 1.25", b["cpu_ratio_to_floor"] <= 1.25))
    for n in LETTERS:
        b = r.get(f"caller_scaling_letters/{n}")
        if not measured(b, "cpu_ratio_to_reader"):
            continue
        met = "within noise" if letters_noise(b) else b["cpu_ratio_to_reader"] <= 1.25
        out.append((f"{n:,} letters in the module directory, start-up CPU beyond a clean one, over the reader's",
                    spread(b, "cpu_ratio_to_reader", 2), "<= 1.25", met))
    b = r.get("caller_list")
    if measured(b, "ratio_to_cat"):
        out.append(("that list's time to the caller's pty, cat's over the door's", spread(b, "ratio_to_cat", 2),
                    ">= 0.5", b["ratio_to_cat"] >= 0.5))
        out.append(("that list in local mode, door CPU over FOSSIL mode's", spread(b, "local_cpu_ratio", 2),
                    "<= 1.0", b["local_cpu_ratio"] <= 1.0))
        out.append(("bytes to the console in local mode over the caller's", f"{b['local_byte_ratio']:.3f}", "<= 1",
                    b["local_byte_ratio"] <= 1))
    return out


def outside_rows(r):
    """The door's own figures measured from outside, each with the floor's or cat's beside it where one ran."""
    out = []
    b = r.get("caller_list")
    if measured(b, "door_cpu_ns_per_byte"):
        out.append(("that list, door CPU per byte (the floor's)", spread(b, "door_cpu_ns_per_byte", 1) +
                    f" ns ({b['floor_cpu_ns_per_byte']:.1f} ns)", "<= 10 ns", b["door_cpu_ns_per_byte"] <= 10))
        out.append(("that list, door's time (the floor's, cat's)", spread(b, "door_ms", 1) +
                    f" ms ({b['floor_ms']:.1f}, {b['cat_ms']:.1f} ms)", "-", None))
    b = r.get("keystroke_round_trip")
    if measured(b, "door_cpu_us_per_key"):
        out.append(("keystroke round trip, door CPU per key (the floor's)", spread(b, "door_cpu_us_per_key", 1) +
                    f" us ({b['floor_cpu_us_per_key']:.1f} us)", "< 1 ms", b["door_cpu_us_per_key"] < 1000))
        out.append(("keystroke round trip, time to the first byte (the floor's)", spread(b, "first_byte_us", 0) +
                    f" us ({b['floor_first_byte_us']:.0f} us)", "< 1 ms", b["first_byte_us"] < 1000))
    for n in LETTERS:
        b = r.get(f"caller_scaling_letters/{n}")
        if measured(b, "door_extra_cpu_ms"):
            out.append((f"{n:,} letters, start-up CPU beyond a clean one (the reader's)",
                        spread(b, "door_extra_cpu_ms", 2) + f" ms ({b['reader_extra_cpu_ms']:.2f} ms)", "-", None))
    for mode in ("local", "fossil", "internal"):
        b = r.get(f"key_wait/{mode}")
        if b:
            pct = b["cpu_percent"]
            out.append((f"key wait, {mode} mode: CPU of one core", f"{pct:.4f} %", "<= 0.02 %", pct <= 0.02))
    b = r.get("start_to_banner")
    if b:
        out.append(("start to first banner byte, 1,000 players", f"{b['median_ms']:.2f} ms median, "
                    f"{b['max_ms']:.2f} max", "< 10 ms", b["median_ms"] < 10))
    return out


def in_process_rows(r):
    """The door's functions measured inside one process: for work on the code, not for the README."""
    out = []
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


def met_text(met):
    """yes, no, or why it cannot be judged."""
    if met is None:
        return "-"
    if isinstance(met, str):
        return met
    return "yes" if met else "no"


def print_table(header, table):
    """A Markdown table with columns padded to their widest cell."""
    widths = [max(len(row[i]) for row in [header] + table) for i in range(len(header))]
    print("| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in table:
        print("| " + " | ".join(c.ljust(w) for c, w in zip(row, widths)) + " |")


def print_figures(title, table):
    """A heading and its table of figures against goals, when any ran."""
    if not table:
        return
    print(f"\n{title}\n")
    print_table(["figure", "measured", "goal", "met"],
                [[figure, value, goal, met_text(met)] for figure, value, goal, met in table])


def errors(r):
    """The benchmarks that stopped with an error, and why."""
    return [(name, b["error_message"]) for name, b in r.items() if b.get("error_occurred")]


def main():
    results = load(sys.argv[1])
    print_figures("Against the floor, the directory reader and cat of the same run", ratio_rows(results))
    print_figures("The door measured from outside", outside_rows(results))
    header, scaling = scaling_rows(results)
    if scaling:
        print("\nThe board's growth, measured from outside\n")
        print_table(header, scaling)
    print_figures("In-process, not in the README's table", in_process_rows(results))
    failed = errors(results)
    for name, why in failed:
        print(f"\n{name} stopped: {why}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
