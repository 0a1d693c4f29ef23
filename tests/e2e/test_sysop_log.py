"""The sysop's log on standard error: why each visit ended, every error and every start-up that ends
at once, one line each beginning "oqua node N: ", whether a console is shown or not; routine lines
stay on the console, and nothing of it ever reaches the caller's line."""

import os
import signal
import subprocess

import pytest

from conftest import PAUSE, Pty, World

F10 = "\x1b[21~"
TIME_LIMIT = "(*** Time limit exceeded ***)"
CARRIER = "Carrier Dropped, returning TO BBS."


def at_first_pause(door):
    door.wait_for(PAUSE)


def hang_up(door):
    at_first_pause(door)
    door.hang_up()


def send_signal(number):
    def act(door):
        at_first_pause(door)
        door.signal(number)
    return act


def kick_off(door):
    at_first_pause(door)
    (door.send if door.local else door.send_console)(F10)


def nothing(door):
    pass


# How each end comes about, the modes it can happen in, the drop file's and the door's options, its line.
ENDS = {
    "time limit": (nothing, {"headless", "console", "local"}, {"minutes": 0}, {}, TIME_LIMIT),
    "keyboard time-out": (at_first_pause, {"headless", "console"}, {}, {"speed": 100}, "Keyboard Timeout!"),
    "carrier loss": (hang_up, {"headless", "console"}, {}, {"controlling": False}, CARRIER),
    "SIGHUP": (send_signal(signal.SIGHUP), {"headless", "console"}, {}, {}, CARRIER),
    "SIGTERM": (send_signal(signal.SIGTERM), {"headless", "console", "local"}, {}, {}, "SIGTERM ended the visit."),
    "SIGINT": (send_signal(signal.SIGINT), {"headless", "console"}, {}, {}, "SIGINT ended the visit."),
    "F10": (kick_off, {"console", "local"}, {}, {}, "The sysop's F10 ended the visit."),
}


@pytest.mark.parametrize("mode", ["headless", "console", "local"])
def test_every_end_is_one_line_in_the_log_with_or_without_a_console(tmp_path, door_run, mode):
    doors = {}
    for name, (bring_about, modes, drop, options, _) in ENDS.items():
        if mode in modes:   # the visits run side by side, each in a world of its own
            world = World(tmp_path / name.replace(" ", "_"), com_port=0 if mode == "local" else 1, **drop)
            doors[name] = door_run(world, console=mode == "console", local=mode == "local", **options)
    for name, door in doors.items():
        ENDS[name][0](door)
    for name, door in doors.items():
        assert door.wait_exit(20) == 0, f"{name}\n{door.report()}"
        assert door.stderr() == f"oqua node 1: {ENDS[name][4]}\n", f"{name}\n{door.report()}"
        assert len(door.world.drop_file()) == 14, name


def visit_on_one_terminal(world, args):
    """oqua with standard input, output and error all on one terminal, as a sysop's shell or a BBS that
    hands the caller's line over on all three starts it; the exit code and the terminal's bytes."""
    terminal = Pty(25, 80)
    environment = {k: v for k, v in os.environ.items() if k not in ("OQUA_CONSOLE", "OQUA_SEED")}
    environment.update(TERM="xterm", OQUA_SEED="1")
    try:
        process = subprocess.Popen([str(world.module / "oqua"), *args], stdin=terminal.slave,
                                   stdout=terminal.slave, stderr=terminal.slave, cwd=str(world.module),
                                   env=environment, start_new_session=True)
        code = process.wait(15)
        terminal.drain()
        return code, terminal.bytes()
    finally:
        terminal.close()


@pytest.mark.parametrize("args, drop, ends_with", [
    (["abc", "{host}"], {}, 0),
    (["1"], {}, 0),
    (["1", "{host}/nowhere"], {}, 0),
    (["1", "{host}"], {"minutes": 0}, 0),
    (["1", "{host}"], {"player_number": 9}, 1),
], ids=["node-no-number", "usage", "no-drop-file", "time-limit", "record-beyond-the-end"])
def test_the_log_never_reaches_the_callers_line(world, args, drop, ends_with):
    world.drop(**drop)
    code, shown = visit_on_one_terminal(world, [arg.format(host=world.host) for arg in args])
    assert code == ends_with
    for said in (b"oqua node", b"oqua:", b"Runtime error", b"Time limit", b"NOT", b"param strings"):
        assert said not in shown, shown


def test_a_console_on_the_logs_own_terminal_gets_the_lines_once_it_is_given_back(world):
    world.drop(minutes=0, com_port=0)
    code, shown = visit_on_one_terminal(world, ["1", str(world.host)])
    assert code == 0
    console, released, after = shown.rpartition(b"\x1b[?1049l")
    assert released, shown
    assert f"oqua node 1: {TIME_LIMIT}\r\n".encode() in after, after
    assert b"oqua node" not in console
