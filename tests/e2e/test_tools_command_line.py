"""The sysop tools' command lines, as a deployment script runs them from a directory of its own.

oquasetup installs, uninstalls and declares LORD 3.5 from its command line:
exit code 0 when done, otherwise one line on standard error and nothing
written. All three programs answer --help and --version.
"""

import subprocess
from pathlib import Path

import pytest

from conftest import leave_game, make_module_dir, program, project_version

TITLE = "`!O`3quarine"


def run(name, *args, cwd):
    """A program run to its end from cwd, with no terminal: its exit code, standard output and standard error."""
    done = subprocess.run([str(program(name)), *map(str, args)], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=15)
    return done.returncode, done.stdout.decode(), done.stderr.decode()


def files_under(root):
    """Every path under root with its bytes (None for a directory or a link), to show that nothing was written."""
    return {str(p.relative_to(root)): None if p.is_dir() or p.is_symlink() else p.read_bytes()
            for p in Path(root).rglob("*")}


@pytest.fixture
def elsewhere(tmp_path):
    """The script's working directory, which holds neither LORD nor the module and must stay empty."""
    path = tmp_path / "elsewhere"
    path.mkdir()
    yield path
    assert list(path.iterdir()) == []


def lines_of(path):
    return Path(path).read_bytes().decode().split("\r\n")[:-1]


def test_a_script_installs_an_entry_that_starts_the_door_then_uninstalls_it(world, door_run, elsewhere):
    host_list = b"`!L`2ord's Inn\r\nINN.EXE * \r\n"
    (world.host / "3rdparty.dat").write_bytes(host_list)
    lord, oqua = f"{world.host}/", f"{world.module}/"
    assert run("oquasetup", "--lord", world.host, "--module", world.module, "install", cwd=elsewhere) == \
        (0, "Oquarine has been Installed\n", "")
    entry = f"{oqua}oqua * {lord}"
    assert lines_of(world.host / "3rdparty.dat") == ["`!L`2ord's Inn", "INN.EXE * ", entry, TITLE]
    config = f"{lord}\r\n{oqua}\r\n".encode()
    assert (world.host / "OQUA.cfg").read_bytes() == config
    assert (world.module / "OQUA.cfg").read_bytes() == config

    # LORD splits the entry at blanks and puts the node number where the * stands.
    command = entry.split(" ")
    assert command[0] == str(world.module / "oqua")
    door = door_run(world, args=[world.node_text if word == "*" else word for word in command[1:]])
    leave_game(door)

    assert run("oquasetup", "--module", world.module, "--lord35", "yes", cwd=elsewhere) == \
        (0, "You are setup using Lord Version 3.5\n", "")
    assert (world.module / "LORD35.YES").read_bytes() == b""
    assert run("oquasetup", "uninstall", "--module", oqua, "--lord", lord, cwd=elsewhere) == \
        (0, "Oquarine has been UnInstalled\n", "")
    assert (world.host / "3rdparty.dat").read_bytes() == host_list
    for gone in (world.host / "OQUA.cfg", world.module / "OQUA.cfg", world.module / "LORD35.YES"):
        assert not gone.exists()

    unchanged = files_under(world.host.parent)
    assert run("oquasetup", "--lord", lord, "--module", oqua, "uninstall", cwd=elsewhere) == \
        (1, "", f"oquasetup: 3rdparty.dat in {lord} lists no entry {entry}\n")
    assert files_under(world.host.parent) == unchanged


@pytest.fixture
def board(tmp_path):
    """LORD's directory with its module list, the module's with the game, and directories that are neither."""
    lord = tmp_path / "lord"
    lord.mkdir()
    (lord / "3rdparty.dat").write_bytes(b"INN.EXE * \r\n")
    make_module_dir(tmp_path / "oqua")
    make_module_dir(tmp_path / "my oqua")
    (tmp_path / "my lord").mkdir()
    (tmp_path / "my lord" / "3rdparty.dat").write_bytes(b"")
    (tmp_path / "empty").mkdir()
    (tmp_path / "shelf").mkdir()
    (tmp_path / "shelf" / "oqua").write_bytes(b"#!/bin/sh\n")
    return tmp_path


@pytest.mark.parametrize("before, after", [
    (b"INN.EXE * \r\n`!Inn\r\n\x1a", b"INN.EXE * \r\n`!Inn\r\n{entry}\r\n`!O`3quarine\r\n\x1a\r\n"),
    (b"INN.EXE * \r\n`!Inn\x1a\x1a", b"INN.EXE * \r\n`!Inn\r\n{entry}\r\n`!O`3quarine\r\n\x1a\x1a\r\n"),
    (b"INN.EXE * \r\n\x1a`!Inn\r\n", b"INN.EXE * \r\n\x1a`!Inn\r\n{entry}\r\n`!O`3quarine\r\n"),
], ids=["mark-alone", "marks-after-the-last-line", "mark-inside-a-line"])
def test_install_writes_its_entry_before_a_closing_end_of_file_mark(world, elsewhere, before, after):
    (world.host / "3rdparty.dat").write_bytes(before)
    entry = f"{world.module}/oqua * {world.host}/".encode()
    assert run("oquasetup", "--lord", world.host, "--module", world.module, "install", cwd=elsewhere)[0] == 0
    assert (world.host / "3rdparty.dat").read_bytes() == after.replace(b"{entry}", entry)


@pytest.mark.parametrize("action", ["install", "uninstall"])
def test_a_list_with_a_line_too_long_to_copy_whole_is_refused_and_kept(world, elsewhere, action):
    listed = b"INN.EXE * \r\n" + b"x" * 65536 + b"\r\n" + f"{world.module}/oqua * {world.host}/\r\n".encode()
    (world.host / "3rdparty.dat").write_bytes(listed)
    before = files_under(world.host.parent)
    assert run("oquasetup", "--lord", world.host, "--module", world.module, action, cwd=elsewhere) == \
        (1, "", f"oquasetup: Line 2 of {world.host}/3rdparty.dat is longer than 65,535 bytes, more than oquasetup"
                " can copy whole: shorten it first; nothing was changed.\n")
    assert files_under(world.host.parent) == before
    (world.host / "3rdparty.dat").write_bytes(listed.replace(b"x" * 65536, b"x" * 65535))
    assert run("oquasetup", "--lord", world.host, "--module", world.module, action, cwd=elsewhere)[0] == 0
    assert b"x" * 65535 + b"\r\n" in (world.host / "3rdparty.dat").read_bytes()


def test_a_script_installing_again_finds_its_entry_and_changes_nothing(world, elsewhere):
    (world.host / "3rdparty.dat").write_bytes(b"`!L`2ord's Inn\r\nINN.EXE * \r\n")
    lord, oqua = f"{world.host}/", f"{world.module}/"
    assert run("oquasetup", "--lord", world.host, "--module", world.module, "install", cwd=elsewhere)[0] == 0
    before = files_under(world.host.parent)
    entry = f"{oqua}oqua * {lord}"
    assert run("oquasetup", "--lord", world.host, "--module", world.module, "install", cwd=elsewhere) == \
        (0, "", f"oquasetup: 3rdparty.dat in {lord} already lists {entry}; nothing changed\n")
    assert files_under(world.host.parent) == before
    assert lines_of(world.host / "3rdparty.dat").count(entry) == 1
    # An entry that differs by case is another module's line: this one is added beside it.
    (world.host / "3rdparty.dat").write_bytes(f"{entry.upper()}\r\n{TITLE}\r\n".encode())
    assert run("oquasetup", "--lord", world.host, "--module", world.module, "install", cwd=elsewhere) == \
        (0, "Oquarine has been Installed\n", "")
    assert lines_of(world.host / "3rdparty.dat") == [entry.upper(), TITLE, entry, TITLE]


@pytest.mark.parametrize("lord, oqua, line", [
    ("", "{root}/oqua", "No LORD directory is given."),
    ("{root}/lord", "", "No module directory is given."),
    ("lord", "{root}/oqua", "The LORD directory lord/ is not a whole path from /: "
                            "LORD starts the module from its own working directory."),
    ("{root}/lord", "../oqua/", "The module directory ../oqua/ is not a whole path from /: "
                                "LORD starts the module from its own working directory."),
    ("{root}/gone", "{root}/oqua", "The LORD directory {root}/gone/ does not exist."),
    ("{root}/lord", "{root}/gone/", "The module directory {root}/gone/ does not exist."),
    ("{root}/lord/3rdparty.dat", "{root}/oqua", "The LORD directory {root}/lord/3rdparty.dat/ is not a directory."),
    ("{root}/my lord", "{root}/oqua", "The LORD directory {root}/my lord/ holds a blank, "
                                      "and LORD splits the module's command line at blanks."),
    ("{root}/lord", "{root}/my oqua", "The module directory {root}/my oqua/ holds a blank, "
                                      "and LORD splits the module's command line at blanks."),
    ("{root}/lord\r\nINN.EXE", "{root}/oqua", "The LORD directory holds a control character."),
    ("{root}/empty", "{root}/oqua", "The LORD directory {root}/empty/ holds no 3rdparty.dat: "
                                    "is it the directory LORD runs in?"),
    ("{root}/lord", "{root}/empty", "The module directory {root}/empty/ holds no executable oqua: "
                                    "copy or link the game there."),
    ("{root}/lord", "{root}/shelf", "The module directory {root}/shelf/ holds no executable oqua: "
                                    "copy or link the game there."),
])
def test_install_refuses_what_lord_cannot_start_and_writes_nothing(board, elsewhere, lord, oqua, line):
    before = files_under(board)
    args = ["--lord", lord.format(root=board), "--module", oqua.format(root=board), "install"]
    assert run("oquasetup", *args, cwd=elsewhere) == (1, "", f"oquasetup: {line.format(root=board)}\n")
    assert files_under(board) == before


@pytest.mark.parametrize("args, line", [
    (["--lord", "{root}/lord", "--module", "oqua", "uninstall"],
     "The module directory oqua/ is not a whole path from /: LORD starts the module from its own working directory."),
    (["--lord", "{root}/empty", "--module", "{root}/oqua", "uninstall"],
     "The LORD directory {root}/empty/ holds no 3rdparty.dat: is it the directory LORD runs in?"),
    (["--module", "{root}/shelf", "--lord35", "yes"],
     "The module directory {root}/shelf/ holds no executable oqua: copy or link the game there."),
    (["--module", "oqua", "--lord35", "no"],
     "The module directory oqua/ is not a whole path from /: LORD starts the module from its own working directory."),
])
def test_uninstall_and_lord35_refuse_directories_they_cannot_use(board, elsewhere, args, line):
    before = files_under(board)
    args = [arg.format(root=board) for arg in args]
    assert run("oquasetup", *args, cwd=elsewhere) == (1, "", f"oquasetup: {line.format(root=board)}\n")
    assert files_under(board) == before


@pytest.mark.parametrize("args, problem", [
    (["install"], "install needs --lord DIR and --module DIR"),
    (["--module", "/x/", "--lord35", "maybe"], "--lord35 takes yes or no, not maybe"),
    (["--lord", "/x/", "--module", "/y/", "setup"], "unknown argument setup"),
])
def test_a_wrong_command_line_exits_with_2_and_says_why(elsewhere, args, problem):
    assert run("oquasetup", *args, cwd=elsewhere) == \
        (2, "", f"oquasetup: {problem} (oquasetup --help shows the usage)\n")


@pytest.mark.parametrize("name, usage", [
    ("oqua", "Usage: oqua NODE LORD_DIR\n"),
    ("oquasetup", "Usage: oquasetup\n       oquasetup --lord DIR --module DIR install\n"),
    ("oquaedit", "Usage: oquaedit\n"),
])
def test_every_program_answers_help_and_version(elsewhere, name, usage):
    code, output, errors = run(name, "--help", cwd=elsewhere)
    assert (code, errors) == (0, "")
    assert output.startswith(usage)
    assert "Exit codes:" in output
    assert run(name, "--version", cwd=elsewhere) == (0, f"{name} (Oquarine) {project_version()}\n", "")


def test_help_counts_only_as_the_whole_command_line(world, elsewhere):
    code, output, _ = run("oqua", "--help", world.host, cwd=elsewhere)
    assert code == 0
    assert "Usage: oqua NODE LORD_DIR" not in output
    assert run("oquaedit", "--help", "--version", cwd=elsewhere) == \
        (2, "", "oquaedit: too many arguments (oquaedit --help shows the usage)\n")
