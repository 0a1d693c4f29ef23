"""A caller whose terminal stops taking bytes: every end of the visit still works.

The caller types ahead into the post office of a crowded world and never
reads: the player lists fill the pseudo-terminal, and the door is left with
its own buffer full, waiting for room. Each end then finishes the visit
within its bound, saves the record as that end saves it, and writes the drop
file back. The drop file is given with twelve lines, so the fourteen written
back show that it was written; the record's pearls are changed on disk during
the visit, so the pearls read back show that the record was saved."""

import signal
import struct
import subprocess
import time
from pathlib import Path

import pytest

from conftest import PLAYER_FIELDS, decode_record, drop_lines, make_record, unnamed_bytes, write_player_file

F10 = "\x1b[21~"
PLAYERS = 250                                 # eleven pages of the list: far more than the terminal holds
KEYS = "   Y" + ("L" + " " * 12) * 20         # the intro's three pauses, the post office, lists and their pages
BOUND = 3.0                                   # seconds from a signal, F10 or a limit's moment to the end


def crowded_world(world, minutes):
    """The world's player file with PLAYERS records, and a drop file of twelve lines."""
    world.records = [make_record("Coral Blue" if i == 0 else f"Diver {i}", number=i) for i in range(PLAYERS)]
    write_player_file(world.host, world.records)
    world.drop(lines=drop_lines(minutes=minutes)[:12])


def stalled_door(world, door_run, speed=None):
    """A door whose caller has typed ahead and stopped reading; returned once it has read the record (its
    working copy of the player file, taken just after, is there) and waits for room."""
    door = door_run(world, console=True, caller_reads=False, speed=speed)
    door.send(KEYS)
    door.wait_until(lambda: (world.module / "OquaPLay.0").exists() and door.waits_for_room(),
                    what="the record read and the door waiting for room on the caller's full terminal")
    assert door.process.poll() is None, door.report()
    return door


def change_pearls_on_disk(world):
    """The player's pearls on disk differ from the door's record in memory until the door saves it."""
    path = world.host / "PLAYER.DAT"
    image = bytearray(path.read_bytes())
    offset, fmt = PLAYER_FIELDS["gold"]
    struct.pack_into(fmt, image, offset, 1)
    path.write_bytes(bytes(image))


def end_time(door, timeout, keep_typing):
    """When the door ends, at most timeout seconds from now; the caller may go on typing meanwhile."""
    deadline = time.monotonic() + timeout
    while door.process.poll() is None:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError(f"still running {timeout:.1f} s later\n{door.report()}")
        if keep_typing:
            door.send(" ")
        try:
            door.process.wait(min(left, 0.2) if keep_typing else left)
        except subprocess.TimeoutExpired:
            pass
    ended = time.monotonic()
    assert door.wait_exit() == 0, door.report()
    return ended


def signal_of(number):
    return lambda door: door.signal(number)


def press_f10(door):
    door.send_console(F10)


# name, what ends the visit (None: a limit), faketime speed, minutes of the visit, seconds of the visit
# after which a limit ends it, the on-line flags saved, the line the sysop's console shows
ENDS = [
    ("SIGTERM", signal_of(signal.SIGTERM), None, 60, None, (1, 1), None),
    ("SIGINT", signal_of(signal.SIGINT), None, 60, None, (1, 1), None),
    ("SIGHUP", signal_of(signal.SIGHUP), None, 60, None, (0, 0), b"Carrier Dropped, returning TO BBS."),
    ("F10", press_f10, None, 60, None, (1, 1), None),
    # 180 s after the last key a key wait took; what the caller types while the door waits does not count.
    ("keyboard time-out", None, 120, 60, 180, (0, 0), b"Keyboard Timeout!"),
    ("time limit", None, 40, 1, 60, (0, 0), b"(*** Time limit exceeded ***)"),
]


@pytest.mark.parametrize("name, end, speed, minutes, limit, flags, console_line", ENDS, ids=[e[0] for e in ENDS])
def test_every_end_works_while_the_door_waits_for_room(world, door_run, name, end, speed, minutes, limit, flags,
                                                       console_line):
    crowded_world(world, minutes)
    started = time.monotonic()
    door = stalled_door(world, door_run, speed)
    change_pearls_on_disk(world)
    if end:
        end(door)
        due = time.monotonic()
    else:
        due = started + limit / speed
    ended = end_time(door, due + BOUND - time.monotonic(), keep_typing=end is None)
    print(f"{name}: ended {ended - due:.2f} s after it was due")
    assert ended >= due, "a limit ended the visit early"

    saved = world.players()[0]
    expected = dict(decode_record(world.records[0]), exit_clear_flag=flags[0], online=flags[1])
    assert decode_record(saved) == expected, door.report()
    assert unnamed_bytes(saved) == unnamed_bytes(world.records[0])
    assert world.players()[1:] == world.records[1:]
    lines = world.drop_file()
    assert lines[:4] + lines[5:] == drop_lines()[:4] + drop_lines()[5:], lines
    assert 0 <= int(lines[4]) <= minutes, lines
    if console_line:
        assert console_line in door.console.bytes(), door.report()


def cpu_ticks(door):
    """The processor time the door has used, in clock ticks (a hundredth of a second)."""
    fields = Path(f"/proc/{door.process.pid}/stat").read_text().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def test_a_door_waiting_for_room_does_not_spin(world, door_run):
    crowded_world(world, 60)
    door = stalled_door(world, door_run)
    before = cpu_ticks(door)
    time.sleep(0.5)
    used = cpu_ticks(door) - before
    assert used <= 2, f"{used} hundredths of a second of processor time in half a second of waiting"
