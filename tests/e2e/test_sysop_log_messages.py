"""The sysop's log on the lines that matter most when a visit cannot start or cannot go on: the start-ups
that end at once, a roster without monsters, the file layer's notes; each names the file or device at
fault as it is on disk and says what is wrong in words."""

import os
import shutil
import tempfile
from pathlib import Path

import pytest

from conftest import PAUSE, World, drop_lines, leave_game, main_menu, oqua_as_nobody, write_drop_file
from test_sysop_log import CARRIER, at_first_pause


def module_entry(world):
    return f"{world.module}/oqua * /home/bbs/lord/"


# (case, the command line, the drop file's values, files changed first, exit code, the log's lines)
START_UPS = [
    ("a node that is no number", ["abc", "{host}"], {}, {}, 0,
     ["oqua node abc: The node number abc is not a number: LORD puts the node where the entry in 3rdparty.dat"
      " has its *."]),
    ("a node that would break the log's line", ["1\nx", "{host}"], {}, {}, 0,
     ["oqua node 1?x: The node number 1?x is not a number: LORD puts the node where the entry in 3rdparty.dat"
      " has its *."]),
    ("no parameter", [], {}, {}, 0,
     ["oqua: **** One or more of the required param strings are missing!!!! **** oqua --check NODE LORD_DIR says"
      " more.",
      "oqua: Make sure the following lines are in your 3RDPARTY.DAT file.",
      "oqua: Proper usage for this file is :", "oqua: {entry}"]),
    ("one parameter", ["01"], {}, {}, 0,
     ["oqua node 01: **** One or more of the required param strings are missing!!!! **** oqua --check 01 LORD_DIR"
      " says more.",
      "oqua node 01: Make sure the following lines are in your 3RDPARTY.DAT file.",
      "oqua node 01: Proper usage for this file is :", "oqua node 01: {entry}"]),
    ("a missing drop file", ["1", "{host}"], {}, {"INFO.1": None}, 0,
     ["oqua node 1: The INFO.* file was ** NOT ** found!!! {host}/INFO.1 cannot be read: No such file or directory"
      " (error 2). oqua --check 1 {host} says more."]),
    ("a COM port beyond 8", ["1", "{host}"], {"com_port": 9}, {}, 0,
     ["oqua node 1: {host}/INFO.1 names COM9 in line 9: the door knows 0 (local) and COM1 to COM8."]),
    ("a serial device that is not there", ["1", "{host}"], {"fossil": False}, {}, 0,
     ["oqua node 1: Async Structure was NOT initialized properly! COM1's serial device /dev/nonexistent"
      " (OQUA_COM1) cannot be used: No such file or directory (error 2)."]),
    ("a record beyond the player file's end", ["1", "{host}"], {"player_number": 7}, {}, 1,
     ["oqua node 1: Runtime error 61 (record 7 is beyond the 3 records of {host}/PLAYER.DAT) read"
      " {host}/PLAYER.DAT"]),
    ("the same, the file named in small letters on disk", ["1", "{host}"], {"player_number": 3},
     {"PLAYER.DAT": "player.dat"}, 1,
     ["oqua node 1: Runtime error 61 (record 3 is beyond the 3 records of {host}/player.dat) read"
      " {host}/player.dat"]),
]


@pytest.mark.parametrize("case, args, drop, files, code, lines", START_UPS, ids=[c[0] for c in START_UPS])
def test_what_ends_a_visit_at_its_start_is_logged_with_the_file_or_device_at_fault(
        world, door_run, case, args, drop, files, code, lines):
    world.drop(**drop)
    for name, renamed in files.items():
        if renamed:
            (world.host / name).rename(world.host / renamed)
        else:
            (world.host / name).unlink()
    fill = dict(host=world.host, entry=module_entry(world))
    door = door_run(world, args=[arg.format(**fill) for arg in args], env={"OQUA_COM1": "/dev/nonexistent"})
    assert door.wait_exit() == code
    assert door.stderr().splitlines() == [line.format(**fill) for line in lines]
    assert b"oqua" not in door.output() and b"Runtime error" not in door.output()


@pytest.mark.parametrize("data, lines", [(b"", 0), (b"0\r\n3\r\nRIP NO\r\nFAIRY N", 4)], ids=["empty", "first-20-bytes"])
def test_a_drop_file_of_fewer_than_12_lines_ends_the_visit_as_a_missing_one(world, door_run, data, lines):
    (world.host / "INFO.1").write_bytes(data)
    players = world.players()
    door = door_run(world)
    assert door.wait_exit() == 0
    assert door.stderr() == (f"oqua node 1: The INFO.* file was ** NOT ** found!!! {world.host}/INFO.1 is incomplete:"
                             f" {lines} of its 14 lines.\n")
    assert (world.host / "INFO.1").read_bytes() == data and world.players() == players
    assert door.output() == b"" and not list(world.module.glob("OquaPLay.*"))


def test_a_drop_file_of_12_lines_plays_with_the_missing_lines_empty(world, door_run):
    lines = drop_lines()[:12]
    write_drop_file(world.host, "1", lines=lines)
    door = door_run(world)
    leave_game(door)
    assert door.stderr() == ""
    assert world.drop_file()[12:] == ["", "CLEAN MODE OFF"]


def visit_finding_no_roster(world, door_run):
    """A visit that enters the ocean, is told that the roster is missing, and leaves; its log."""
    door = door_run(world)
    main_menu(door)
    door.send("S")
    door.wait_for_bytes(f"Notify sysop {world.module / 'Monster.dat'} is missing!\r\n \r\n")
    door.wait_for(PAUSE)
    door.send(" ")
    leave_game(door)
    return door.stderr()


@pytest.mark.parametrize("roster, problem", [
    (b"", "{path} holds no monster: a record takes 239 bytes and the file has fewer"),
    (b"\x05Crab" * 40, "{path} holds no monster: a record takes 239 bytes and the file has fewer"),
    (None, "{path}: No such file or directory (error 2)"),
], ids=["empty", "less-than-a-record", "missing"])
def test_a_roster_without_monsters_keeps_the_callers_notice_and_tells_the_sysop(world, door_run, roster, problem):
    path = world.module / "Monster.dat"
    if roster is None:
        path.unlink()
    else:
        path.write_bytes(roster)
    assert visit_finding_no_roster(world, door_run) == (f"oqua node 1: {problem.format(path=path)}; the ocean"
                                                        " stays closed to callers until oquaedit adds a monster.\n")


def test_the_drop_file_replaced_through_a_symbolic_link_is_noted_in_the_log(world, door_run):
    drop = world.host / "INFO.1"
    target = world.host / "kept-elsewhere"
    drop.rename(target)
    drop.symlink_to(target.name)
    door = door_run(world)
    at_first_pause(door)
    door.hang_up()
    assert door.wait_exit() == 0
    assert door.stderr().splitlines() == [
        f"oqua node 1: {CARRIER}",
        f"oqua node 1: {drop} was a symbolic link: it was replaced by a file, what it pointed to is untouched.",
    ]


@pytest.fixture
def shared_machine_world():
    """A world in a directory that every user may enter, with a copy of oqua that every user may run."""
    root = Path(tempfile.mkdtemp(prefix="oqua-log-"))
    root.chmod(0o755)
    world = World(root)
    oqua_as_nobody(world, root)
    yield world
    shutil.rmtree(root)


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("setpriv"), reason="needs root and setpriv")
def test_a_module_directory_the_door_may_not_write_is_named_with_the_file_as_on_disk(shared_machine_world,
                                                                                      door_run):
    world = shared_machine_world
    world.host.chmod(0o777)
    for path in world.host.iterdir():
        path.chmod(0o666)
    world.module.chmod(0o555)
    door = door_run(world)
    assert door.wait_exit() == 1
    errors = door.stderr()
    assert f"oqua node 1: Runtime error 13 (Permission denied) create {world.module}/OquaPLay.0\n" in errors
    assert "Player.dat" not in errors and "De-initializing" not in errors
    assert all(line.startswith("oqua node 1: ") for line in errors.splitlines()), errors
