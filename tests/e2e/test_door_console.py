"""The sysop's console on its own terminal during a caller's visit: status line, function keys, chat."""

import re

from conftest import unnamed_bytes
from test_door_visit import through_intro

F1, F2, F7, F8, F10 = "\x1bOP", "\x1bOQ", "\x1b[18~", "\x1b[19~", "\x1b[21~"
ARROW = "\u25ba"   # code page 437's 10h, which separates the status line's fields


def status_line(door):
    return door.console_screen().display[24]


def clock_minutes(door):
    """The minutes of the time-left clock in columns 70 to 78 of the status line."""
    match = re.fullmatch(r" *(\d+):(\d\d)", status_line(door)[69:78])
    assert match, status_line(door)
    return int(match.group(1))


def test_the_status_line_names_caller_program_and_node(world, door_run):
    door = door_run(world, console=True)
    door.wait_for_console(f"Coral Blue {ARROW}Oquarine 2.1 {ARROW}Node 1 38400")
    assert status_line(door).startswith("Coral Blue ")
    door.wait_until(lambda: clock_minutes(door) in (59, 60), what="the clock")


def test_f1_shows_the_help_line_and_then_the_caller_line_again(world, door_run):
    door = door_run(world, console=True)
    through_intro(door)
    door.send_console(F1)
    door.wait_for_console(f"F1 Help {ARROW}F2 Chat {ARROW}F7 +2 {ARROW}F8 -2 {ARROW}F10 Kick Off"
                          f"{ARROW}.ANS {ARROW}Fossil ")
    door.send_console(F1)
    door.wait_for_console(f"{ARROW}Node 1 38400")


def test_f7_and_f8_move_the_clock_but_not_the_drop_file(world, door_run):
    door = door_run(world, console=True)
    through_intro(door)
    door.send_console(F7 * 5)
    door.wait_until(lambda: clock_minutes(door) >= 69, what="ten minutes more on the clock")
    door.send_console(F8)
    door.wait_until(lambda: clock_minutes(door) in (67, 68), what="two minutes less")
    door.send("Q")
    door.wait_for("You awaken on the beach.")
    door.send(" ")
    assert door.wait_exit() == 0
    assert int(world.drop_file()[4]) <= 60


def test_f8_past_the_end_ends_the_visit_at_the_next_test(world, door_run):
    world.drop(minutes=1)
    door = door_run(world, console=True)
    through_intro(door)
    door.send_console(F8)
    door.wait_for_console("(*** Time limit exceeded ***)")
    assert door.wait_exit() == 0


def test_f10_sends_the_caller_back_with_everything_written(world, door_run):
    door = door_run(world, console=True)
    through_intro(door)
    door.send_console(F10)
    door.wait_for("Returning TO BBS, please stAND-by....")
    assert door.wait_exit() == 0
    assert unnamed_bytes(world.players()[0]) == unnamed_bytes(world.records[0])
    assert len(world.drop_file()) == 14


def test_a_chat_between_sysop_and_caller(world, door_run):
    door = door_run(world, console=True)
    through_intro(door)
    door.send_console(F2)
    door.wait_for(" With a blinding FLASH! A higher power appears before you!")
    door.wait_for_console("[ESC] to exit.")
    door.type_console("hello there")
    door.wait_for("hello there")
    door.send("hi sysop")
    door.wait_for_console("hi sysop")
    door.send_console("\x1b")
    door.wait_until(lambda: "FLASH" not in door.console_text(), what="the chat area cleared")
    door.send("Q")
    door.wait_for("You awaken on the beach.")
    door.send(" ")
    assert door.wait_exit() == 0


def test_an_arrow_key_on_the_console_does_nothing(world, door_run):
    door = door_run(world, console=True)
    through_intro(door)
    shown = len(door.output())
    # Q's answer comes after whatever the arrows brought: a key that leaked into the game would have
    # brought the main menu round again first.
    door.send_console("\x1b[A\x1b[B" + "Q")
    door.wait_for("You awaken on the beach.")
    answered = door.output()[shown:].decode("cp437")
    assert "Main Menu" not in answered, answered


def test_a_small_console_keeps_the_status_line_on_its_last_row(world, door_run):
    door = door_run(world, console=True, console_size=(20, 60))
    door.wait_until(lambda: "Coral Blue" in door.console_screen().display[19], what="status on row 20")
    assert "Oquarine" in door.console_screen().display[19]
