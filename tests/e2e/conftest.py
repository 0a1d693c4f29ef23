"""The end-to-end rig: the real programs run as a BBS would run them.

A host directory holds PLAYER.DAT and the drop file INFO.<node>; a module
directory holds a link "oqua" to the built program (the game finds its
module directory from argv[0]). `Program` starts any of the three programs
with its standard input and output on a pseudo-terminal; `Door` is oqua
started that way, the caller's line handed over as FOSSIL, and optionally
a second pseudo-terminal as the sysop's console (OQUA_CONSOLE). What each
side saw is rendered with pyte. Every wait has a timeout; randomness is
replayed with OQUA_SEED; time runs faster under libfaketime where a test
needs minutes to pass. A wait looks only at what was sent after the last key
(or signal): a prompt still on the screen from before is never taken for its
answer. The console is watched drawing by drawing, since the door clears it
when it ends.
"""

import contextlib
import fcntl
import os
import pty
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import termios
import threading
import time
from pathlib import Path

import pyte
import pytest

from visit_driver import ScriptFollower, plain

RECORD_SIZE = 236
NAME_CAPACITY = 30

# The fields of the host's player record that the game reads or writes: offset and struct format.
PLAYER_FIELDS = {
    "hit_points": (72, "<h"),
    "max_hit_points": (78, "<h"),
    "gold": (109, "<i"),
    "bank_gold": (113, "<i"),
    "defense": (117, "<h"),
    "strength": (119, "<h"),
    "charm": (121, "<h"),
    "level": (127, "<h"),
    "dead": (154, "<B"),
    "exit_clear_flag": (155, "<B"),
    "gems": (156, "<h"),
    "experience": (158, "<i"),
    "sex": (162, "<B"),
    "times_spawned": (166, "<h"),
    "online": (170, "<B"),
    "kids": (210, "<h"),
}

PLAYER_DEFAULTS = {
    "hit_points": 20, "max_hit_points": 20, "gold": 500, "bank_gold": 1000, "defense": 5,
    "strength": 10, "charm": 3, "level": 1, "dead": 0, "exit_clear_flag": 1, "gems": 2,
    "experience": 100, "sex": 0, "times_spawned": 0, "online": 1, "kids": 0,
}

MONSTER_SIZE = 239
MONSTER_FIELDS = {  # offset, capacity for texts, struct format for numbers
    "name": (0, 60), "strength": (61, "<i"), "pearls": (65, "<i"), "weapon": (69, 60),
    "experience": (130, "<i"), "hit_points": (134, "<i"), "death_statement": (138, 100),
}


def find_libfaketime():
    """The library of Debian's libfaketime package, in the directory of this machine's architecture; "" without it."""
    try:
        listed = subprocess.run(["dpkg", "-L", "libfaketime"], capture_output=True, text=True, timeout=30).stdout
    except OSError:
        return ""
    found = [path for path in listed.split("\n") if path.endswith("/faketime/libfaketime.so.1")]
    return found[0] if found else ""


LIBFAKETIME = find_libfaketime()


# ---------------------------------------------------------------- the build

def build_dir():
    """The build directory the tests run against (env OQUA_BUILD)."""
    return Path(os.environ.get("OQUA_BUILD", Path(__file__).resolve().parents[2] / "build"))


def project_version():
    """The version CMake gave the build: the programs, the manual pages and the package carry it."""
    for line in (build_dir() / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("CMAKE_PROJECT_VERSION:"):
            return line.split("=", 1)[1]
    raise RuntimeError(f"no project version in {build_dir() / 'CMakeCache.txt'}")


def program(name):
    """A built program, or skip the test when it is not built yet."""
    path = build_dir() / name
    if not os.access(path, os.X_OK):
        pytest.skip(f"{name} is not built in {build_dir()}")
    return path


# ---------------------------------------------------------------- player records

def named_offsets():
    """Every byte offset that belongs to a named field (the name included)."""
    offsets = set(range(0, NAME_CAPACITY + 1))
    for offset, fmt in PLAYER_FIELDS.values():
        offsets.update(range(offset, offset + struct.calcsize(fmt)))
    return offsets


def filler_byte(number, i):
    """The pattern in the unnamed bytes of record number: different per byte and per record."""
    return (i * 37 + number * 11 + 5) & 0xFF


def make_record(name, number=0, **fields):
    """A 236-byte record: the name, the given fields over the defaults, a pattern everywhere else."""
    unknown = set(fields) - set(PLAYER_FIELDS)
    assert not unknown, f"no such field: {unknown}"
    image = bytearray(filler_byte(number, i) for i in range(RECORD_SIZE))
    encoded = name.encode("cp437")[:NAME_CAPACITY]
    image[0] = len(encoded)
    image[1:1 + len(encoded)] = encoded
    for field, value in {**PLAYER_DEFAULTS, **fields}.items():
        offset, fmt = PLAYER_FIELDS[field]
        struct.pack_into(fmt, image, offset, value)
    return bytes(image)


def decode_record(image):
    """The name and named fields of a record, as a dict."""
    fields = {"name": image[1:1 + min(image[0], NAME_CAPACITY)].decode("cp437")}
    for field, (offset, fmt) in PLAYER_FIELDS.items():
        fields[field] = struct.unpack_from(fmt, image, offset)[0]
    return fields


def unnamed_bytes(image):
    """The bytes of a record that no field names, with their offsets."""
    named = named_offsets()
    return {i: image[i] for i in range(RECORD_SIZE) if i not in named}


def write_player_file(host_dir, records, name="PLAYER.DAT"):
    """The host's player file from whole records."""
    (Path(host_dir) / name).write_bytes(b"".join(records))


def read_player_file(host_dir, name="PLAYER.DAT"):
    """The host's player file as a list of 236-byte records."""
    data = (Path(host_dir) / name).read_bytes()
    return [data[i:i + RECORD_SIZE] for i in range(0, len(data) - RECORD_SIZE + 1, RECORD_SIZE)]


# ---------------------------------------------------------------- drop file

def drop_lines(player_number=0, graphics=3, rip=False, fairy=False, minutes=60, handle="Coral Blue",
               first_name="Coral", last_name="Blue", com_port=1, caller_baud=38400, port_baud=38400,
               fossil=True, host_status="", clean=False):
    """The fourteen lines of a drop file, as the host game writes them."""
    return [
        str(player_number), str(graphics), "RIP YES" if rip else "RIP NO",
        "FAIRY YES" if fairy else "FAIRY NO", str(minutes), handle, first_name, last_name,
        str(com_port), str(caller_baud), str(port_baud), "FOSSIL" if fossil else "INTERNAL",
        host_status, "CLEAN MODE ON" if clean else "CLEAN MODE OFF",
    ]


def write_drop_file(host_dir, node_text="1", lines=None, **values):
    """INFO.<node> with CR LF line ends; lines given whole, or built from drop_lines' values."""
    if lines is None:
        lines = drop_lines(**values)
    path = Path(host_dir) / f"INFO.{node_text}"
    path.write_bytes(b"".join(line.encode("cp437") + b"\r\n" for line in lines))
    return path


def read_drop_file(host_dir, node_text="1"):
    """The lines of INFO.<node>; asserts that every line ends in CR LF."""
    data = (Path(host_dir) / f"INFO.{node_text}").read_bytes()
    assert data.endswith(b"\r\n"), data
    lines = data.split(b"\r\n")[:-1]
    assert all(b"\n" not in line for line in lines), data
    return [line.decode("cp437") for line in lines]


# ---------------------------------------------------------------- module directory

def encode_monster(name, strength=10, pearls=50, weapon="claws", experience=20, hit_points=15,
                   death_statement="It sinks to the bottom."):
    """A 239-byte record of Monster.dat."""
    image = bytearray(MONSTER_SIZE)
    values = dict(name=name, strength=strength, pearls=pearls, weapon=weapon, experience=experience,
                  hit_points=hit_points, death_statement=death_statement)
    for field, (offset, kind) in MONSTER_FIELDS.items():
        if isinstance(kind, int):
            text = values[field].encode("cp437")[:kind]
            image[offset] = len(text)
            image[offset + 1:offset + 1 + len(text)] = text
        else:
            struct.pack_into(kind, image, offset, values[field])
    return bytes(image)


def write_monster_file(module_dir, monsters):
    """Monster.dat from a list of dicts of encode_monster's values."""
    (Path(module_dir) / "Monster.dat").write_bytes(b"".join(encode_monster(**m) for m in monsters))


def make_module_dir(path):
    """A module directory holding the link "oqua" to the built program."""
    path = Path(path)
    path.mkdir(parents=True, exist_ok=True)
    link = path / "oqua"
    if not link.exists():
        link.symlink_to(program("oqua"))
    return path


def oqua_as_nobody(world, root):
    """The world's "oqua" made a script that runs a copy of the program (in root, which every user may enter)
    as the user nobody, under the name it was started by."""
    copy = Path(root) / "oqua-program"
    shutil.copy(program("oqua"), copy)
    copy.chmod(0o755)
    (world.module / "oqua").unlink()
    (world.module / "oqua").write_text(f'#!/bin/bash\nexec setpriv --reuid=65534 --regid=65534 --clear-groups -- '
                                       f'bash -c \'exec -a "$0" {copy} "$@"\' "$0" "$@"\n')
    (world.module / "oqua").chmod(0o755)


def run_world_maker(host_dir, module_dir, *options):
    """The C++ world maker's demo world (skips when oquaworld is not built)."""
    subprocess.run([str(program("oquaworld")), *options, str(host_dir), str(module_dir)],
                   check=True, timeout=30)


class World:
    """A host directory with three players and a FOSSIL drop file for the first, and a module directory."""

    def __init__(self, root, players=3, node_text="1", **drop_values):
        self.host = Path(root) / "lord"
        self.host.mkdir(parents=True)
        self.module = make_module_dir(Path(root) / "oqua")
        self.node_text = node_text
        self.records = [make_record(name, number=i) for i, name in
                        enumerate(["Coral Blue", "Barnacle Bill", "Marina", "Gill Fisher"][:players])]
        write_player_file(self.host, self.records)
        write_drop_file(self.host, node_text, **drop_values)
        write_monster_file(self.module, [dict(name="Angry Crab"), dict(name="Moray Eel", strength=20)])

    def set_player(self, number, **fields):
        """Replace record number with one of the given fields."""
        name = decode_record(self.records[number])["name"]
        self.records[number] = make_record(name, number=number, **fields)
        write_player_file(self.host, self.records)

    def drop(self, **values):
        """Rewrite the drop file."""
        write_drop_file(self.host, self.node_text, **values)

    def players(self):
        return read_player_file(self.host)

    def drop_file(self):
        return read_drop_file(self.host, self.node_text)


@pytest.fixture
def world(tmp_path):
    """A fresh world for one test: three players, FOSSIL on COM1, 60 minutes, two monsters."""
    return World(tmp_path)


# ---------------------------------------------------------------- terminals

class Pty:
    """One pseudo-terminal: the test holds the master, the program gets the slave. Unless read is False,
    a thread reads everything the program writes; otherwise the terminal fills up and then takes nothing."""

    def __init__(self, rows, columns, read=True):
        self.master, self.slave = pty.openpty()
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.name = os.ttyname(self.slave)
        self.data = bytearray()
        self.lock = threading.Lock()
        self.open = True
        self.reader = threading.Thread(target=self._read, daemon=True) if read else None
        if self.reader:
            self.reader.start()

    def _read(self):
        while self.open:
            try:
                ready, _, _ = select.select([self.master], [], [], 0.05)
                if not ready:
                    continue
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.data += chunk

    def bytes(self):
        with self.lock:
            return bytes(self.data)

    def drain(self, quiet=0.15, limit=5):
        """Wait until what the program wrote has all been read: nothing new for a moment."""
        if not self.reader:
            return
        deadline = time.monotonic() + limit
        size = -1
        while self.open and len(self.data) != size and time.monotonic() < deadline:
            size = len(self.data)
            time.sleep(quiet)

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("cp437")
        os.write(self.master, data)

    def size(self):
        """Rows and columns."""
        rows, columns, _, _ = struct.unpack("HHHH", fcntl.ioctl(self.master, termios.TIOCGWINSZ, b"\0" * 8))
        return rows, columns

    def settings(self):
        """The slave's termios settings."""
        return termios.tcgetattr(self.slave)

    def has_room(self):
        """True when the terminal would take a byte from the program at this instant. The kernel says no
        room also while a write to it is under way, so a look that finds none proves the terminal full
        only while nothing writes to it."""
        return bool(select.select([], [self.slave], [], 0)[1])

    def close_master(self):
        """Hang up: the caller's side of the line is gone."""
        if self.open:
            self.open = False
            if self.reader:
                self.reader.join(1)
            os.close(self.master)

    def close(self):
        self.close_master()
        os.close(self.slave)


def caller_screen(data, rows=24, columns=80):
    """What an ANSI-BBS terminal in code page 437 shows after these bytes (form feed clears it)."""
    screen = pyte.Screen(columns, rows)
    stream = pyte.Stream(screen)
    stream.feed(data.decode("cp437").replace("\x0c", "\x1b[2J\x1b[H"))
    return screen


def console_screen(data, rows=25, columns=80):
    """What the sysop's terminal shows after the console's UTF-8 drawing."""
    screen = pyte.Screen(columns, rows)
    stream = pyte.ByteStream(screen)
    stream.feed(data)
    return screen


def screen_text(screen):
    return "\n".join(screen.display)


CURSOR_PLACED = re.compile(rb"\x1b\[[0-9;]*H")


class ScreenWatch:
    """A console's screen followed through its byte stream from a point on, drawing by drawing (the console
    draws only the cells that change, placing the cursor before each stretch): every row drawn since that
    point is remembered as it stood, so a text drawn and cleared again between two looks is still seen."""

    def __init__(self, terminal, start, rows, columns):
        self.terminal = terminal
        self.start = start
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.stream.feed(terminal.bytes()[:start])
        self.screen.dirty.clear()
        self.position = start
        self.rows_seen = set()

    def row_text(self, row):
        line = self.screen.buffer[row]
        return "".join(line[column].data for column in range(self.screen.columns))

    def shown(self, text):
        """True once text has stood on a row drawn since the start."""
        data = self.terminal.bytes()
        ends = [found.end() for found in CURSOR_PLACED.finditer(data, self.position)] + [len(data)]
        for end in ends:
            if end > self.position:
                self.stream.feed(data[self.position:end])
                self.position = end
                self.rows_seen.update(self.row_text(row) for row in self.screen.dirty)
                self.screen.dirty.clear()
        return any(text in row for row in self.rows_seen)


class Program:
    """A built program on a pseudo-terminal, started as a BBS or the sysop's shell starts it: standard input and
    output on the terminal, a session of its own with the terminal as its controlling one (unless controlling
    is False), and what it writes to standard error collected."""

    def __init__(self, command, terminal, cwd, env, controlling=True):
        self.terminal = terminal
        slave = terminal.slave

        def become_session_leader():
            os.setsid()
            if controlling:
                fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

        self.name = Path(command[0]).name
        self.process = subprocess.Popen(
            [str(part) for part in command], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
            cwd=str(cwd), env=env, preexec_fn=become_session_leader)
        self.errors = bytearray()
        self.error_reader = threading.Thread(target=self._read_errors, daemon=True)
        self.error_reader.start()

    def _read_errors(self):
        for chunk in iter(lambda: self.process.stderr.read1(4096), b""):
            self.errors += chunk

    def output(self):
        """Every byte the program has written to its terminal."""
        return self.terminal.bytes()

    def send(self, keys):
        self.terminal.send(keys)

    def stderr(self):
        return bytes(self.errors).decode("cp437")

    def report(self):
        return f"--- stderr ---\n{self.stderr()}"

    def poll_sleep(self):
        """While the program sleeps in poll(), the counts of its context switches, which grow whenever it
        wakes and sleeps again; None while it runs, sleeps elsewhere or has ended."""
        try:
            status = Path(f"/proc/{self.process.pid}/status").read_text()
            waits_in = Path(f"/proc/{self.process.pid}/wchan").read_text()
        except OSError:
            return None
        fields = dict(line.split(":", 1) for line in status.splitlines() if ":" in line)
        if not fields.get("State", "").strip().startswith("S") or waits_in != "do_sys_poll":
            return None
        return fields["voluntary_ctxt_switches"].strip(), fields["nonvoluntary_ctxt_switches"].strip()

    def waits_for_room(self):
        """True when the program's terminal is full and the program waits in poll() for room: it sleeps
        there, unwoken, through a look that finds no room. A look alone is not enough: the kernel says no
        room also while a write is under way or just after one (as with a door's first lines on a loaded
        machine, while it has yet to read the player's record)."""
        before = self.poll_sleep()
        return before is not None and not self.terminal.has_room() and self.poll_sleep() == before

    def wait_exit(self, timeout=15):
        """The exit code, once the program has ended."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"{self.name} did not end\n{self.report()}")
        self.error_reader.join(2)
        return code

    def end(self):
        """Kill the program if it still runs."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(5)


class Door(Program):
    """A running oqua: the caller on one pseudo-terminal, optionally the sysop's console on another; a prefix (a
    tracer, say) is a command that starts the program with its own arguments after it."""

    def __init__(self, world, console=False, seed=1, speed=None, args=None, env=None, controlling=True,
                 console_size=(25, 80), local=False, caller_reads=True, typed_before=b"", prefix=()):
        self.world = world
        self.local = local   # a local visit: the program's own terminal is the console, drawn in UTF-8
        self.caller = Pty(25 if local else 24, 80, read=caller_reads)
        self.console = Pty(*console_size) if console else None
        self.typed = bytearray()   # every key sent on the caller's line, in order
        if typed_before:   # keys that wait in the line, as its cooked settings turned them, before the door runs
            self.caller.send(typed_before)
            self.typed += typed_before
        self.caller_mark = 0       # bytes each side had been sent when the last key or signal went in
        self.console_mark = 0
        self.watches = {}          # a ScreenWatch per console terminal, from its mark on
        self.caller_settings = self.caller.settings()
        environment = {k: v for k, v in os.environ.items() if k not in ("OQUA_CONSOLE", "OQUA_SEED")}
        environment["TERM"] = "xterm"
        if seed is not None:
            environment["OQUA_SEED"] = str(seed)
        if self.console:
            environment["OQUA_CONSOLE"] = self.console.name
        if speed:
            assert LIBFAKETIME, "libfaketime is not installed (Debian's package libfaketime)"
            environment["LD_PRELOAD"] = LIBFAKETIME
            environment["FAKETIME"] = f"+0 x{speed}"
            environment["FAKETIME_NO_CACHE"] = "1"
            environment["ASAN_OPTIONS"] = "verify_asan_link_order=0"
        environment.update(env or {})
        if args is None:
            args = [world.node_text, str(world.host)]
        super().__init__([*prefix, world.module / "oqua", *args], self.caller, world.module, environment, controlling)

    # What each side saw.
    def screen(self):
        if self.local:
            return console_screen(self.output())
        return caller_screen(self.output())

    def text(self):
        return screen_text(self.screen())

    def console_screen(self):
        return console_screen(self.console.bytes(), *self.console_size())

    def console_size(self):
        return self.console.size()

    def console_text(self):
        return screen_text(self.console_screen())

    # Waiting, with a timeout and the screens in the message when it runs out.
    def wait_until(self, condition, timeout=10, what="the condition"):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            if self.process.poll() is not None and not condition():
                time.sleep(0.2)
                if condition():
                    return
                break
            time.sleep(0.02)
        raise AssertionError(f"timed out waiting for {what}\n{self.report()}")

    def mark(self):
        """From now on the waits look only at what each side is sent after this point."""
        self.caller_mark = len(self.output())
        if self.console:
            self.console_mark = len(self.console.bytes())

    def sent(self):
        """What the caller has been sent since the last key, as text: colour, cursor and erase sequences out."""
        return plain(self.output()[self.caller_mark:])

    def watch(self, terminal, start):
        """The console terminal's screens since start, followed from where the last look left off."""
        watch = self.watches.get(terminal.name)
        if watch is None or watch.start != start:
            watch = self.watches[terminal.name] = ScreenWatch(terminal, start, *terminal.size())
        return watch

    def shown(self, text):
        """True when text has been sent to the caller since the last key; on a local visit, drawn there."""
        if self.local:
            return self.watch(self.caller, self.caller_mark).shown(text)
        return text in self.sent()

    def console_shown(self, text):
        """True when the sysop's console has shown text since the last key, even if it is gone again."""
        return self.watch(self.console, self.console_mark).shown(text)

    def wait_for(self, text, timeout=10):
        """Wait until text has been sent to the caller since the last key."""
        self.wait_until(lambda: self.shown(text), timeout, repr(text))

    def wait_for_bytes(self, data, timeout=10):
        """Wait until the caller has been sent these bytes since the last key."""
        if isinstance(data, str):
            data = data.encode("cp437")
        self.wait_until(lambda: data in self.output()[self.caller_mark:], timeout, repr(data))

    def wait_for_console(self, text, timeout=10):
        """Wait until the sysop's console has shown text since the last key, even if it is gone again."""
        self.wait_until(lambda: self.console_shown(text), timeout, f"console {text!r}")

    def quiet(self, seconds=0.3):
        """Wait until nothing more arrives for the caller for a moment."""
        last = None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            now = len(self.output())
            if now == last:
                return
            last = now
            time.sleep(seconds)

    def send(self, keys):
        if isinstance(keys, str):
            keys = keys.encode("cp437")
        if keys:
            self.mark()
        self.typed += keys
        super().send(keys)

    def send_console(self, keys):
        self.mark()
        self.console.send(keys)

    def type_console(self, text, gap=0.05):
        """Keys typed one by one, as a sysop types: the key wait keeps only the last of keys typed ahead."""
        self.mark()
        for key in text:
            self.console.send(key)
            time.sleep(gap)

    def hang_up(self):
        self.caller.close_master()

    def signal(self, number=signal.SIGHUP):
        self.mark()
        self.process.send_signal(number)

    def wait_exit(self, timeout=15):
        """The exit code, once the program has ended and all it sent has been read."""
        code = super().wait_exit(timeout)
        self.caller.drain()
        if self.console:
            self.console.drain()
        return code

    def report(self):
        lines = ["--- caller's screen ---", self.text()]
        if self.console:
            lines += ["--- console ---", self.console_text()]
        return "\n".join(lines) + "\n" + super().report()

    def close(self):
        self.end()
        self.caller.close()
        if self.console:
            self.console.close()


@pytest.fixture
def door_run():
    """Start oqua in a world: door_run(world, console=..., ...); every door is ended after the test."""
    doors = []

    def start(world, **options):
        door = Door(world, **options)
        doors.append(door)
        return door

    yield start
    for door in doors:
        door.close()


def follow(door, steps, timeout=30):
    """Type each step's keys once its text has reached the caller, in order, until the script is done."""
    follower = ScriptFollower(steps)
    door.wait_until(lambda: door.send(follower.due_keys(plain(door.output()))) or follower.finished(), timeout,
                    f"the script's step {follower.waiting_for()!r}")


@contextlib.contextmanager
def started_with(umask=None, file_size=None):
    """Programs started inside the block inherit this umask and this limit of bytes per file (as `ulimit -f`)."""
    old_umask = os.umask(umask) if umask is not None else None
    old_limit = resource.getrlimit(resource.RLIMIT_FSIZE)
    if file_size is not None:
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size, old_limit[1]))
    try:
        yield
    finally:
        if old_umask is not None:
            os.umask(old_umask)
        resource.setrlimit(resource.RLIMIT_FSIZE, old_limit)


def open_paths(pid):
    """What a running process has open, as /proc names it; empty once it has ended."""
    paths = set()
    try:
        descriptors = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return paths
    for descriptor in descriptors:
        try:
            paths.add(os.readlink(f"/proc/{pid}/fd/{descriptor}"))
        except OSError:
            pass
    return paths


# ---------------------------------------------------------------- the sysop's tools

class Tool(Program):
    """One of the sysop tools on a pseudo-terminal of 80 by 25, run in a directory, behind a prefix as a door."""

    def __init__(self, name, cwd, prefix=()):
        terminal = Pty(25, 80)
        self.settings_before = terminal.settings()
        super().__init__([*prefix, program(name)], terminal, cwd, dict(os.environ, TERM="xterm"))

    def text(self):
        return screen_text(caller_screen(self.output(), rows=25))

    def report(self):
        return f"{self.text()}\n{super().report()}"

    def wait_for(self, data, times=1, timeout=10):
        """Wait until the tool has written these bytes so many times in all."""
        if isinstance(data, str):
            data = data.encode()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.output().count(data) >= times:
                return
            time.sleep(0.02)
        raise AssertionError(f"timed out waiting for {data!r} x{times}\n{self.report()}")

    def close(self):
        self.end()
        self.terminal.close()


@pytest.fixture
def tool_run():
    """Start a tool: tool_run("oquasetup", directory); every tool is ended after the test."""
    tools = []

    def start(name, cwd, prefix=()):
        tool = Tool(name, cwd, prefix)
        tools.append(tool)
        tool.wait_for("Q")
        return tool

    yield start
    for tool in tools:
        tool.close()


def configure(tool, lord, oqua, ending="/"):
    """The setup program's configuration screen: both directories typed with their ending '/' (or what ending
    says), then Enter."""
    tool.send("c")
    tool.wait_for('Enter Path to your LORD Directory "/home/bbs/lord/" include ending /\r\n')
    tool.send(f"{lord}{ending}\r")
    tool.wait_for('Enter Path to OQUA directory "/home/bbs/lord/oqua/" Include ending /\r\n')
    tool.send(f"{oqua}{ending}\r")
    tool.wait_for("Press ENTER/RETURN to Continue\r\n")
    tool.send("x\r")


def install_for_lord35(setup, lord, oqua, ending="/"):
    """The setup program's C, then I, then L answered Y, then Q; the program ends normally."""
    configure(setup, lord, oqua, ending)
    setup.send("i")
    setup.wait_for("Oquarine has been Installed\r\nPress a key\r\n")
    setup.send(" l")
    setup.wait_for("Are you using Lord Version 3.5 or later? Y/N\r\n")
    setup.send("y")
    setup.wait_for("You are setup using Lord Version 3.5\r\n")
    setup.send("q")
    assert setup.wait_exit() == 0, setup.report()


# ---------------------------------------------------------------- a caller's way through a visit

PAUSE = "Press any key to continue."
SHARK = "YOUR INSTINCTS TELL YOU SOMETHING IS WRONG!"


def settle(door, wanted, timeout=15):
    """Answer every pause (intro, encounters, events) until wanted has been sent, and return the screen; a shark
    finds the player's children hidden. Only what was sent after the last key counts, so a prompt is answered
    once however slowly the door takes the answer, and a pause that belongs to wanted is left to the caller."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        door.quiet(0.05)
        if door.shown(wanted):
            return door.text()
        if door.shown(PAUSE):
            door.send(" ")
        elif door.shown(SHARK):
            door.send("H")
        elif door.shown("Post Office first? Y/n"):
            door.send("N")
        else:
            time.sleep(0.05)
    raise AssertionError(f"never reached {wanted!r}\n{door.report()}")


def answer_pause(door, after):
    """A key for the pause that follows the text after, once that pause has been sent."""
    door.wait_until(lambda: PAUSE in door.sent().partition(after)[2], what=f"the pause after {after!r}")
    door.send(" ")


def main_menu(door):
    return settle(door, "OQUA Main Menu")


def into_ocean(door):
    main_menu(door)
    door.send("S")
    return settle(door, "Ocean Menu")


def search_for_battle(door):
    """L until a battle starts: now and then a search finds an underwater event instead.
    Returns the battle's screen and the ocean menu's just before it."""
    ocean = settle(door, "Ocean Menu")
    for _ in range(20):
        door.send("L")
        text = settle(door, "State your wish")
        if "Battle Menu" in text:
            return text, ocean
        ocean = settle(door, "Ocean Menu")
    raise AssertionError(f"no battle in 20 searches\n{door.report()}")


def leave_game(door):
    """Q out of the ocean and the main menu, through the wake-up on the beach."""
    main_menu(door)
    door.send("Q")
    settle(door, "You awaken on the beach.")
    answer_pause(door, "You awaken on the beach.")
    assert door.wait_exit() == 0
