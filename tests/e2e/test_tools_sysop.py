"""The sysop's tools on a pseudo-terminal, as a sysop runs them from the module directory.

oquasetup puts the module's entry into LORD's 3rdparty.dat and takes it out
again; oquaedit fills Monster.dat. Both take the terminal raw and give it back
as it was at the end, also after a run-time error.
"""

import struct
from pathlib import Path

import pytest

from conftest import MONSTER_SIZE, PAUSE, Tool, configure, decode_record, encode_monster, install_for_lord35, \
    into_ocean, leave_game, make_module_dir, search_for_battle

TITLE = "`!O`3quarine"
QUESTION = b"Are you using Lord Version 3.5 or later? Y/N\r\n"


@pytest.fixture
def board(tmp_path):
    """A LORD directory with its module list, and the module directory with the game, where the sysop works."""
    lord = tmp_path / "lord"
    lord.mkdir()
    oqua = make_module_dir(tmp_path / "oqua")
    (lord / "3rdparty.dat").write_bytes(b"`!L`2ord's Inn\nINN.EXE * \r\n`!G`3oblin Cave\n")
    return lord, oqua


def directories(lord, oqua):
    return f"{lord}/", f"{oqua}/"


def entry_line(lord, oqua):
    host_dir, module_dir = directories(lord, oqua)
    return f"{module_dir}oqua * {host_dir}"


def lines_of(path):
    return Path(path).read_bytes().decode().replace("\r\n", "\n").split("\n")[:-1]


def test_install_twice_then_uninstall_once_gives_the_list_back_line_for_line(tool_run, board):
    lord, oqua = board
    original = lines_of(lord / "3rdparty.dat")
    setup = tool_run("oquasetup", oqua)
    configure(setup, lord, oqua)
    for times in (1, 2):
        setup.send("i")
        setup.wait_for("Oquarine has been Installed\r\nPress a key\r\n", times)
        setup.send(" ")
    assert lines_of(lord / "3rdparty.dat") == original + [entry_line(lord, oqua), TITLE] * 2
    config = ("\r\n".join(directories(lord, oqua)) + "\r\n").encode()
    assert (lord / "OQUA.cfg").read_bytes() == config
    assert (oqua / "OQUA.cfg").read_bytes() == config

    setup.send("u")
    setup.wait_for("Oquarine has been UnInstalled\r\nPress a key\r\n")
    setup.send(" q")
    assert setup.wait_exit() == 0
    assert (lord / "3rdparty.dat").read_bytes() == "".join(line + "\r\n" for line in original).encode()
    # The changes took each directory's lock, whose file stays as the door's does.
    assert sorted(p.name for p in lord.iterdir()) == ["3rdparty.dat", "OQUA.lck"]
    assert sorted(p.name for p in oqua.iterdir()) == ["OQUA.lck", "oqua"]
    assert setup.terminal.settings() == setup.settings_before


def test_directories_typed_without_their_ending_slash_get_one(tool_run, board):
    lord, oqua = board
    original = lines_of(lord / "3rdparty.dat")
    install_for_lord35(tool_run("oquasetup", oqua), lord, oqua, ending="")
    assert lines_of(lord / "3rdparty.dat") == original + [entry_line(lord, oqua), TITLE]
    assert (lord / "OQUA.cfg").read_bytes() == ("\r\n".join(directories(lord, oqua)) + "\r\n").encode()
    assert (oqua / "LORD35.YES").read_bytes() == b""
    assert sorted(p.name for p in lord.parent.iterdir()) == ["lord", "oqua"]


def test_uninstall_keeps_near_misses_and_removes_an_entry_at_the_very_end(tool_run, board):
    lord, oqua = board
    line = entry_line(lord, oqua)
    near_misses = [line[:-1] + "\\", "kept one", line.upper(), "kept two", line.replace("oqua *", "Oqua *"), "kept 3"]
    (lord / "3rdparty.dat").write_bytes("\r\n".join(["head", line, TITLE, *near_misses, line]).encode())
    config = "\r\n".join(directories(lord, oqua)) + "\r\n"
    (lord / "OQUA.cfg").write_text(config)
    (oqua / "OQUA.cfg").write_text(config)
    setup = tool_run("oquasetup", oqua)
    setup.send("u")
    setup.wait_for("Oquarine has been UnInstalled\r\n")
    setup.send("xq")
    assert setup.wait_exit() == 0
    assert lines_of(lord / "3rdparty.dat") == ["head", *near_misses]


@pytest.mark.parametrize("keys, marker_before, marker_after, answer, questions", [
    ("y", False, True, b"You are setup using Lord Version 3.5", 1),
    ("Y", True, True, b"You are setup using Lord Version 3.5", 1),
    ("n", True, False, b"You are setup using an earlier version", 1),
    ("N", False, False, b"You are setup using an earlier version", 1),
    ("x\r7qN", True, False, b"You are setup using an earlier version", 5),
])
def test_the_lord35_question(tool_run, board, keys, marker_before, marker_after, answer, questions):
    lord, oqua = board
    if marker_before:
        (oqua / "LORD35.YES").write_text("left by hand")
    setup = tool_run("oquasetup", oqua)
    configure(setup, lord, oqua)
    setup.wait_for("<Q> Quit", 2)
    setup.send("l")
    setup.wait_for(QUESTION)
    setup.send(keys)
    setup.wait_for(QUESTION + answer + b"\r\n\x1b[2J")
    setup.send("q")
    assert setup.wait_exit() == 0
    assert setup.output().count(QUESTION) == questions
    assert (oqua / "LORD35.YES").exists() == marker_after
    if marker_after:
        assert (oqua / "LORD35.YES").read_bytes() == b""


def test_the_lord35_question_is_not_asked_where_the_game_is_not(tool_run, board, tmp_path):
    lord, oqua = board
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    setup = tool_run("oquasetup", elsewhere)
    for module, refusal in [(None, "No module directory is given."),
                            (elsewhere, f"The module directory {elsewhere}/ holds no executable oqua: copy or link"
                                        " the game there.")]:
        if module:
            configure(setup, lord, module)
            setup.wait_for("<Q> Quit", 2)
        setup.send("l")
        setup.wait_for(f"<Q> Quit\r\n{refusal}\r\nPress a key\r\n")
        setup.send(" ")
    setup.send("q")
    assert setup.wait_exit() == 0
    assert QUESTION not in setup.output()
    assert list(elsewhere.iterdir()) == [] and not (oqua / "LORD35.YES").exists()


def test_install_refuses_what_lord_cannot_start_and_writes_nothing(tool_run, board):
    lord, oqua = board
    (lord / "3rdparty.dat").unlink()
    (oqua / "oqua").unlink()
    setup = tool_run("oquasetup", oqua)

    def refused(line):
        setup.send("i")
        setup.wait_for(f"<Q> Quit\r\n{line}\r\nPress a key\r\n")
        setup.send(" ")

    refused("No LORD directory is given.")
    configure(setup, lord, oqua)
    refused(f"The LORD directory {lord}/ holds no 3rdparty.dat: is it the directory LORD runs in?")
    (lord / "3rdparty.dat").write_bytes(b"")
    refused(f"The module directory {oqua}/ holds no executable oqua: copy or link the game there.")
    setup.send("q")
    assert setup.wait_exit() == 0
    assert b"Installed" not in setup.output()
    assert setup.stderr() == ""
    assert [p.name for p in lord.iterdir()] == ["3rdparty.dat"] and list(oqua.iterdir()) == []
    assert (lord / "3rdparty.dat").read_bytes() == b""
    assert setup.terminal.settings() == setup.settings_before


def test_uninstall_where_no_configuration_is_says_where_to_run_it(tool_run, board):
    lord, oqua = board
    listed = (lord / "3rdparty.dat").read_bytes() + entry_line(lord, oqua).encode() + b"\r\n" + TITLE.encode()
    (lord / "3rdparty.dat").write_bytes(listed)
    setup = tool_run("oquasetup", oqua)
    setup.send("u")
    setup.wait_for("There is no OQUA.cfg here: configure the module (C) and install it (I),\r\n"
                   "or run UnInstall in the directory where the module was installed.\r\nPress a key\r\n")
    setup.send(" q")
    assert setup.wait_exit() == 0
    assert setup.stderr() == ""
    assert (lord / "3rdparty.dat").read_bytes() == listed
    assert sorted(p.name for p in oqua.iterdir()) == ["oqua"]


def monster_fields(image):
    name = image[1:1 + image[0]].decode()
    numbers = [struct.unpack_from("<i", image, offset)[0] for offset in (61, 65, 130, 134)]
    return [name, *numbers, image[70:70 + image[69]].decode(), image[139:139 + image[138]].decode()]


def test_the_editor_starts_the_roster_and_adds_a_monster(tool_run, tmp_path):
    editor = tool_run("oquaedit", tmp_path)
    editor.wait_for("Q.  Quit\r\n")
    assert editor.output().startswith(b"\x1b[1;32m\x1b[2J\x1b[H")
    assert (tmp_path / "Monster.dat").read_bytes() == b""
    editor.send("1")
    editor.wait_for("Enter Monster Name : ")
    editor.send("Krakem\x7fn\r")
    editor.wait_for("Enter Strength (Number only) : ")
    editor.send("seven\r")
    editor.wait_for("Enter Strength (Number only) : ", 2)
    editor.send("-5 or so\r")
    editor.wait_for("Name of Weapon : ")
    editor.send("Tentacle\r")
    editor.wait_for("What is said when the monster dies?\r\n")
    editor.send("It sinks into the deep.\r")
    editor.wait_for("Save this record? Y\\n")
    assert "Pearls Monster has : -100" in editor.text()
    assert "Hitpoints of Monster : -2" in editor.text()
    editor.send("\r")
    editor.wait_for("Record saved!\r\nPress any key to continue\r\n")
    editor.send(" 3")
    editor.wait_for("Record # is 1\r\nMonster name : Kraken\r\n")
    editor.send(" q")
    assert editor.wait_exit() == 0
    data = (tmp_path / "Monster.dat").read_bytes()
    assert len(data) == MONSTER_SIZE
    assert monster_fields(data) == ["Kraken", -5, -100, -10, -2, "Tentacle", "It sinks into the deep."]
    assert editor.terminal.settings() == editor.settings_before
    # No game is here to read it: the sysop is told so after Q.
    assert (f"oquaedit: Monster.dat was created in {tmp_path}/; the game reads the roster of its module"
            " directory.\r\n").encode() in editor.output()


def test_the_editor_says_nothing_of_a_roster_it_creates_beside_the_game(tool_run, tmp_path):
    module = make_module_dir(tmp_path / "oqua")
    editor = tool_run("oquaedit", module)
    editor.wait_for("Q.  Quit\r\n")
    editor.send("q")
    assert editor.wait_exit() == 0
    assert (module / "Monster.dat").read_bytes() == b""
    assert b"was created" not in editor.output()


def test_the_editor_refuses_a_record_number_that_names_no_record(tool_run, tmp_path):
    roster = encode_monster("Angry Crab") + encode_monster("Moray Eel", strength=20)
    (tmp_path / "Monster.dat").write_bytes(roster)
    editor = tool_run("oquaedit", tmp_path)
    editor.wait_for("Q.  Quit\r\n")
    editor.send("2")
    editor.wait_for("There are 2 records in file\r\nWhich will you edit? (# only) ")
    editor.send("3\r")
    editor.wait_for("There is no record 3 in file\r\nPress any key to continue\r\n")
    editor.send(" 2")
    editor.wait_for("Which will you edit? (# only) ", 2)
    editor.send("2\r")
    editor.wait_for("Do you wish to Edit this record? Y/n\r\n")
    editor.send("\r\r7\r\r\r")
    editor.wait_for("Save this record? Y\\n\r\n")
    editor.send("y")
    editor.wait_for("Record saved!")
    editor.send(" q")
    assert editor.wait_exit() == 0
    data = (tmp_path / "Monster.dat").read_bytes()
    assert data[:MONSTER_SIZE] == roster[:MONSTER_SIZE]
    assert monster_fields(data[MONSTER_SIZE:]) == ["Moray Eel", 7, 140, 14, 3, "claws", "It sinks to the bottom."]


def test_the_editor_reports_a_roster_it_cannot_open(tmp_path):
    (tmp_path / "Monster.dat").mkdir()
    editor = Tool("oquaedit", tmp_path)
    try:
        assert editor.wait_exit() == 1
        assert "Runtime error 21 (Is a directory) open Monster.dat" in editor.stderr()
        assert editor.terminal.settings() == editor.settings_before
    finally:
        editor.close()


def test_a_monster_added_in_the_editor_is_fought_in_the_ocean(tool_run, world, door_run):
    (world.module / "Monster.dat").unlink()
    editor = tool_run("oquaedit", world.module)
    editor.wait_for("Q.  Quit\r\n")
    editor.send("1")
    editor.wait_for("Enter Monster Name : ")
    editor.send("Sea Sponge\r1\rnothing at all\rIt was a sponge.\r")
    editor.wait_for("Save this record? Y\\n")
    editor.send("y")
    editor.wait_for("Record saved!")
    editor.send(" q")
    assert editor.wait_exit() == 0

    door = door_run(world, seed=7)
    into_ocean(door)
    text, _ = search_for_battle(door)
    assert "You are face to face with Sea Sponge" in text
    door.send("A")
    door.wait_for(PAUSE)
    assert "You find 20 pearls and recieve 2 experience" in door.text()
    door.send(" ")
    door.wait_for("Ocean Menu")
    door.send("Q")
    leave_game(door)
    assert decode_record(world.players()[0])["experience"] == 102
