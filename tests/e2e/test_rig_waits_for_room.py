"""The rig's look at a program that writes to a terminal: it waits for room only once the terminal is full
and the program sleeps in poll() for room, never while it only writes and pauses (the kernel now and then
says no room then, too)."""

import os
import time
import tty

from conftest import Program, Pty

# A writer that never fills a terminal that is read: short writes, short pauses, on and on.
SHORT_WRITES = """
import os, time
os.set_blocking(1, False)
while True:
    try:
        os.write(1, b"x" * 200)
    except BlockingIOError:
        pass
    time.sleep(0.0005)
"""
# A writer that goes on until the terminal takes nothing more, then waits in poll() for room, as the door
# does: a while at most, since the kernel may make room without waking the writer.
ENDLESS_WRITE = """
import os, select
os.set_blocking(1, False)
room = select.poll()
room.register(1, select.POLLOUT)
while True:
    try:
        os.write(1, b"x" * 4096)
    except BlockingIOError:
        room.poll(100)
"""


def writer(tmp_path, code, read):
    """The writer on a terminal in raw mode, as the door sets its line (the cooked mode's output processing
    can refuse a write that poll() said had room)."""
    terminal = Pty(24, 80, read=read)
    tty.setraw(terminal.slave)
    return Program(["/usr/bin/python3", "-c", code], terminal, tmp_path, dict(os.environ))


def test_a_program_writing_to_a_terminal_that_is_read_never_waits_for_room(tmp_path):
    program = writer(tmp_path, SHORT_WRITES, read=True)
    try:
        deadline = time.monotonic() + 1.5
        while time.monotonic() < deadline:
            assert not program.waits_for_room(), f"{len(program.output())} bytes written and read"
        assert program.process.poll() is None and len(program.output()) > 0
    finally:
        program.end()
        program.terminal.close()


def test_a_program_writing_to_a_terminal_nobody_reads_waits_for_room_once_it_is_full(tmp_path):
    program = writer(tmp_path, ENDLESS_WRITE, read=False)
    try:
        deadline = time.monotonic() + 10
        while not program.waits_for_room():
            assert time.monotonic() < deadline, "the writer never waits for room"
            time.sleep(0.02)
        assert not program.terminal.has_room()
    finally:
        program.end()
        program.terminal.close()
