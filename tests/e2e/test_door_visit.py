"""A caller's visit over the BBS's line: start, the way through, and every way out."""

import signal
import termios

import pytest

from conftest import (World, decode_record, into_ocean, leave_game, main_menu, project_version, search_for_battle,
                      settle, unnamed_bytes, write_monster_file)

BOX_TOP = "\u250c" + "\u2500" * 33 + "\u2510"
PRESS_ANY_KEY = "Press any key to continue."


def wait_for_count(door, text, count, timeout=10):
    """Wait until text has been sent to the caller count times in all."""
    data = text.encode("cp437")
    door.wait_until(lambda: door.output().count(data) >= count, timeout, f"{text!r} x{count}")


def wait_for_pause(door, text, timeout=10):
    """Wait until text and the key prompt have been sent since the last key."""
    door.wait_until(lambda: door.shown(text) and door.shown(PRESS_ANY_KEY), timeout, f"{text!r} and the key prompt")


def through_intro(door):
    """The three intro screens and the post office question, to the main menu."""
    for first_words in ("You take a leisurely walk", "You begin to dream.", "You have been warned!"):
        wait_for_pause(door, first_words)
        door.send(" ")
    door.wait_for("Post Office first?")
    door.send("N")
    door.wait_for("State your wish")


def quit_visit(door):
    """Q in the main menu, then the key that the wake-up on the beach asks for."""
    door.send("Q")
    wait_for_pause(door, "You awaken on the beach.")
    door.send(" ")


def test_a_visit_shows_the_banner_and_gives_back_record_drop_file_and_line(world, door_run):
    door = door_run(world)
    door.wait_for(BOX_TOP)
    through_intro(door)
    quit_visit(door)
    assert door.wait_exit() == 0

    players = world.players()
    assert len(players) == 3
    assert unnamed_bytes(players[0]) == unnamed_bytes(world.records[0])
    assert decode_record(players[0])["name"] == "Coral Blue"
    assert players[1:] == world.records[1:]

    lines = world.drop_file()
    assert len(lines) == 14
    assert lines[:4] == ["0", "3", "RIP NO", "FAIRY NO"]
    assert int(lines[4]) in (59, 60)
    assert lines[5:] == ["Coral Blue", "Coral", "Blue", "1", "38400", "38400", "FOSSIL", "",
                         "CLEAN MODE OFF"]
    assert (world.module / "OQUA.log").read_bytes() == b"0\r\n"

    after = door.caller.settings()
    for flags in (0, 1, 3):   # input, output and local modes as the BBS left them
        assert after[flags] == door.caller_settings[flags]
    assert not after[2] & termios.HUPCL


def whole_visit(door):
    """A battle won in the ocean, a deposit at the bank and home, each key sent once its prompt is there."""
    into_ocean(door)
    search_for_battle(door)
    door.send("A")
    settle(door, "Ocean Menu")
    door.send("Q")
    main_menu(door)
    door.send("Y")
    settle(door, "Gold in the bank.")
    door.send("D")
    settle(door, "How much would you like to deposit?")
    door.send("1\r")
    settle(door, "Gold in the bank.")
    door.send("Q")
    leave_game(door)


def what_the_visit_left(world, door):
    """The host's and the module's files (the drop file's minutes, which follow the clock, taken out) and the
    caller's last screen."""
    files = {f"{place.name}/{path.name}": path.read_bytes() for place in (world.host, world.module)
             for path in sorted(place.iterdir()) if path.name != "oqua"}
    drop = world.drop_file()
    files["lord/INFO.1"] = drop[:4] + drop[5:]
    return files, door.text()


# Keys typed ahead once the door has taken the line arrive as sent; typed before it starts, they wait in a
# cooked line, where ICRNL has turned each Enter into a LF alone.
@pytest.mark.parametrize("typed_when", ["once_the_door_has_the_line", "into_the_cooked_line_before_it_starts"])
def test_keys_typed_ahead_play_the_same_visit(tmp_path, door_run, typed_when):
    worlds = []
    for name in ("one_at_a_time", "typed_ahead"):
        world = World(tmp_path / name)
        write_monster_file(world.module, [dict(name="Tiny Shrimp", strength=2, pearls=77, experience=33,
                                               hit_points=0)])
        worlds.append(world)
    one_at_a_time = door_run(worlds[0], seed=7)
    whole_visit(one_at_a_time)
    keys = bytes(one_at_a_time.typed)
    assert b"\r" in keys

    if typed_when == "once_the_door_has_the_line":
        typed_ahead = door_run(worlds[1], seed=7)
        typed_ahead.wait_until(lambda: typed_ahead.output(), what="the door's first byte")
        typed_ahead.send(keys)
    else:
        typed_ahead = door_run(worlds[1], seed=7, typed_before=keys)
        assert typed_ahead.caller_settings[0] & termios.ICRNL
    assert typed_ahead.wait_exit() == 0, typed_ahead.report()

    assert what_the_visit_left(worlds[1], typed_ahead) == what_the_visit_left(worlds[0], one_at_a_time)
    assert decode_record(worlds[1].players()[0])["experience"] == 133


def test_the_caller_is_never_shown_the_sysops_messages(world, door_run):
    door = door_run(world)
    through_intro(door)
    quit_visit(door)
    door.wait_exit()
    shown = door.output()
    assert b"\x1b[25;" not in shown, "the status line is never sent"
    assert b"Node 1 38400" not in shown
    assert b"Coral Blue \x10" not in shown


def carrier_lost_checks(world, door):
    """After a lost carrier: saved with the on-line flags cleared, drop file written, visit not counted."""
    assert door.wait_exit(10) == 0
    record = decode_record(world.players()[0])
    assert record["exit_clear_flag"] == 0
    assert record["online"] == 0
    assert unnamed_bytes(world.players()[0]) == unnamed_bytes(world.records[0])
    assert len(world.drop_file()) == 14
    assert not (world.module / "OQUA.log").exists()


def test_closing_the_line_mid_visit_ends_it_as_carrier_loss(world, door_run):
    door = door_run(world)
    wait_for_count(door, PRESS_ANY_KEY, 1)
    door.hang_up()
    carrier_lost_checks(world, door)


def test_sighup_mid_visit_ends_it_as_carrier_loss(world, door_run):
    door = door_run(world, console=True)
    through_intro(door)
    door.signal(signal.SIGHUP)
    door.wait_for_console("Carrier Dropped, returning TO BBS.")
    carrier_lost_checks(world, door)


def test_sigterm_ends_the_visit_like_the_kick_off_key(world, door_run):
    door = door_run(world)
    through_intro(door)
    door.signal(signal.SIGTERM)
    assert door.wait_exit(10) == 0
    assert len(world.drop_file()) == 14
    assert unnamed_bytes(world.players()[0]) == unnamed_bytes(world.records[0])


def test_a_caller_who_types_nothing_is_timed_out(world, door_run):
    door = door_run(world, speed=60)
    wait_for_count(door, PRESS_ANY_KEY, 1)
    assert door.wait_exit(20) == 0
    assert "Keyboard Timeout!" in door.stderr()
    record = decode_record(world.players()[0])
    assert (record["exit_clear_flag"], record["online"]) == (0, 0)
    assert len(world.drop_file()) == 14


def test_the_visit_ends_at_its_time_limit(world, door_run):
    world.drop(minutes=1)
    door = door_run(world, speed=30, console=True)
    door.wait_for_console("(*** Time limit exceeded ***)", timeout=20)
    assert door.wait_exit(10) == 0
    assert world.drop_file()[4] == "0"


def test_a_missing_drop_file_is_reported_to_the_sysop_only(world, door_run):
    (world.host / "INFO.1").unlink()
    door = door_run(world)
    assert door.wait_exit(10) == 0
    assert "The INFO.* file was ** NOT ** found!!!" in door.stderr()
    assert door.output() == b""
    assert world.players() == world.records


def test_missing_parameters_show_the_usage_to_the_sysop(world, door_run):
    door = door_run(world, args=["1"])
    assert door.wait_exit(10) == 0
    errors = door.stderr()
    assert "oqua node 1: **** One or more of the required param strings are missing!!!! ****" in errors
    assert f"oqua node 1: {world.module}/oqua * /home/bbs/lord/" in errors
    assert door.output() == b""


def test_a_local_visit_is_played_on_the_programs_own_terminal(world, door_run):
    world.drop(com_port=0)
    door = door_run(world, local=True)
    door.wait_for(BOX_TOP)
    through_intro(door)
    assert f"Coral Blue \u25baOquarine {project_version()} \u25baNode 1 Local" in door.screen().display[24]
    quit_visit(door)
    assert door.wait_exit() == 0
    assert door.output().endswith(b"\x1b[?1049l\x1b[?25h"), "the terminal's own screen comes back"
    after = door.caller.settings()
    assert after[:2] + after[3:] == door.caller_settings[:2] + door.caller_settings[3:]
    assert world.drop_file()[8] == "0"
