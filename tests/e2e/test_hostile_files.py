"""Hostile host files met by a whole visit: a player file shorter than one
record, a drop file of binary bytes and endless lines, a played-today
registry of a megabyte of noise."""

import datetime
import random

import pytest

from conftest import decode_record


def hostile_drop_lines():
    """The host's fourteen lines with binary bytes and 10,000-character lines where the rules allow them."""
    handle = b"`%Sea\x01\x00\xff\x1b[" + b"S" * 9990
    return [
        b"0", b"\x00\x01", b"RIP NO", b"FAIRY NO", b"60", handle, b"\x1b[2J\x07Zed", bytes(range(128, 256)),
        b"1", b"x" * 10000, b"38400", b"FOSSIL", bytes([0xFE]) * 10000, b"CLEAN MODE OFF",
    ]


def through_the_beach(door):
    """The three screens of the story and no to the post office."""
    for text in ("You take a leisurely walk", "You begin to dream", "You have been warned!"):
        door.wait_for(text)
        door.send(" ")
    door.wait_for("Would you like to stop at the Post Office first? Y/n")
    door.send("n")


@pytest.mark.parametrize("size", [0, 1, 235])
def test_a_player_file_shorter_than_one_record_ends_the_visit_naming_it(door_run, world, size):
    player_file = world.host / "PLAYER.DAT"
    player_file.write_bytes(world.records[0][:size])
    door = door_run(world)
    assert door.wait_exit() == 1
    assert "Runtime error" in door.stderr()
    assert str(player_file) in door.stderr()
    assert player_file.read_bytes() == world.records[0][:size]
    assert len(world.drop_file()) == 14
    assert not list(world.module.glob("OquaPLay.*"))


def test_a_drop_file_of_binary_bytes_and_endless_lines_is_read_by_its_rules(door_run, world):
    lines = hostile_drop_lines()
    (world.host / "INFO.1").write_bytes(b"".join(line + b"\r\n" for line in lines))
    door = door_run(world)
    door.wait_for("You take a leisurely walk")
    door.hang_up()
    assert door.wait_exit() == 0
    assert "NOT" not in door.stderr()
    back = (world.host / "INFO.1").read_bytes().split(b"\r\n")
    assert back[-1] == b""
    back = back[:-1]
    assert len(back) == 14
    assert back[1] == b"3"
    assert back[5] == lines[5][:255]
    assert back[6:8] == lines[6:8]
    assert back[9] == b"0"
    assert back[12] == lines[12][:255]
    assert decode_record(world.players()[0])["online"] == 0


def test_a_megabyte_of_noise_in_the_registry_is_carried_and_the_visit_added(door_run, world):
    today = datetime.date.today()
    (world.module / "OQUADate.fil").write_bytes(f"{today.year}{today.month}{today.day}\r\n".encode())
    noise = random.Random(7).randbytes(1 << 20)
    (world.module / "OQUA.log").write_bytes(noise)
    lines = [line[:-1] if line.endswith(b"\r") else line for line in noise.split(b"\n")]
    assert b"0" not in lines
    door = door_run(world)
    through_the_beach(door)
    door.wait_for("State your wish Coral Blue :")
    door.send("Q")
    door.wait_for("You awaken on the beach.")
    door.send(" ")
    assert door.wait_exit() == 0
    expected = b"".join(line[:255] + b"\r\n" for line in lines) + b"0\r\n"
    assert (world.module / "OQUA.log").read_bytes() == expected


@pytest.mark.parametrize("minutes", [-1, -35791395, -2147483648])
def test_minutes_left_far_below_zero_end_the_visit_at_once(door_run, world, minutes):
    world.drop(minutes=minutes)
    door = door_run(world)
    assert door.wait_exit() == 0
    assert "(*** Time limit exceeded ***)" in door.stderr()
    assert b"You take a leisurely walk" not in door.output()
    assert world.drop_file()[4] == "0"
