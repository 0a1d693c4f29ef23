"""What a node meets on a board where things go wrong: a visit killed at any
system call, host files that are no regular files, a lock that another node
never lets go, and the working copies that killed visits leave behind.

The drop file is replaced by a rename, so a kill leaves the old one or the
whole new one. A drop file or player file that is a device, a FIFO or
endless ends the visit at once. A held lock is given up after a while, and a
SIGTERM ends a node that waits for anything at start-up. The next visit of
any player sweeps away what no running visit holds, and nothing else."""

import fcntl
import os
import random
import re
import signal
import stat
import subprocess
import sys
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import pytest

from conftest import (World, decode_record, drop_lines, follow, make_record, open_paths, program, read_drop_file,
                      started_with, write_drop_file, write_player_file)
from visit_driver import PipeVisit, run_pipe_visits

INTRO = [("Press any key", " ")] * 3
SEED = 5            # no shark, bag or Great Dolphin in the main menu's first passes of these visits
NOT_FOUND = "The INFO.* file was ** NOT ** found!!!"


def drop_bytes(**values):
    """A drop file's bytes, from drop_lines' values."""
    return b"".join(line.encode("cp437") + b"\r\n" for line in drop_lines(**values))


def wish(handle):
    return f"State your wish {handle} : "


def traced(syscalls, kill_at=None, output="/dev/null"):
    """strace in front of a program: the given system calls traced into output, and SIGKILL sent on entry to
    the Nth call of one of them when kill_at is (name, N). LeakSanitizer cannot run under ptrace, so a sanitizer
    build leaves the leak check to the untraced tests."""
    asan_options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    command = ["strace", "-f", "-qq", "-o", str(output), "-E", f"ASAN_OPTIONS={asan_options}",
               "-e", "trace=" + ",".join(syscalls)]
    if kill_at:
        command += ["-e", f"inject={kill_at[0]}:signal=KILL:when={kill_at[1]}"]
    return command


def count_calls(trace_path):
    """How often each system call was entered, by the lines of an strace log."""
    counts = {}
    for line in trace_path.read_text(errors="replace").splitlines():
        match = re.match(r"\d+\s+(\w+)\(", line)
        if match:
            counts[match.group(1)] = counts.get(match.group(1), 0) + 1
    return counts


# ---------------------------------------------------------------- the drop file killed at any call

KILL_POINTS = ("write", "close", "rename", "renameat", "renameat2", "unlink", "unlinkat")


def short_visit(world, kill_at=None, trace_output="/dev/null"):
    """A visit with no time left, which ends during its banner and writes the drop file back:
    its exit code and what it wrote to standard error."""
    program("oqua")
    command = traced(KILL_POINTS, kill_at, trace_output) + [str(world.module / "oqua"), "1", str(world.host)]
    errors_path = world.host.parent / "stderr"
    with open(errors_path, "wb") as errors:
        caller = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=errors,
                                  cwd=str(world.module))
    try:
        code = caller.wait(20)
    finally:
        caller.kill()
        caller.wait()
        caller.stdin.close()
    return code, errors_path.read_text(errors="replace")


def drop_file_state(world, old, new):
    """What a killed visit left under INFO.1: None when it is the old file or the whole new one."""
    path = world.host / "INFO.1"
    if not os.path.lexists(path):
        return "INFO.1 is missing"
    if not stat.S_ISREG(os.lstat(path).st_mode):
        return "INFO.1 is no regular file"
    data = path.read_bytes()
    return None if data in (old, new) else f"INFO.1 holds {data!r}"


def test_a_kill_at_any_write_close_rename_or_unlink_leaves_the_old_drop_file_or_the_whole_new_one(tmp_path):
    world = World(tmp_path / "untouched", minutes=-1)
    old = (world.host / "INFO.1").read_bytes()
    trace = tmp_path / "trace"
    code, errors = short_visit(world, trace_output=trace)
    assert code == 0, errors
    new = (world.host / "INFO.1").read_bytes()
    assert world.drop_file() == drop_lines(minutes=0), new
    counts = count_calls(trace)
    runs = [(name, n) for name in KILL_POINTS for n in range(1, counts.get(name, 0) + 1)]

    def run(kill_at):
        killed_world = World(tmp_path / f"{kill_at[0]}-{kill_at[1]}", minutes=-1)
        code, _ = short_visit(killed_world, kill_at)
        return code, drop_file_state(killed_world, old, new)

    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(run, runs))
    not_killed = [kill_at for kill_at, (code, _) in zip(runs, results) if code != -signal.SIGKILL]
    assert not not_killed, f"these kills never came: {not_killed} of {counts}"
    wrong = [f"killed at {name} {n}: {state}" for (name, n), (_, state) in zip(runs, results) if state]
    print(f"{len(runs)} kills: {counts}")
    assert not wrong, "\n".join(wrong)


@pytest.mark.parametrize("name", ["INFO.1", "info.1"], ids=["exact-case", "another-case"])
def test_a_drop_file_that_is_a_link_is_replaced_and_what_it_pointed_at_is_kept(tmp_path, name):
    world = World(tmp_path, minutes=-1)
    victim = tmp_path / "elsewhere-INFO"
    os.replace(world.host / "INFO.1", victim)
    old = victim.read_bytes()
    (world.host / name).symlink_to(victim)
    code, errors = short_visit(world)
    assert code == 0, errors
    assert victim.read_bytes() == old, f"the link's target now holds {victim.read_bytes()!r}"
    path = world.host / name
    assert stat.S_ISREG(os.lstat(path).st_mode), f"{path} is {'still a link' if path.is_symlink() else 'gone'}"
    assert path.read_bytes() == drop_bytes(minutes=0)


# ---------------------------------------------------------------- host files that are no regular files

def endless(path):
    path.symlink_to("/dev/zero")


def fifo(path):
    os.mkfifo(path)


def over_64_kib(path):
    path.write_bytes(drop_bytes(handle="C" * 100_000))


@pytest.mark.parametrize("make, kind", [(endless, "character device"), (fifo, "FIFO"), (over_64_kib, None)],
                         ids=["link-to-dev-zero", "fifo-without-writer", "line-of-100-kb"])
def test_a_drop_file_that_is_no_regular_file_or_too_big_counts_as_missing(door_run, world, make, kind):
    path = world.host / "INFO.1"
    path.unlink()
    make(path)
    before = os.lstat(path)
    players = world.players()
    door = door_run(world)
    assert door.wait_exit(timeout=6) == 0
    errors = door.stderr()
    assert NOT_FOUND in errors, errors
    if kind:
        assert errors == (f"oqua node 1: {NOT_FOUND} {path} is a {kind}, not a regular file. oqua --check 1"
                          f" {world.host} says more.\n"), errors
    after = os.lstat(path)
    assert (after.st_mode, after.st_size, after.st_ino) == (before.st_mode, before.st_size, before.st_ino)
    assert world.players() == players
    assert b"You take a leisurely walk" not in door.output()
    assert not list(world.module.glob("OquaPLay.*"))


LARGE = 1 << 20          # a working copy of this size means the copy reads without end
FILE_SIZE_LIMIT = 64 << 20


@pytest.mark.parametrize("make", [endless, fifo], ids=["link-to-dev-zero", "fifo-without-writer"])
def test_a_player_file_that_is_no_regular_file_ends_the_visit_with_the_error_report(door_run, world, make):
    path = world.host / "PLAYER.DAT"
    path.unlink()
    make(path)
    with started_with(file_size=FILE_SIZE_LIMIT):
        door = door_run(world)
    started = time.monotonic()

    def largest_copy():
        sizes = [(p.stat().st_size, p.name) for p in world.module.glob("OquaPLay.*") if p.exists()]
        return max(sizes, default=(0, None))

    while door.process.poll() is None and time.monotonic() - started < 6 and largest_copy()[0] < LARGE:
        time.sleep(0.01)
    size, name = largest_copy()
    assert size < LARGE, f"{name} has grown to {size} bytes\n{door.report()}"
    assert door.wait_exit(timeout=1) == 1
    errors = door.stderr()
    assert "Runtime error" in errors and str(path) in errors, errors
    assert len(world.drop_file()) == 14
    assert not list(world.module.glob("OquaPLay.*"))


# ---------------------------------------------------------------- the lock another node never lets go

HOLDER = ("import fcntl, sys, time\n"
          "lock = open(sys.argv[1], 'a')\n"
          "fcntl.flock(lock, fcntl.LOCK_EX)\n"
          "print('held', flush=True)\n"
          "time.sleep(600)\n")


@pytest.fixture
def stopped_holder():
    """hold(path): another process takes flock(LOCK_EX) on path and is stopped (SIGSTOP) while it holds it."""
    holders = []

    def hold(path):
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, str(path)], stdout=subprocess.PIPE)
        holders.append(holder)
        assert holder.stdout.readline() == b"held\n"
        holder.send_signal(signal.SIGSTOP)
        return holder

    yield hold
    for holder in holders:
        holder.kill()
        holder.wait(5)


def to_the_played_today_check(door):
    """The story and no to the post office: the visit then needs the module directory's lock."""
    follow(door, INTRO + [("Post Office first? Y/n", "n")])


def test_a_lock_held_by_a_stopped_node_is_given_up_with_the_error_report(door_run, world, stopped_holder):
    lock = world.module / "OQUA.lck"
    stopped_holder(lock)
    before = world.players()
    door = door_run(world)
    to_the_played_today_check(door)
    asked = time.monotonic()
    code = door.wait_exit(timeout=20)
    waited = time.monotonic() - asked
    assert code == 1, door.report()
    assert 9.9 <= waited <= 15, f"gave up after {waited:.1f} s"
    errors = door.stderr()
    assert "Runtime error" in errors and str(lock) in errors, errors
    assert f"oqua node 1: Another node held {lock} for 10 seconds without a sign of life: this visit ends." in errors.splitlines(), errors
    assert world.players() == before, decode_record(world.players()[0])
    assert len(world.drop_file()) == 14
    assert b"OQUA Main Menu" not in door.output()


WAITERS = 16


def waiting_board(root):
    """LORD's directory with a player for each of the waiting nodes, each with his node's drop file."""
    world = World(root)
    write_player_file(world.host, [make_record(f"Waiter {n}", number=n) for n in range(WAITERS)])
    for n in range(WAITERS):
        write_drop_file(world.host, str(n + 1), player_number=n, handle=f"Waiter {n}")
    return world


def waiting_visits(world, errors_dir):
    """Every waiter's visit: the story, no post office (the played-today check takes the module's lock),
    then Quit (the registry's line takes it again)."""
    errors_dir.mkdir()
    environment = {k: v for k, v in os.environ.items() if k not in ("OQUA_CONSOLE", "OQUA_SEED")}
    environment["OQUA_SEED"] = str(SEED)
    return [PipeVisit(world.module, str(n + 1), world.host,
                      INTRO + [("Post Office first? Y/n", "n"), (wish(f"Waiter {n}"), "Q"),
                               ("You awaken on the beach.", ""), ("Press any key", " ")],
                      environment, errors_dir / f"node{n + 1}.err") for n in range(WAITERS)]


def test_sixteen_nodes_wait_for_a_lock_holder_stopped_for_five_seconds(tmp_path, stopped_holder):
    world = waiting_board(tmp_path)
    holder = stopped_holder(world.module / "OQUA.lck")
    program("oqua")
    started = time.monotonic()
    visits = waiting_visits(world, tmp_path / "errors")
    resumed = threading.Timer(5, holder.kill)
    resumed.start()
    try:
        codes = run_pipe_visits(visits, timeout=40)
    finally:
        resumed.cancel()
    took = time.monotonic() - started
    assert codes == [0] * WAITERS, "\n".join(v.report() for v, c in zip(visits, codes) if c != 0)
    assert took >= 5, f"the visits ended after {took:.1f} s, before the holder went on"
    registry = (world.module / "OQUA.log").read_bytes()
    assert sorted(registry.split(b"\r\n")[:-1], key=int) == [str(n).encode() for n in range(WAITERS)]


def test_nodes_give_up_a_lock_holder_stopped_for_longer_than_ten_seconds_keeping_what_they_can(
        tmp_path, stopped_holder):
    world = waiting_board(tmp_path)
    lock = world.module / "OQUA.lck"
    stopped_holder(lock)   # stopped until every visit has ended
    records = world.players()
    program("oqua")
    started = time.monotonic()
    visits = waiting_visits(world, tmp_path / "errors")
    codes = run_pipe_visits(visits, timeout=40)
    took = time.monotonic() - started
    assert codes == [1] * WAITERS, "\n".join(v.report() for v, c in zip(visits, codes) if c != 1)
    assert took >= 10, f"the visits gave up after {took:.1f} s"
    given_up = f"Another node held {lock} for 10 seconds without a sign of life: this visit ends."
    for n, visit in enumerate(visits):
        errors = visit.errors_path.read_text(errors="replace")
        assert f"oqua node {n + 1}: {given_up}" in errors.splitlines(), visit.report()
        assert len(read_drop_file(world.host, str(n + 1))) == 14
    assert world.players() == records
    assert not (world.module / "OQUA.log").exists()
    assert leftovers(world.host, world.module) == []


def reading_an_endless_drop_file(world, door_run, stopped_holder):
    (world.host / "INFO.1").unlink()
    endless(world.host / "INFO.1")
    return door_run(world), "/dev/zero"


def trying_for_the_lock(world, door_run, stopped_holder):
    lock = world.module / "OQUA.lck"
    stopped_holder(lock)
    door = door_run(world)
    to_the_played_today_check(door)
    return door, str(lock)


@pytest.mark.parametrize("reach", [reading_an_endless_drop_file, trying_for_the_lock],
                         ids=["reading-an-endless-drop-file", "trying-for-the-lock"])
def test_a_sigterm_ends_a_start_up_that_waits(door_run, world, stopped_holder, reach):
    door, waited_on = reach(world, door_run, stopped_holder)
    # In the step: the file it waits on is open, or it has already said why it ends, or it has ended.
    door.wait_until(lambda: waited_on in open_paths(door.process.pid) or door.stderr() or
                    door.process.poll() is not None, what=f"the door to open {waited_on}")
    door.signal(signal.SIGTERM)
    signalled = time.monotonic()
    try:
        door.process.wait(3)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"still running 3 s after SIGTERM, holding {sorted(open_paths(door.process.pid))}\n"
                             f"{door.report()}")
    assert door.wait_exit() in (0, 1), door.report()
    print(f"ended {time.monotonic() - signalled:.2f} s after SIGTERM")


# ---------------------------------------------------------------- what killed visits leave behind

OURS_IN_MODULE = re.compile(r"(OquaPLay|Monster)\.\d+|\d+\.(new|fil|lmp|mmp)", re.IGNORECASE)
OURS_IN_HOST = re.compile(r"Oqua\d+\.(tmp|now)|OquaINFO\.\d+", re.IGNORECASE)
# Names that look like ours and are not: other modules' temporaries, a letter, the roster, the locks
# (None: what the directory holds already; the locks only have to stay).
NEVER_OURS = {"module": {"93.1": b"1\r\nBarnacle Bill\r\nkeep me\r\n", "OquaPLay.bak": b"a sysop's copy\r\n",
                         "Monster.dat": None, "OQUA.lck": b""},
              "host": {"95.tmp": b"another module's\r\n", "95.now": b"another module's\r\n",
                       "INFO.95": b"another node's\r\n", "Oqua95.bak": b"a sysop's copy\r\n", "OQUA.lck": b""}}
LOCK = "OQUA.lck"


def leftovers(host, module):
    return sorted([f"module/{name}" for name in os.listdir(module) if OURS_IN_MODULE.fullmatch(name)] +
                  [f"host/{name}" for name in os.listdir(host) if OURS_IN_HOST.fullmatch(name)])


def plant_never_ours(host, module):
    """The names that no sweep may take, with what they hold."""
    planted = {}
    for place, names in NEVER_OURS.items():
        directory = host if place == "host" else module
        for name, content in names.items():
            path = directory / name
            if content is not None:
                path.write_bytes(content)
            planted[path] = path.read_bytes()
    return planted


def changed(planted):
    return [f"{path.name}: {path.read_bytes()[:60]!r}" if path.exists() else f"{path.name}: gone"
            for path, content in planted.items()
            if not path.exists() or (path.name != LOCK and path.read_bytes() != content)]


def handle(number):
    return f"Player {number}"


def dying_letter_writer(number):
    """A dead player writes to player 0, looks into the ocean and is found on the beach."""
    return INTRO + [
        ("Post Office first? Y/n", "Y"), (wish(handle(number)), "W"), ("Press any key", " "), ("to send : ", "0\r"),
        ("Esacape=Exit/Save", f"A letter from {handle(number)}\x1b"), ("Message Sent", " "),
        (wish(handle(number)), "Q"), (wish(handle(number)), "S"), ("Ocean Menu", ""), (wish(handle(number)), "Q"),
        ("Wow you are dead!", ""), ("Press any key", " ")]


KILLS = 24
BATCH = 8
TRACED = ("openat", "unlink", "unlinkat", "rename", "renameat", "renameat2", "link", "linkat", "write", "close")


def test_the_next_visit_sweeps_what_visits_killed_at_random_left_behind(door_run, tmp_path):
    host, module = tmp_path / "lord", tmp_path / "oqua"
    world = World(tmp_path)
    final = KILLS + 2
    write_player_file(host, [make_record("Post Master", number=0)] +
                      [make_record(handle(n), number=n, dead=5, hit_points=0) for n in range(1, final)] +
                      [make_record(handle(final), number=final)])
    never_ours = plant_never_ours(host, module)
    environment = {k: v for k, v in os.environ.items() if k not in ("OQUA_CONSOLE", "OQUA_SEED")}
    environment["OQUA_SEED"] = str(SEED)
    errors = tmp_path / "errors"
    errors.mkdir()

    def visits(numbers, kill_at=None, trace=None):
        started = []
        for number in numbers:
            write_drop_file(host, str(number), player_number=number, handle=handle(number))
            prefix = traced(TRACED, kill_at(number) if kill_at else None, trace or "/dev/null")
            started.append(PipeVisit(module, str(number), host, dying_letter_writer(number), environment,
                                     errors / f"{number}.err", prefix))
        return started, run_pipe_visits(started, timeout=60)

    trace = tmp_path / "trace"
    done, codes = visits([1], trace=trace)
    assert codes == [0], done[0].report()
    counts = {name: n for name, n in count_calls(trace).items() if n}
    chance = random.Random(2024)
    schedule = {}
    for number in range(2, final):
        name = chance.choice(sorted(counts))
        schedule[number] = (name, chance.randint(1, counts[name]))
    for first in range(2, final, BATCH):
        visits(range(first, min(first + BATCH, final)), kill_at=schedule.get)
    left = leftovers(host, module)
    assert left, f"the kills {schedule} left nothing to sweep"

    world.drop(player_number=final, handle=handle(final))
    door = door_run(world, seed=SEED)
    follow(door, INTRO + [("Post Office first? Y/n", "n"), (wish(handle(final)), "")])
    at_start = [name for name in leftovers(host, module) if name != f"module/OquaPLay.{final}"]
    door.send("Q")
    follow(door, [("You awaken on the beach.", ""), ("Press any key", " ")])
    assert door.wait_exit() == 0, door.report()
    assert at_start == [], f"left by {len(schedule)} kills: {left}\nstill there at the next visit's start: {at_start}"
    assert leftovers(host, module) == []
    assert not changed(never_ours), changed(never_ours)


def test_the_next_visit_sweeps_stale_copies_but_not_those_of_running_visits(door_run, tmp_path):
    world = World(tmp_path, players=4)
    host, module = world.host, world.module
    stale = {module / name: b"stale\r\n" for name in ("OquaPLay.7", "Monster.7", "7.new", "7.fil", "7.lmp", "7.mmp")}
    stale.update({host / name: b"stale\r\n" for name in ("Oqua7.tmp", "Oqua7.now", "OquaINFO.9")})
    for path, content in stale.items():
        path.write_bytes(content)
    never_ours = plant_never_ours(host, module)
    names = {1: "Barnacle Bill", 2: "Marina", 3: "Gill Fisher"}
    for number, name in names.items():
        write_drop_file(host, str(number), player_number=number, handle=name)

    def start(number, steps):
        door = door_run(world, seed=SEED, args=[str(number), str(host)])
        follow(door, INTRO + steps)
        return door

    in_post_office = start(1, [("Post Office first? Y/n", "Y"), ("OQUA Post Office", ""), (wish(names[1]), "")])
    at_sea = start(3, [("Post Office first? Y/n", "n"), (wish(names[3]), "S"), ("Ocean Menu", ""),
                       (wish(names[3]), "")])
    held = [module / "OquaPLay.1", module / "OquaPLay.3", module / "Monster.3"]

    def gone():
        missing = [path.name for path in held if not path.exists()]
        return f"{missing} gone while their visits run; the module directory: {sorted(os.listdir(module))}"

    assert all(path.exists() for path in held), gone()

    playing = start(2, [("Post Office first? Y/n", "n"), (wish(names[2]), "")])
    swept_at_start = sorted(path.name for path in stale if not path.exists())
    playing.send("Q")
    follow(playing, [("You awaken on the beach.", ""), ("Press any key", " ")])
    assert playing.wait_exit() == 0, playing.report()
    assert swept_at_start == sorted(path.name for path in stale), f"swept at the start: {swept_at_start}"
    assert all(path.exists() for path in held), gone()

    in_post_office.send("L")
    follow(in_post_office, [("3 Merman  Gill Fisher", "")])
    listed = in_post_office.text()
    assert all(f"{n} Merman  {name}" in listed for n, name in enumerate(["Coral Blue", *names.values()])), listed
    follow(in_post_office, [("Press any key", " "), (wish(names[1]), "Q"), (wish(names[1]), "Q"),
                            ("You awaken on the beach.", ""), ("Press any key", " ")])
    assert in_post_office.wait_exit() == 0, in_post_office.report()
    at_sea.send("Q")
    follow(at_sea, [(wish(names[3]), "Q"), ("You awaken on the beach.", ""), ("Press any key", " ")])
    assert at_sea.wait_exit() == 0, at_sea.report()
    assert leftovers(host, module) == []
    assert not changed(never_ours), changed(never_ours)


def door_of(tracer, program_path):
    """The pid of the program that strace started, once it runs it: strace's first child can be one of its own
    short-lived probes of the kernel, so the child is known by the program it runs."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            children = open(f"/proc/{tracer.pid}/task/{tracer.pid}/children").read().split()
        except OSError:
            children = []
        for child in children:
            try:
                argv0 = open(f"/proc/{child}/cmdline", "rb").read().split(b"\0")[0]
            except OSError:
                continue
            if argv0 == os.fsencode(program_path):
                return int(child)
        time.sleep(0.01)
    raise AssertionError("strace started no program")


def test_a_leftover_name_taken_anew_while_the_sweep_looks_at_it_keeps_its_new_file(tmp_path):
    world = World(tmp_path)
    stale = world.module / "OquaPLay.7"
    stale.write_bytes(b"stale\r\n")
    # The sweep pauses before it locks the stale file it has opened; meanwhile a new visit's copy, locked,
    # takes the name.
    command = traced(["flock"]) + ["-P", str(stale), "-e", "inject=flock:delay_enter=2000000",
                                   str(world.module / "oqua"), "1", str(world.host)]
    program("oqua")
    tracer = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              cwd=str(world.module))
    try:
        door = door_of(tracer, world.module / "oqua")
        deadline = time.monotonic() + 10
        while str(stale) not in open_paths(door) and time.monotonic() < deadline:
            time.sleep(0.01)
        assert str(stale) in open_paths(door), "the sweep never opened the stale file"
        fresh = world.module / "fresh copy"
        fresh.write_bytes(b"a running visit's copy\r\n")
        holder = os.open(fresh, os.O_RDONLY)
        fcntl.flock(holder, fcntl.LOCK_EX)
        os.rename(fresh, stale)
        _, errors = tracer.communicate(timeout=20)   # the caller hangs up: the visit ends
    finally:
        tracer.kill()
        tracer.wait()
    assert tracer.returncode == 0, errors
    assert stale.exists(), f"the new file under the name was swept: {sorted(os.listdir(world.module))}"
    assert stale.read_bytes() == b"a running visit's copy\r\n"
    os.close(holder)


def test_a_new_file_that_cannot_be_locked_ends_the_visit_instead_of_standing_unlocked(tmp_path):
    world = World(tmp_path)
    command = traced(["flock"]) + ["-e", "inject=flock:error=ENOLCK", str(world.module / "oqua"), "1",
                                   str(world.host)]
    program("oqua")
    done = subprocess.run(command, input=b"", stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          cwd=str(world.module), timeout=20)
    errors = done.stderr.decode()
    claim = world.host / "Oqua0.in"   # the visit's first new file: its claim on the player, before any copy
    assert f"oqua node 1: Runtime error 37 (No locks available) create {claim}\n" in errors, errors
    assert not claim.exists()
    assert not (world.module / "OquaPLay.0").exists()


# ---------------------------------------------------------------- errors that keep their cause

# (what ends the visit, what fails, the exit code, the drop file's line in the log)
UNWRITTEN_DROP_FILES = {
    "the-time-limit": (dict(minutes=-1), ["-P", "{host}/OquaINFO.1", "-e", "inject=rename:error=EACCES"], 0,
                       "{host}/INFO.1 could not be written back: Permission denied (error 13)."),
    "a-run-time-error": ({}, ["-e", "inject=flock:error=ENOLCK"], 1,
                         "{host}/INFO.1 could not be written back: No locks available (error 37)."),
}


@pytest.mark.parametrize("case", UNWRITTEN_DROP_FILES)
def test_a_drop_file_that_cannot_be_written_back_is_logged_so_and_keeps_the_ends_exit_code(tmp_path, case):
    drop_values, faults, code, line = UNWRITTEN_DROP_FILES[case]
    world = World(tmp_path, **drop_values)
    host = str(world.host)
    command = traced(["rename", "flock"]) + [part.format(host=host) for part in faults]
    program("oqua")
    done = subprocess.run(command + [str(world.module / "oqua"), "1", host], input=b"",
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=str(world.module), timeout=20)
    errors = done.stderr.decode()
    assert done.returncode == code, errors
    assert f"oqua node 1: {line.format(host=host)}\n" in errors, errors
    assert NOT_FOUND not in errors, errors


def test_a_copy_cut_short_by_the_file_size_limit_reports_file_too_large_and_is_not_tried_again(door_run, world,
                                                                                                 tmp_path):
    with open(world.host / "PLAYER.DAT", "ab") as players:
        players.write(b"\0" * (256 << 10))
    trace = tmp_path / "trace"
    prefix = traced(["openat"], output=trace) + ["-P", str(world.host / "PLAYER.DAT")]
    with started_with(file_size=64 << 10):
        door = door_run(world, prefix=prefix)
        assert door.wait_exit(timeout=10) == 1, door.report()
    copy = world.module / "OquaPLay.0"
    assert f"oqua node 1: Runtime error 27 (File too large) copy {copy}\n" in door.stderr(), door.report()
    assert not copy.exists()
    reads = [line for line in trace.read_text().splitlines() if "O_RDONLY" in line]
    # The record's load reads the player file once and the working copy once more: one try, no second (the
    # record's saves open it for writing).
    assert len(reads) == 2, "\n".join(reads)


# ---------------------------------------------------------------- file systems without links

# What the file system refuses: links (FAT, exFAT, CIFS without its Unix extensions, some FUSE file systems),
# and also a rename's flags.
WITHOUT_LINKS = {
    "links-refused": ["-e", "inject=link,linkat:error=EPERM"],
    "links-and-rename-flags-refused": ["-e", "inject=link,linkat:error=EPERM", "-e", "inject=renameat2:error=EINVAL"],
}


@pytest.mark.parametrize("case", WITHOUT_LINKS)
def test_a_letter_is_posted_where_links_are_refused_and_never_replaces_one(door_run, world, case):
    earlier = b"0\r\nCoral Blue\r\nAn earlier letter\r\n"
    (world.module / "1.1").write_bytes(earlier)
    prefix = traced(["link", "linkat", "renameat2"]) + WITHOUT_LINKS[case]
    door = door_run(world, seed=SEED, prefix=prefix)
    text = "Posted without a link"
    follow(door, INTRO + [
        ("Post Office first? Y/n", "Y"), (wish("Coral Blue"), "W"), ("Press any key", " "),
        ("of person to whom you wish to send : ", "1\r"), ("Esacape=Exit/Save", text + "\x1b"),
        ("Message Sent", ""), ("Press any key", " "), (wish("Coral Blue"), "Q"), (wish("Coral Blue"), "Q"),
        ("You awaken on the beach.", ""), ("Press any key", " ")])
    assert door.wait_exit() == 0, door.report()
    assert (world.module / "1.1").read_bytes() == earlier
    assert (world.module / "1.2").read_bytes() == f"0\r\nCoral Blue\r\n{text}\r\n".encode()
    assert not (world.module / "0.new").exists()
    assert "Runtime error" not in door.stderr(), door.report()
