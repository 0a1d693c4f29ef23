"""The programs in directories that others can write to.

Every file that oqua and oquasetup create for themselves is made
anew, never through a link that someone planted under its name, in the
name's own case or another; a shared file that is rebuilt and renamed over
its old self replaces a link standing there and leaves what it pointed at
alone. Files created take mode 0660 less the umask; a file that replaces
another keeps that file's permission bits and group.

The whole life of a module runs here: the sysop installs it and says
LORD 3.5; a dead player writes a letter, looks into the ocean and is found on
the beach (news, registry, date file); the letter's reader rents a shell;
the sysop uninstalls it again."""

import datetime
import os
import shutil
import stat
import subprocess
import tempfile
import threading
from pathlib import Path

import pytest

from conftest import (World, decode_record, follow, install_for_lord35, make_module_dir, program, read_drop_file, started_with,
                      write_drop_file)

MODULE_LIST = b"`!L`2ord's Inn\r\nINN.EXE * \r\n"
INTRO = [("Press any key", " ")] * 3
SEED = 5            # no shark, bag or Great Dolphin in the main menu's first passes of these visits
DEAD = dict(dead=5, hit_points=0)
RENTER_GOLD = 5000  # a shell costs 1000 pearls at level 1
NEWS_ENTRY = ["`0" + "-=" * 37 + "-`2", "`3Coral Blue `2was found `3Dead `2on the beach apparently napping!",
              "`0" + " " * 32 + "-=-=-`2"]

# Player 0 dies writing to player 1 on node 1; player 1 rents a shell on node 2; player 2 only quits, on node 1.
PLAYERS = {0: ("1", "Coral", "Blue"), 1: ("2", "Barnacle", "Bill"), 2: ("1", "Marina", "Sea")}


def handle(number):
    _, first, last = PLAYERS[number]
    return f"{first} {last}"


def wish(number):
    return f"State your wish {handle(number)} : "


def write_drop(world, number):
    """The drop file of the player's node, as the host writes it when he enters the module."""
    node, first, last = PLAYERS[number]
    write_drop_file(world.host, node, player_number=number, handle=handle(number), first_name=first, last_name=last)


def dying_visit():
    """Post office first, a letter to player 1, into the ocean and out again dead: the beach finds him."""
    return INTRO + [
        ("Post Office first? Y/n", "Y"), (wish(0), "W"), ("Press any key", " "), ("to send : ", "1\r"),
        ("Esacape=Exit/Save", "Meet me at the reef\x1b"), ("Message Sent", " "), (wish(0), "Q"),
        (wish(0), "S"), ("Ocean Menu", ""), (wish(0), "Q"), ("Wow you are dead!", ""), ("Press any key", " ")]


def renting_visit():
    """The letter read at the post office, then a shell at the Dolphin's Rest, which ends the visit."""
    return INTRO + [
        ("Post Office first? Y/n", "Y"), (wish(1), "R"), ("A Message from Coral Blue", ""), ("Press any key", " "),
        ("Answer Y/n", "n"), ("No mail Found!", " "), (wish(1), "Q"), (wish(1), "G"), ("Dolphin's Rest Menu", ""),
        (wish(1), "G"), ("So you want one? Y/n", "Y"), ("You find a nice shell to sleep in!", ""),
        ("Press any key", " ")]


def quitting_visit():
    return INTRO + [("Post Office first? Y/n", "n"), (wish(2), "Q"), ("You awaken on the beach.", ""),
                    ("Press any key", " ")]


def make_world(world):
    """Player 0 dead, player 1 with the pearls for a shell, and the drop files of nodes 1 and 2."""
    world.set_player(0, **DEAD)
    world.set_player(1, gold=RENTER_GOLD)
    write_drop(world, 0)
    write_drop(world, 1)
    return world


def visit(door_run, world, number, script, prefix=()):
    """One whole visit of a player on his node; it must end normally."""
    write_drop(world, number)
    door = door_run(world, seed=SEED, args=[PLAYERS[number][0], str(world.host)], prefix=prefix)
    follow(door, script)
    assert door.wait_exit() == 0, door.report()
    return door


def install_with_lord35(tool_run, world, prefix=()):
    """The sysop configures, installs, and answers Y to the LORD 3.5 question."""
    setup = tool_run("oquasetup", world.module, prefix)
    install_for_lord35(setup, world.host, world.module)
    return setup


def uninstall(tool_run, world, prefix=()):
    setup = tool_run("oquasetup", world.module, prefix)
    setup.send("u")
    setup.wait_for("Oquarine has been UnInstalled\r\nPress a key\r\n")
    setup.send(" q")
    assert setup.wait_exit() == 0, setup.report()
    return setup


def date_text(day):
    return f"{day.year}{day.month}{day.day}"


def entry(directory, name):
    """The directory's entry for name, found ignoring case as the programs find it; None when there is none."""
    matches = [e for e in os.listdir(directory) if e.lower() == name.lower()]
    assert len(matches) <= 1, matches
    return directory / matches[0] if matches else None


def text_lines(path):
    data = path.read_bytes()
    assert data.endswith(b"\r\n"), data
    return data.decode("cp437").split("\r\n")[:-1]


# ---------------------------------------------------------------- links planted under the programs' names

def created_names():
    """(directory, name) of every file the programs make for themselves, for the players and nodes here;
    and the host's "<n>.tmp" and "<n>.now", which belong to another module and must not be written either."""
    names = []
    for number in (0, 1):
        names += [("module", f"OquaPLay.{number}"), ("module", f"Monster.{number}"), ("module", f"{number}.new"),
                  ("module", f"{number}.fil"), ("module", f"{number}.lmp"), ("module", f"{number}.mmp"),
                  ("host", f"Out.{number}"), ("host", f"Oqua{number}.tmp"), ("host", f"Oqua{number}.now"),
                  ("host", f"{number}.tmp"), ("host", f"{number}.now")]
    names += [("host", "OquaINFO.1"), ("host", "OquaINFO.2"), ("module", "OQUA.lck"), ("host", "OQUA.lck"),
              ("module", "LORD35.YES"), ("module", "OQUA.cfg"), ("host", "OQUA.cfg"), ("host", "Oqua.tmp"),
              ("host", "OQUA.tmp")]
    return names


def shared_files(today):
    """(directory, name, content) of the shared files that are read and renamed over."""
    return [("host", "LogNow.txt", b"`2Yesterday's news\r\n`2and more of it\r\n"),
            ("module", "OQUA.log", b"7\r\n"),
            ("module", "OQUADate.fil", today.encode() + b"\r\n"),
            ("host", "3rdparty.dat", MODULE_LIST)]


def exact(name):
    return name


def other_case(name):
    return name.swapcase()


YESTERDAY = "yesterday"
TODAY = "today"
# (case of the planted names, links that point nowhere, the date in the date file's target)
VARIANTS = {
    "links-in-the-exact-case": (exact, False, TODAY),
    "links-in-another-case": (other_case, False, YESTERDAY),
    "dangling-links-in-the-exact-case": (exact, True, None),
    "dangling-links-in-another-case": (other_case, True, None),
}


class Planted:
    """Links under the programs' names in both directories, each to a file of its own outside both."""

    def __init__(self, world, root, case, dangling, day):
        self.world = world
        self.elsewhere = root / "elsewhere"
        self.elsewhere.mkdir()
        self.victims = {}      # path pointed at: its bytes
        self.nowhere = []      # paths pointed at that must not come to exist
        seen = set()
        for place, name in created_names():
            planted = case(name)
            if (place, planted.lower()) in seen:   # Oqua.tmp and OQUA.tmp are one name in another case
                continue
            seen.add((place, planted.lower()))
            self.plant(place, planted, None if dangling else f"victim of {place}/{name}\r\n".encode())
        today = date_text(datetime.date.today() - datetime.timedelta(days=day == YESTERDAY))
        for place, name, content in shared_files(today):
            if name == "3rdparty.dat" and dangling:
                (world.host / name).write_bytes(MODULE_LIST)
            else:
                self.plant(place, case(name), None if dangling else content)

    def directory(self, place):
        return self.world.host if place == "host" else self.world.module

    def plant(self, place, name, content):
        target = self.elsewhere / f"{place}-{name}"
        if content is None:
            self.nowhere.append(target)
        else:
            target.write_bytes(content)
            self.victims[target] = content
        (self.directory(place) / name).symlink_to(target)

    def problems(self):
        changed = [f"{path.name} now holds {path.read_bytes()[:80]!r}" if path.exists() else f"{path.name} is gone"
                   for path, content in self.victims.items() if not path.exists() or path.read_bytes() != content]
        made = [f"{path.name} was made, holding {path.read_bytes()[:80]!r}" for path in self.nowhere
                if os.path.lexists(path)]
        return changed + made


def regular(directory, name):
    """The entry for name, asserted to be a regular file and not a link."""
    path = entry(directory, name)
    assert path is not None, f"no {name} in {sorted(os.listdir(directory))}"
    assert stat.S_ISREG(os.lstat(path).st_mode), f"{path} is {'a link' if path.is_symlink() else 'no regular file'}"
    return path


@pytest.mark.parametrize("variant", VARIANTS)
def test_no_planted_link_redirects_a_write(door_run, tool_run, world, tmp_path, variant):
    case, dangling, day = VARIANTS[variant]
    make_world(world)
    planted = Planted(world, tmp_path, case, dangling, day)

    install_with_lord35(tool_run, world)
    visit(door_run, world, 0, dying_visit())
    visit(door_run, world, 1, renting_visit())
    uninstall(tool_run, world)

    problems = planted.problems()
    assert not problems, "\n".join(problems)
    assert text_lines(regular(world.host, "LogNow.txt"))[-3:] == NEWS_ENTRY
    assert "0" in text_lines(regular(world.module, "OQUA.log"))
    if dangling or day == YESTERDAY:
        assert text_lines(regular(world.module, "OQUADate.fil")) == [date_text(datetime.date.today())]
    assert text_lines(regular(world.host, "Out.1")) == [
        "is staying at the Dolphin's Rest.", f"{world.module}/oqua * {world.host}/"]
    assert regular(world.host, "3rdparty.dat").read_bytes() == MODULE_LIST
    assert decode_record(world.players()[1])["gold"] == RENTER_GOLD - 1000
    for node in ("1", "2"):
        assert len(read_drop_file(world.host, node)) == 14


# ---------------------------------------------------------------- modes and groups

def other_group():
    """A group other than the one new files get: any for root, else one the user belongs to (his own if none)."""
    if os.geteuid() == 0:
        return 100
    return next((group for group in os.getgroups() if group != os.getegid()), os.getegid())


GROUP = other_group()
# Shared files that are replaced, each with permission bits of its own.
KEPT_MODES = {("host", "LogNow.txt"): 0o604, ("host", "INFO.1"): 0o620, ("host", "INFO.2"): 0o622,
              ("module", "OQUA.log"): 0o606, ("module", "OQUADate.fil"): 0o602, ("host", "3rdparty.dat"): 0o646}


def set_mode(world, place, name):
    path = (world.host if place == "host" else world.module) / name
    os.chown(path, -1, GROUP)
    os.chmod(path, KEPT_MODES[place, name])


@pytest.mark.parametrize("umask, created", [(0o022, 0o640), (0o002, 0o660)], ids=["umask-022", "umask-002"])
def test_created_files_take_0660_less_the_umask_and_replacing_files_keep_mode_and_group(
        door_run, tool_run, world, umask, created):
    make_world(world)
    (world.host / "3rdparty.dat").write_bytes(MODULE_LIST)
    (world.host / "LogNow.txt").write_bytes(b"`2Earlier news\r\n")
    for place, name in [("host", "3rdparty.dat"), ("host", "LogNow.txt"), ("host", "INFO.1"), ("host", "INFO.2")]:
        set_mode(world, place, name)
    host, module = world.host, world.module
    seen, expected = {}, {}

    def look(label, path, mode, group=None):
        """What path's mode (and group, when one is expected) is now, beside what it should be."""
        if not os.path.lexists(path):
            seen[label] = "missing"
        else:
            info = os.lstat(path)
            kind = "" if stat.S_ISREG(info.st_mode) else " (no regular file)"
            seen[label] = f"{stat.S_IMODE(info.st_mode):04o}" + ("" if group is None else f" group {info.st_gid}") + kind
        expected[label] = f"{mode:04o}" + ("" if group is None else f" group {group}")

    with started_with(umask=umask):
        install_with_lord35(tool_run, world)
        look("OQUA.cfg in LORD's directory", host / "OQUA.cfg", created)
        look("OQUA.cfg in the current directory", module / "OQUA.cfg", created)
        look("LORD35.YES", module / "LORD35.YES", created)
        look("3rdparty.dat", host / "3rdparty.dat", KEPT_MODES["host", "3rdparty.dat"], GROUP)

        visit(door_run, world, 0, dying_visit())
        look("OQUADate.fil made", module / "OQUADate.fil", created)
        look("OQUA.log made", module / "OQUA.log", created)
        look("the letter", module / "1.1", created)
        look("LogNow.txt", host / "LogNow.txt", KEPT_MODES["host", "LogNow.txt"], GROUP)
        look("INFO.1", host / "INFO.1", KEPT_MODES["host", "INFO.1"], GROUP)

        set_mode(world, "module", "OQUA.log")
        visit(door_run, world, 1, renting_visit())
        look("OQUA.log rebuilt", module / "OQUA.log", KEPT_MODES["module", "OQUA.log"], GROUP)
        look("Out.1", host / "Out.1", created)
        look("INFO.2", host / "INFO.2", KEPT_MODES["host", "INFO.2"], GROUP)

        yesterday = datetime.date.today() - datetime.timedelta(days=1)
        (module / "OQUADate.fil").write_bytes(date_text(yesterday).encode() + b"\r\n")
        set_mode(world, "module", "OQUADate.fil")
        visit(door_run, world, 2, quitting_visit())
        look("OQUADate.fil replaced", module / "OQUADate.fil", KEPT_MODES["module", "OQUADate.fil"], GROUP)
        look("OQUA.log made on a new day", module / "OQUA.log", created)

    wrong = {label: (seen[label], expected[label]) for label in seen if seen[label] != expected[label]}
    assert not wrong, "\n".join(f"{label}: {got}, expected {want}" for label, (got, want) in wrong.items())


# ---------------------------------------------------------------- directories that cannot be flushed

def failing_directory_flushes(world):
    """strace in front of a program, every fsync of the two directories failing with EIO (as a disk that fails
    the flush of a directory's entries does) and nothing else touched. LeakSanitizer cannot run under ptrace."""
    asan_options = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    return ["strace", "-f", "-qq", "-o", "/dev/null", "-E", f"ASAN_OPTIONS={asan_options}", "-P", str(world.host),
            "-P", str(world.module), "-e", "trace=fsync", "-e", "inject=fsync:error=EIO"]


def unflushed(path, done="replaced"):
    return f"{path} was {done}, but its directory could not be flushed: Input/output error (error 5)"


def test_a_directory_that_cannot_be_flushed_after_a_rename_is_a_note_and_the_whole_life_goes_on(
        door_run, tool_run, world):
    make_world(world)
    prefix = failing_directory_flushes(world)
    host, module = world.host, world.module
    (host / "3rdparty.dat").write_bytes(MODULE_LIST)
    setup = install_with_lord35(tool_run, world, prefix)
    dying = visit(door_run, world, 0, dying_visit(), prefix)
    renting = visit(door_run, world, 1, renting_visit(), prefix)
    removal = uninstall(tool_run, world, prefix)

    for tool in (setup, removal):
        assert unflushed(f"{host}/3rdparty.dat").encode() in tool.output(), tool.report()
    for door, node, notes in [
            (dying, "1", [unflushed(f"{host}/LogNow.txt"), unflushed(f"{module}/OQUA.log"),
                          unflushed(f"{module}/1.1", "posted"), unflushed(f"{host}/INFO.1")]),
            (renting, "2", [unflushed(f"{host}/Out.1", "written"), unflushed(f"{host}/INFO.2")])]:
        errors = door.stderr()
        missing = [note for note in notes if f"oqua node {node}: {note}\n" not in errors]
        assert not missing, f"not in the log: {missing}\n{door.report()}"
        assert "Runtime error" not in errors and "NOT ** found" not in errors, door.report()
    assert text_lines(regular(host, "LogNow.txt"))[-3:] == NEWS_ENTRY
    assert "0" in text_lines(regular(module, "OQUA.log"))
    assert text_lines(regular(host, "Out.1")) == ["is staying at the Dolphin's Rest.", f"{module}/oqua * {host}/"]
    assert regular(host, "3rdparty.dat").read_bytes() == MODULE_LIST
    assert decode_record(world.players()[1])["gold"] == RENTER_GOLD - 1000
    for node in ("1", "2"):
        assert len(read_drop_file(host, node)) == 14


def test_an_import_whose_directory_cannot_be_flushed_after_the_rename_says_so_and_succeeds(world):
    roster = world.module / "roster.txt"
    roster.write_bytes(b"Sea Louse\titchy bite\t2\t40\t4\t1\tIt lets go.\r\n")
    before = (world.module / "Monster.dat").read_bytes()
    done = subprocess.run([*failing_directory_flushes(world), str(program("oquaedit")), "--import", "roster.txt"],
                          cwd=world.module, stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
    assert done.returncode == 0, done.stderr
    assert done.stderr.decode() == f"oquaedit: {unflushed('Monster.dat')}\n"
    after = (world.module / "Monster.dat").read_bytes()
    assert after.startswith(before) and len(after) == len(before) * 3 // 2


# ---------------------------------------------------------------- two accounts of one group

GROUP_ID, SYSOP_ID, BBS_ID = 46100, 46101, 46102   # numbers no account of this machine has


@pytest.fixture
def open_root():
    """A directory that every account can reach (pytest's own are its user's alone), removed after the test."""
    root = Path(tempfile.mkdtemp(prefix="oqua-accounts-"))
    os.chmod(root, 0o755)
    yield root
    shutil.rmtree(root)


def as_account(uid):
    """A program run under another account of the board's group, as setpriv starts it."""
    return ["setpriv", f"--reuid={uid}", f"--regid={GROUP_ID}", "--clear-groups"]


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to run programs as two accounts")
@pytest.mark.parametrize("umask, unwritable", [(0o022, False), (0o027, False), (0o022, True)],
                         ids=["umask-022", "umask-027", "module-directory-not-the-groups"])
def test_two_accounts_of_one_group_play_on_one_board(door_run, open_root, umask, unwritable):
    board = open_root / "board"
    board.mkdir()
    world = World(board, players=2)
    write_drop_file(world.host, "2", player_number=1, handle="Barnacle Bill")
    # A board set up for several accounts: the directories the group's and setgid, the host's files
    # the group's to read and write.
    for directory in (board, world.host, world.module):
        os.chown(directory, SYSOP_ID, GROUP_ID)
        os.chmod(directory, 0o2770)
    for path in [*world.host.iterdir(), *world.module.iterdir()]:
        os.chown(path, SYSOP_ID, GROUP_ID, follow_symlinks=False)
        if not path.is_symlink():
            os.chmod(path, 0o660)
    if unwritable:
        os.chmod(world.module, 0o2750)
    quits = [INTRO + [("Post Office first? Y/n", "n"), (f"State your wish {name} : ", "Q"),
                      ("You awaken on the beach.", ""), ("Press any key", " ")]
             for name in ("Coral Blue", "Barnacle Bill")]
    with started_with(umask=umask):
        if unwritable:
            door = door_run(world, seed=SEED, args=["2", str(world.host)], prefix=as_account(BBS_ID))
            warning = (f"oqua node 2: {world.module}/ belongs to another account and lacks the group's write right"
                       " that a board shared between accounts needs (chmod g+w).")
            door.wait_until(lambda: warning in door.stderr().splitlines(), what="the warning in the log")
            door.end()   # before open_root's teardown removes the board it still writes in
            return
        for node, account, script in [("1", SYSOP_ID, quits[0]), ("2", BBS_ID, quits[1])]:
            door = door_run(world, seed=SEED, args=[node, str(world.host)], prefix=as_account(account))
            follow(door, script)
            assert door.wait_exit() == 0, door.report()
            assert "write right" not in door.stderr(), door.report()
    assert sorted(text_lines(world.module / "OQUA.log")) == ["0", "1"]
    for node in ("1", "2"):
        assert len(read_drop_file(world.host, node)) == 14


# ---------------------------------------------------------------- two sysop tools at once

def watched_while(path, action):
    """What a reader (the host game, a door) finds under path again and again while action runs: the set of
    sizes it saw."""
    seen, done = set(), threading.Event()

    def read():
        while not done.is_set():
            try:
                seen.add(len(path.read_bytes()))
            except FileNotFoundError:
                seen.add(None)

    reader = threading.Thread(target=read)
    reader.start()
    try:
        action()
    finally:
        done.set()
        reader.join()
    return seen


def at_once(*commands, cwd):
    """The commands started together; their exit codes and standard error."""
    runs = [subprocess.Popen(command, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE) for command in commands]
    return [(run.wait(30), run.stderr.read().decode()) for run in runs]


def test_two_imports_and_two_installs_at_once_lose_nothing_and_a_reader_sees_only_whole_files(world):
    rounds = 10
    roster = world.module / "Monster.dat"
    (world.module / "one.txt").write_bytes(b"Sea Louse\titchy bite\t2\t40\t4\t1\tIt lets go.\r\n")
    before = len(roster.read_bytes())
    importing = [str(program("oquaedit")), "--import", "one.txt"]
    results = []
    sizes = watched_while(roster, lambda: results.extend(
        result for _ in range(rounds) for result in at_once(importing, importing, cwd=world.module)))
    assert all(code == 0 for code, _ in results), results
    record = before // 2
    assert len(roster.read_bytes()) == before + 2 * rounds * record
    assert all(size is not None and size % record == 0 for size in sizes), sorted(sizes, key=str)

    # Two modules installed at once, then uninstalled at once: each finds its entry added and taken out.
    (world.host / "3rdparty.dat").write_bytes(MODULE_LIST)
    modules = [world.module, make_module_dir(world.module.parent / "oqua2")]
    setup = [str(program("oquasetup")), "--lord", f"{world.host}/"]
    entries = [f"{module}/oqua * {world.host}/\r\n`!O`3quarine\r\n".encode() for module in modules]
    listing = world.host / "3rdparty.dat"
    results, after_install = [], []

    def both(action):
        results.extend(at_once(*[[*setup, "--module", f"{module}/", action] for module in modules], cwd=world.module))

    def rounds_of_install_and_uninstall():
        for _ in range(rounds // 2):
            both("install")
            after_install.append(listing.read_bytes())
            both("uninstall")

    sizes = watched_while(listing, rounds_of_install_and_uninstall)
    assert all(code == 0 for code, _ in results), [result for result in results if result[0] != 0]
    assert all(text.count(entry) == 1 for text in after_install for entry in entries), after_install
    assert listing.read_bytes() == MODULE_LIST
    whole = {len(MODULE_LIST) + len(e) for e in [b"", *entries, b"".join(entries)]}
    assert sizes <= whole, sorted(sizes, key=str)
