"""A key at a menu costs the door one wait, one read of the key and one write of the answer: no signal mask
held back and let through, no look at the modem lines of a line that has none, no console drawing of a screen
that the console shows already."""

import os
import re

import pytest

from conftest import leave_game

KEYS = 30
WISH = "State your wish"
CALL = re.compile(r"\d+\s+(\w+)\(")
KEY_READ = re.compile(r'\d+\s+read\(\d+, "X"')


def tracer(log):
    """strace in front of the door, every system call into log. LeakSanitizer cannot run under ptrace."""
    asan_options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    return ["strace", "-f", "-qq", "-o", str(log), "-E", f"ASAN_OPTIONS={asan_options}"]


def to_the_post_office(door):
    """Through the intro's pauses, Y to the post office first, to its menu."""
    for _ in range(3):
        door.wait_until(lambda: door.shown("Press any key to continue."), what="an intro pause")
        door.send(" ")
    door.wait_for("Post Office first?")
    door.send("Y")
    door.wait_for(WISH)


def calls_between_keys(log):
    """The system calls from the door's read of the first key to its read of the last, by name."""
    lines = log.read_text(errors="replace").splitlines()
    reads = [i for i, line in enumerate(lines) if KEY_READ.match(line)]
    assert len(reads) == KEYS, f"the door read {len(reads)} of {KEYS} keys"
    counts = {}
    for line in lines[reads[0]:reads[-1]]:
        match = CALL.match(line)
        if match:
            counts[match.group(1)] = counts.get(match.group(1), 0) + 1
    return counts


@pytest.mark.parametrize("line", ["the BBS's line, headless", "the BBS's line, the console shown",
                                  "a serial device of the door's own, the console shown"])
def test_a_key_at_a_menu_costs_one_wait_one_read_and_one_write(world, door_run, tmp_path, line):
    log = tmp_path / "trace"
    env = None
    if line.startswith("a serial device"):
        world.drop(fossil=False)
        env = {"OQUA_COM1": "/dev/stdin"}   # the caller's terminal, opened again as the door's serial device
    door = door_run(world, console="console" in line, env=env, prefix=tracer(log))
    to_the_post_office(door)
    door.quiet()
    for _ in range(KEYS):
        door.send("X")
        door.wait_for(WISH)
    door.send("Q")
    leave_game(door)

    counts = calls_between_keys(log)
    round_trips = KEYS - 1
    # A second of the status clock may come round meanwhile: a wait that times out, the clock drawn anew,
    # the console's size asked.
    assert counts.pop("read", 0) == round_trips, counts
    assert round_trips <= counts.pop("write", 0) <= round_trips + 3, counts
    assert round_trips <= counts.pop("poll", 0) <= round_trips + 3, counts
    assert sum(counts.values()) <= 2, counts
