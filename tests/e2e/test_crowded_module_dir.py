"""A visit's start-up on a busy board, whose module directory holds thousands
of letters: each directory is read once before the first screen, however
many names the start-up finds missing in their exact case, while the case
rules and the sweep of leftovers work as ever; what another program changes
in the directory once the caller reads the story is seen by the rest of the
visit."""

import os
import re
import shutil

import pytest

from conftest import leave_game, settle
from test_shared_host_faults import traced

LETTERS = 3000
OPENED = re.compile(r'\d+\s+openat\(AT_FDCWD, "([^"]+)", [^)]*O_DIRECTORY[^)]*\) = (\d+)')
READ_TO_END = re.compile(r"\d+\s+getdents64\((\d+), .*\) = 0$")
KEY_WAIT = re.compile(r"\d+\s+p?poll\(\[\{fd=0, events=POLLIN")   # the caller's line, standard input


def crowd(module):
    """Letters to the three players, and two leftovers of a killed visit among them."""
    for number in range(LETTERS):
        (module / f"{number % 3}.{number + 1}").write_bytes(b"1\r\nBarnacle Bill\r\nAhoy\r\n")
    for leftover in ("OquaPLay.2", "2.lmp"):
        (module / leftover).write_bytes(b"left behind")


def reads_before_first_key_wait(trace):
    """How often each directory was read to its end before the first wait for a key, by its real path."""
    paths, reads = {}, {}
    for line in trace.read_text(errors="replace").splitlines():
        if KEY_WAIT.match(line):
            return reads
        opened = OPENED.match(line)
        if opened:
            paths[opened.group(2)] = os.path.realpath(opened.group(1))
        ended = READ_TO_END.match(line)
        if ended and ended.group(1) in paths:
            path = paths[ended.group(1)]
            reads[path] = reads.get(path, 0) + 1
    raise AssertionError("the visit never waited for a key")


@pytest.mark.skipif(shutil.which("strace") is None, reason="strace is not installed")
def test_the_start_up_reads_a_crowded_module_directory_once(world, door_run, tmp_path):
    crowd(world.module)
    (world.host / "PLAYER.DAT").rename(world.host / "Player.dat")
    trace = tmp_path / "trace"
    door = door_run(world, prefix=traced(["openat", "getdents64", "ppoll", "poll"], output=trace))
    door.wait_for("off to sleep.")
    door.send(" ")
    door.wait_for("You begin to dream.")
    # Another program renames the roster while the caller reads: the ocean finds it under its new name.
    (world.module / "Monster.dat").rename(world.module / "MONSTER.DAT")
    settle(door, "OQUA Main Menu")
    door.send("S")
    settle(door, "Ocean Menu")
    assert "is missing!" not in door.text()
    door.send("Q")
    leave_game(door)

    reads = reads_before_first_key_wait(trace)
    assert reads.get(os.path.realpath(world.module)) == 1, reads
    assert reads.get(os.path.realpath(world.host)) == 1, reads
    assert not (world.module / "OquaPLay.2").exists() and not (world.module / "2.lmp").exists()
    letters = [entry for entry in os.listdir(world.module) if re.fullmatch(r"\d+\.\d+", entry)]
    assert len(letters) == LETTERS, "a letter was swept with the leftovers"
    assert not (world.host / "PLAYER.DAT").exists(), "the player file was not found as Player.dat"
