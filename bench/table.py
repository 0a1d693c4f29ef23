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


def rows(r):
    """The table's rows, from whatever benchmarks ran."""
    out = []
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


def main():
    table = rows(load(sys.argv[1]))
    widths = [max(len(row[i]) for row in table) for i in range(3)]
    header = ("figure", "measured", "goal")
    widths = [max(w, len(h)) for w, h in zip(widths, header)]
    line = "| " + " | ".join(h.ljust(w) for h, w in zip(header, widths)) + " | met |"
    print(line)
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|-----|")
    for figure, value, goal, met in table:
        cells = [figure, value, goal]
        print("| " + " | ".join(c.ljust(w) for c, w in zip(cells, widths)) + f" | {'yes' if met else 'no':3} |")


if __name__ == "__main__":
    main()
