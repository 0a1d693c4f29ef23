"""Letters on a file system that refuses hard links (FAT, exFAT, CIFS without
its Unix extensions, many FUSE file systems): a letter still takes the first
free number in one step, never over a letter that is there, and whole visits
play as anywhere else. The board here lives on a FUSE passthrough whose link
answers EPERM, which has no anonymous files and whose renames take no flags."""

import os
import subprocess
import sys
import time
from pathlib import Path

import pytest

from conftest import World, write_drop_file
from test_post_office import enter_game, leave_game, step
from test_shared_host_faults import traced

FILE_SYSTEM = Path(__file__).with_name("linkless_fs.py")


@pytest.fixture
def linkless_root(tmp_path):
    """A directory on the link-refusing file system, unmounted after the test; the server's messages go to a
    file beside it."""
    if not os.path.exists("/dev/fuse") or os.geteuid() != 0:
        pytest.skip("mounting the FUSE file system needs /dev/fuse and root")
    backing, mount, log = tmp_path / "backing", tmp_path / "linkless", tmp_path / "linkless.log"
    backing.mkdir()
    mount.mkdir()
    with open(log, "wb") as messages:
        server = subprocess.Popen([sys.executable, str(FILE_SYSTEM), str(backing), str(mount)],
                                  stdout=messages, stderr=messages)
    deadline = time.monotonic() + 10
    while not os.path.ismount(mount):
        assert server.poll() is None, log.read_text(errors="replace")
        assert time.monotonic() < deadline, "the FUSE file system did not mount within 10 s"
        time.sleep(0.05)
    try:
        (mount / "probe").write_bytes(b"")
        with pytest.raises(PermissionError):
            os.link(mount / "probe", mount / "probe2")
        (mount / "probe").unlink()
        yield mount
    finally:
        if subprocess.run(["umount", str(mount)], capture_output=True, timeout=30).returncode != 0:
            subprocess.run(["umount", "--lazy", str(mount)], capture_output=True, timeout=30)
        server.wait(30)


@pytest.fixture
def linkless_world(linkless_root):
    return World(linkless_root / "board")


def write_letter(door, to_number, to_line, keys):
    """From the post office's menu, a letter to a player, sent and answered; back at the post office's menu."""
    step(door, "OQUA Post Office", "W")
    step(door, to_line, " ")
    step(door, "of person to whom you wish to send :", f"{to_number}\r")
    step(door, "Writing Mail to ", keys)
    step(door, "Message Sent", " ")


def test_letters_take_free_numbers_and_are_read_where_links_are_refused(linkless_world, door_run):
    world = linkless_world
    waiting = b"2\r\nMarina\r\nfirst at the reef \r\n"
    (world.module / "1.1").write_bytes(waiting)
    door = door_run(world)
    enter_game(door, post_office_first=True)
    write_letter(door, 1, "1 Merman  Barnacle Bill", "Meet me at the reef\x1b")
    write_letter(door, 1, "1 Merman  Barnacle Bill", "Bring the pearls\x1b")
    step(door, "OQUA Post Office", "Q")
    leave_game(door)
    assert "Runtime error" not in door.text()
    assert (world.module / "1.1").read_bytes() == waiting
    assert (world.module / "1.2").read_bytes() == b"0\r\nCoral Blue\r\nMeet me at the reef\r\n"
    assert (world.module / "1.3").read_bytes() == b"0\r\nCoral Blue\r\nBring the pearls\r\n"
    assert not (world.module / "0.new").exists()

    world.drop(player_number=1, handle="Barnacle Bill")
    door = door_run(world)
    enter_game(door, post_office_first=True)
    step(door, "OQUA Post Office", "R")
    for sender, text in (("Marina", "first at the reef"), ("Coral Blue", "Meet me at the reef"),
                         ("Coral Blue", "Bring the pearls")):
        door.wait_for("A Message from " + sender)
        door.wait_for(text)
        door.send(" ")
        step(door, "Answer Y/n", "N")
    step(door, "No mail Found!", " ")
    step(door, "OQUA Post Office", "Q")
    leave_game(door)
    assert not any(world.module.glob("1.*"))


def test_where_only_links_are_refused_a_rename_that_cannot_replace_posts_the_letter(world, door_run):
    waiting = b"2\r\nMarina\r\nfirst at the reef \r\n"
    (world.module / "1.1").write_bytes(waiting)
    refused = traced(["link", "linkat", "renameat2"]) + ["-e", "inject=link,linkat:error=EPERM"]
    door = door_run(world, prefix=refused)
    enter_game(door, post_office_first=True)
    write_letter(door, 1, "1 Merman  Barnacle Bill", "Meet me at the reef\x1b")
    step(door, "OQUA Post Office", "Q")
    leave_game(door)
    assert (world.module / "1.1").read_bytes() == waiting
    assert (world.module / "1.2").read_bytes() == b"0\r\nCoral Blue\r\nMeet me at the reef\r\n"
    assert not (world.module / "0.new").exists()


def test_two_nodes_writing_to_one_mailbox_at_once_both_post(linkless_world, door_run):
    world = linkless_world
    write_drop_file(world.host, "2", player_number=2, handle="Marina")
    doors = [door_run(world), door_run(world, args=["2", str(world.host)])]
    for door in doors:
        enter_game(door, post_office_first=True)
        step(door, "OQUA Post Office", "W")
        step(door, "1 Merman  Barnacle Bill", " ")
        step(door, "of person to whom you wish to send :", "1\r")
        step(door, "Writing Mail to Barnacle Bill", "Low tide at noon")
    for door in doors:   # both letters end at once: the two posts meet in the directory
        door.send("\x1b")
    for door in doors:
        step(door, "Message Sent", " ")
        step(door, "OQUA Post Office", "Q")
        leave_game(door)
    letters = sorted((world.module / name).read_bytes() for name in ("1.1", "1.2"))
    assert letters == [b"0\r\nCoral Blue\r\nLow tide at noon\r\n", b"2\r\nMarina\r\nLow tide at noon\r\n"]
    assert not (world.module / "1.3").exists()
    assert not any(world.module.glob("*.new"))
