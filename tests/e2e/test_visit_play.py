"""The README's first command: ./play makes a fresh demo world and starts a
local visit in the user's terminal."""

import os
import subprocess
import time
from pathlib import Path

from conftest import Pty, build_dir, console_screen, program, screen_text

REPO = Path(__file__).resolve().parents[2]
# The demo's own monsters, which its level-1 visitor can beat.
DEMO_MONSTERS = ["Sea Louse", "Puffer Fish", "Sea Urchin", "Spiteful Seahorse", "Barracuda", "Electric Ray",
                 "Giant Clam", "Sea Witch"]


def wait_for_screen(terminal, text, process, timeout=60):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shown = screen_text(console_screen(terminal.bytes()))
        if text in shown:
            return
        if process.poll() is not None:
            break
        time.sleep(0.05)
    raise AssertionError(f"./play never showed {text!r}\n{screen_text(console_screen(terminal.bytes()))}")


def test_play_reaches_the_main_menu_meets_a_demo_monster_and_leaves_no_world_behind(tmp_path):
    program("oqua")
    program("oquaworld")
    terminal = Pty(25, 80)
    environment = {k: v for k, v in os.environ.items() if k not in ("OQUA_CONSOLE", "OQUA_SEED")}
    environment.update(TERM="xterm", TMPDIR=str(tmp_path), OQUA_BUILD_DIR=str(build_dir()), OQUA_SEED="1")

    def become_session_leader():
        os.setsid()

    process = subprocess.Popen([str(REPO / "play")], stdin=terminal.slave, stdout=terminal.slave,
                               stderr=terminal.slave, cwd=str(REPO), env=environment,
                               preexec_fn=become_session_leader)
    try:
        for text in ("You take a leisurely walk", "You begin to dream", "You have been warned!"):
            wait_for_screen(terminal, text, process)
            terminal.send(" ")
        wait_for_screen(terminal, "Would you like to stop at the Post Office first?", process)
        terminal.send("n")
        wait_for_screen(terminal, "OQUA Main Menu", process)
        wait_for_screen(terminal, "State your wish Coral Blue :", process)
        terminal.send("S")
        wait_for_screen(terminal, "Ocean Menu", process)
        terminal.send("L")
        wait_for_screen(terminal, "wim quickly away and hide!", process)
        shown = screen_text(console_screen(terminal.bytes()))
        assert any(f"You are face to face with {name}" in shown for name in DEMO_MONSTERS), shown
        terminal.send("S")
        wait_for_screen(terminal, "You have 15 fights left!", process)
        terminal.send("Q")
        wait_for_screen(terminal, "OQUA Main Menu", process)
        terminal.send("Q")
        wait_for_screen(terminal, "You awaken on the beach.", process)
        terminal.send(" ")
        assert process.wait(30) == 0
    finally:
        if process.poll() is None:
            process.kill()
            process.wait(5)
        terminal.close()
    assert os.listdir(tmp_path) == []
