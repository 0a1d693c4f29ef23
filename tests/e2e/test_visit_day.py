"""A whole visit as the host game starts it: the story, the one visit a day,
the wake-up on the beach and what goes back to the host game."""

import datetime
import os

import pytest

from conftest import LIBFAKETIME, decode_record

TRANSIENT_ENDINGS = (".fil", ".lmp", ".mmp", ".tmp", ".now")


def date_text(day):
    return f"{day.year}{day.month}{day.day}"


def leftovers(world):
    """Files a visit must never leave behind, in either directory."""
    found = []
    for directory in (world.host, world.module):
        for entry in os.listdir(directory):
            stem, dot, ending = entry.partition(".")
            own_stem = stem.startswith("Oqua") and stem[4:].isdigit()
            if ((stem.isdigit() or own_stem) and "." + ending in TRANSIENT_ENDINGS) or stem in ("OquaPLay", "OquaINFO"):
                found.append(entry)
    return found


def through_intro(door):
    """The three screens of the story, then no to the post office."""
    for text in ("You take a leisurely walk", "You begin to dream", "You have been warned!"):
        door.wait_for(text)
        door.wait_for("Press any key to continue.")
        door.send(" ")
    door.wait_for("Would you like to stop at the Post Office first? Y/n")
    door.send("n")


def quit_visit(door):
    """Quit from the main menu and walk off the beach."""
    door.wait_for("State your wish Coral Blue :")
    door.send("Q")
    door.wait_for("You awaken on the beach.")
    door.wait_for("Press any key to continue.")
    door.send(" ")
    assert door.wait_exit() == 0


def full_visit(door_run, world, **options):
    door = door_run(world, **options)
    through_intro(door)
    door.wait_for("OQUA Main Menu")
    quit_visit(door)
    return door


def test_a_first_visit_ever_creates_the_date_and_the_registry(door_run, world):
    full_visit(door_run, world)
    assert (world.module / "OQUADate.fil").read_bytes() == date_text(datetime.date.today()).encode() + b"\r\n"
    assert (world.module / "OQUA.log").read_bytes() == b"0\r\n"
    assert leftovers(world) == []
    assert world.drop_file()[3] == "FAIRY NO"


def test_a_second_visit_the_same_day_is_turned_away_after_the_question(door_run, world):
    full_visit(door_run, world)
    before = world.players()
    door = door_run(world)
    through_intro(door)
    door.wait_for("You have already played today!")
    door.wait_for("Please come again tomorrow!")
    door.send(" ")
    assert door.wait_exit() == 0
    assert b"OQUA Main Menu" not in door.output()
    assert (world.module / "OQUA.log").read_bytes() == b"0\r\n"
    assert [decode_record(r) for r in world.players()] == [decode_record(r) for r in before]
    assert leftovers(world) == []


@pytest.mark.skipif(not LIBFAKETIME, reason="libfaketime is not installed")
def test_the_next_day_lets_the_player_in_again(door_run, world):
    full_visit(door_run, world)
    tomorrow = datetime.date.today() + datetime.timedelta(days=1)
    full_visit(door_run, world, env={"LD_PRELOAD": LIBFAKETIME, "FAKETIME": "+1d",
                                     "ASAN_OPTIONS": "verify_asan_link_order=0"})
    assert (world.module / "OQUADate.fil").read_bytes() == date_text(tomorrow).encode() + b"\r\n"
    assert (world.module / "OQUA.log").read_bytes() == b"0\r\n"
    assert leftovers(world) == []


def dead_visit(door_run, world):
    """A player who arrives dead: the menu is drawn once, one key read, then the beach."""
    door = door_run(world)
    through_intro(door)
    door.wait_for("State your wish Coral Blue :")
    door.send("X")
    door.wait_for("You awaken on the beach.")
    door.wait_for("Press any key to continue.")
    door.send(" ")
    assert door.wait_exit() == 0
    assert door.output().count(b"OQUA Main Menu") == 1
    return door


def test_a_dead_player_without_a_fairy_is_found_on_the_beach(door_run, world):
    world.set_player(0, dead=5, hit_points=0, max_hit_points=40)
    door = dead_visit(door_run, world)
    assert "Wow you are dead!" in door.text()
    news = (world.host / "LogNow.txt").read_bytes()
    assert news == (b"`0" + b"-=" * 37 + b"-`2\r\n"
                    b"`3Coral Blue `2was found `3Dead `2on the beach apparently napping!\r\n"
                    b"`0" + b" " * 32 + b"-=-=-`2\r\n")
    saved = decode_record(world.players()[0])
    assert saved["dead"] == 5
    assert saved["hit_points"] == 0
    assert (world.module / "OQUA.log").read_bytes() == b"0\r\n"
    assert leftovers(world) == []


def test_a_fairy_brings_a_dead_player_back_and_is_gone(door_run, world):
    world.set_player(0, dead=5, hit_points=0, max_hit_points=40)
    world.drop(fairy=True)
    door = dead_visit(door_run, world)
    text = door.text()
    assert "You have a fairy!" in text
    assert "Had it not been for that fairy you would be DEAD!" in text
    assert "Wow you are dead!" not in text
    saved = decode_record(world.players()[0])
    assert saved["dead"] == 0
    assert saved["hit_points"] == 40
    assert world.drop_file()[3] == "FAIRY NO"
    assert not (world.host / "LogNow.txt").exists()
    assert leftovers(world) == []


def test_a_player_file_too_short_for_the_player_ends_with_the_file_named(door_run, world):
    world.drop(player_number=5)
    before = (world.host / "PLAYER.DAT").read_bytes()
    door = door_run(world)
    assert door.wait_exit() == 1
    assert "Runtime error" in door.stderr()
    assert "PLAYER.DAT" in door.stderr()
    assert (world.host / "PLAYER.DAT").read_bytes() == before
    assert world.drop_file()[0] == "5"
    assert not (world.module / "OQUA.log").exists()
    assert leftovers(world) == []


def test_a_visit_cut_off_in_the_main_menu_is_saved_but_not_recorded(door_run, world):
    world.set_player(0, gold=777, online=1, exit_clear_flag=1)
    door = door_run(world)
    through_intro(door)
    door.wait_for("State your wish Coral Blue :")
    door.hang_up()
    assert door.wait_exit() == 0
    saved = decode_record(world.players()[0])
    assert saved["gold"] == 777
    assert saved["online"] == 0
    assert saved["exit_clear_flag"] == 0
    assert (world.module / "OQUADate.fil").exists()
    assert not (world.module / "OQUA.log").exists()
    assert leftovers(world) == []
