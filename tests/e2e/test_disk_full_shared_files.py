"""A full disk while a shared file is rebuilt: the news, the played-today
registry, a letter. The program runs under a file-size limit (as `ulimit -f`
sets it), so every write past the limit fails as on a full disk. The shared
file is then either the old one or the new one, never part of either; the
visit ends on the fatal-error path with its record and drop file written."""

import datetime
import os

import pytest

from conftest import decode_record, program
from visit_driver import ScriptFollower, plain

BLOCK = 1024                     # ulimit -f counts blocks of 1024 bytes
BIG = 8                          # blocks: past the first flush of a buffered file
WISH = "State your wish Coral Blue : "
INTRO = [("Press any key", " ")] * 3
TRANSIENT = {"module": ["OquaPLay.0", "0.fil", "0.lmp", "0.mmp", "Monster.0"], "host": ["Oqua0.tmp", "Oqua0.now", "OquaINFO.1"]}


def today_text():
    day = datetime.date.today()
    return f"{day.year}{day.month}{day.day}"


def lines_of_size(size, width):
    """CR LF text lines of this width (line end included) making up exactly size bytes, or as near below."""
    count = size // width
    return b"".join(f"{i:0{width - 2}d}"[-(width - 2):].encode() + b"\r\n" for i in range(1000, 1000 + count))


def news_lines(size):
    return lines_of_size(size, 40).replace(b"0", b"`2", 1)


def registry_lines(size):
    """Numbers of other players, none of them 0."""
    return b"".join(f"{n}\r\n".encode() for n in range(10000, 10000 + size // 7))


def limited_program(world, blocks):
    """The module's oqua as a sysop might start it under a file-size limit, argv[0] kept."""
    link = world.module / "oqua"
    real = os.path.realpath(link)
    link.unlink()
    link.write_text(f'#!/bin/bash\nulimit -f {blocks}\nexec -a "$0" {real} "$@"\n')
    link.chmod(0o755)


def long_letter():
    """Twenty lines of sixty characters: more than the limit allows in one file."""
    return "".join(f"Line {i:02d} of a long letter " + "x" * 33 + "\r" for i in range(20)) + "\x1b"


DEATH = INTRO + [("Post Office first? Y/n", "n"), (WISH, "X")]
QUIT = INTRO + [("Post Office first? Y/n", "n"), (WISH, "Q")]
DEAD = dict(dead=5, hit_points=0)

# (case, limit in blocks, shared file, its content before, the player's record changes, the visit's script)
CASES = [
    ("news too big to copy", 1, ("host", "LogNow.txt"), news_lines(2 * BLOCK), DEAD, DEATH),
    ("news with no room for the entry", 1, ("host", "LogNow.txt"), news_lines(BLOCK - 60), DEAD, DEATH),
    ("news filling the disk while copied", BIG, ("host", "LogNow.txt"), news_lines(BIG * BLOCK - 60), DEAD, DEATH),
    ("registry too big to copy", 1, ("module", "OQUA.log"), registry_lines(2 * BLOCK), {},
     INTRO + [("Post Office first? Y/n", "n")]),
    ("registry with no room for the player", 1, ("module", "OQUA.log"), registry_lines(BLOCK - 1), {}, QUIT),
    ("registry filling the disk while copied", BIG, ("module", "OQUA.log"), registry_lines(BIG * BLOCK - 1), {},
     QUIT),
    ("letter longer than the room left", 1, ("module", "1.1"), None, {},
     INTRO + [("Post Office first? Y/n", "Y"), (WISH, "W"), ("Press any key", " "), ("to send : ", "1\r"),
              ("Esacape=Exit/Save", long_letter())]),
]


@pytest.mark.parametrize("case, blocks, shared, before, changes, script", CASES, ids=[c[0] for c in CASES])
def test_a_full_disk_leaves_the_shared_file_whole(door_run, world, case, blocks, shared, before, changes, script):
    program("oqua")
    limited_program(world, blocks)
    world.set_player(0, **changes)
    (world.module / "OQUADate.fil").write_bytes(today_text().encode() + b"\r\n")
    directory = world.host if shared[0] == "host" else world.module
    path = directory / shared[1]
    if before is not None:
        path.write_bytes(before)
    record_before = decode_record(world.players()[0])

    door = door_run(world, seed=5)
    follower = ScriptFollower(script)
    door.wait_until(lambda: door.send(follower.due_keys(plain(door.output()))) or follower.finished(),
                    what="the visit's script")
    assert door.wait_exit() == 1, door.report()
    assert "Runtime error" in door.stderr()

    if before is None:
        assert not path.exists(), path.read_bytes()
    else:
        assert path.read_bytes() == before
    assert decode_record(world.players()[0]) == record_before
    assert len(world.drop_file()) == 14
    left = [name for place, names in TRANSIENT.items() for name in names
            if ((world.host if place == "host" else world.module) / name).exists()]
    assert left == []
