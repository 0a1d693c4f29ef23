"""oqua --check NODE LORD_DIR, run by the sysop from a shell: one line a check in a fixed order, each "ok" or
what is wrong and how to mend it, exit code 0, 1 or 2; nothing created, locked or written, no serial device
opened. One world per case, each broken in one way."""

import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from conftest import World, drop_lines, oqua_as_nobody, write_drop_file
from test_sysop_log_messages import visit_finding_no_roster

CHECKS = ["program directory", "drop file", "caller's line", "PLAYER.DAT", "monster roster", "LORD directory",
          "module directory", "accounts of the board's group", "3rdparty.dat", "LORD35.YES"]


def list_module(world, extra=""):
    """3rdparty.dat with another module's entry and this one's, as oquasetup writes it."""
    (world.host / "3rdparty.dat").write_bytes(
        b"/home/bbs/lord/other/door * /home/bbs/lord/\r\n`!Other\r\n" +
        f"{world.module}/oqua * {world.host}/{extra}\r\n`!O`3quarine\r\n".encode())


def tree(*dirs):
    """Every entry of the directories with its size and times: what a check must leave as it was."""
    return {(str(p), p.lstat().st_size, p.lstat().st_mtime_ns, p.lstat().st_ctime_ns)
            for d in dirs for p in [d, *d.iterdir()]}


def run_check(world, args=None, env=None, bare=False, cwd=None):
    """oqua --check 1 LORD_DIR, by its path in the module directory or by its bare name on PATH."""
    environment = {k: v for k, v in os.environ.items() if not k.startswith("OQUA_")}
    environment["PATH"] = f"{world.module}:{environment.get('PATH', '')}"
    environment.update(env or {})
    command = ["oqua" if bare else str(world.module / "oqua"), *(args or ["--check", "1", str(world.host)])]
    return subprocess.run(command, capture_output=True, text=True, env=environment, cwd=cwd or "/",
                          stdin=subprocess.DEVNULL, timeout=15)


def unlink(name):
    return lambda world: (world.host / name if (world.host / name).exists() else world.module / name).unlink()


def drop(**values):
    return lambda world: world.drop(**values)


def write(where, name, data):
    return lambda world: (getattr(world, where) / name).write_bytes(data)


def cut_drop_file(world):
    (world.host / "INFO.1").write_bytes(b"0\r\n3\r\nRIP NO\r\nFAIRY N")


def thirteen_lines(world):
    write_drop_file(world.host, "1", lines=drop_lines()[:13])


def trailing_bytes(world):
    with open(world.host / "PLAYER.DAT", "ab") as f:
        f.write(b"x" * 100)


def not_listed(world):
    (world.host / "3rdparty.dat").write_bytes(b"/home/bbs/lord/other/door * /home/bbs/lord/\r\n`!Other\r\n")


def listed_in_other_case(world):
    list_module(world)
    (world.host / "3rdparty.dat").write_bytes((world.host / "3rdparty.dat").read_bytes().replace(b"oqua *", b"OQUA *"))


def nothing(world):
    pass


# (case, what to break, the environment, started by a bare name, exit code, the lines that are not ok)
CASES = [
    ("a good world", nothing, {}, False, 0, {}),
    ("a missing drop file", unlink("INFO.1"), {}, False, 1, {
        "drop file": "{host}/INFO.1 cannot be read: No such file or directory (error 2); LORD writes it for each"
                     " visit: are NODE and LORD_DIR the ones LORD passes?",
        "caller's line": "not known without the drop file; mend the drop file first."}),
    ("a cut-off drop file", cut_drop_file, {}, False, 1, {
        "drop file": "{host}/INFO.1 is incomplete: 4 of its 14 lines; LORD writes it whole for each visit: is"
                     " another program writing it?",
        "caller's line": "not known without the drop file; mend the drop file first."}),
    ("a drop file of 13 lines", thirteen_lines, {}, False, 0, {
        "drop file": "ok; {host}/INFO.1 names player 0 (Coral Blue); it has 13 of its 14 lines, the missing ones"
                     " read as empty"}),
    ("a COM port beyond 8", drop(com_port=9), {}, False, 1, {
        "caller's line": "{host}/INFO.1 names COM9 in line 9: the door knows 0 (local) and COM1 to COM8; set"
                         " LORD's node to one of them."}),
    ("a serial device that is not there", drop(fossil=False), {"OQUA_COM1": "/dev/nonexistent"}, False, 1, {
        "caller's line": "COM1's serial device /dev/nonexistent (OQUA_COM1) cannot be used: No such file or"
                         " directory (error 2); set OQUA_COM1 to the caller's serial device."}),
    ("a serial device that is a file", drop(fossil=False), {"OQUA_COM1": "{host}/INFO.1"}, False, 1, {
        "caller's line": "COM1's serial device {host}/INFO.1 (OQUA_COM1) is no serial device; set OQUA_COM1 to the"
                         " caller's serial device."}),
    ("a serial device, looked at only", drop(fossil=False), {"OQUA_COM1": "/dev/null"}, False, 0, {
        "caller's line": "ok; COM1's serial device /dev/null (OQUA_COM1), INTERNAL"}),
    ("a local visit", drop(com_port=0), {}, False, 0, {
        "caller's line": "ok; a local visit, played at the sysop's console (OQUA_CONSOLE or the terminal oqua"
                         " runs on)"}),
    ("a player beyond PLAYER.DAT", drop(player_number=7), {}, False, 1, {
        "drop file": "ok; {host}/INFO.1 names player 7 (Coral Blue)",
        "PLAYER.DAT": "record 7 is beyond the 3 records of {host}/PLAYER.DAT; the drop file names a player LORD does"
                      " not have."}),
    ("bytes past PLAYER.DAT's last record", trailing_bytes, {}, False, 0, {
        "PLAYER.DAT": "ok; {host}/PLAYER.DAT holds 3 records and 100 bytes past the last whole one, which no visit"
                      " reads"}),
    ("no PLAYER.DAT", unlink("PLAYER.DAT"), {}, False, 1, {
        "PLAYER.DAT": "{host}/PLAYER.DAT: No such file or directory (error 2); is LORD_DIR the directory LORD runs"
                      " in?"}),
    ("no roster", unlink("Monster.dat"), {}, False, 1, {
        "monster roster": "{module}/Monster.dat: No such file or directory (error 2); run oquaedit in {module}/ to"
                          " add a monster."}),
    ("an empty roster", write("module", "Monster.dat", b"\x05Crab" * 40), {}, False, 1, {
        "monster roster": "{module}/Monster.dat holds no monster; run oquaedit in {module}/ to add one."}),
    ("a module not listed", not_listed, {}, False, 1, {
        "3rdparty.dat": "{host}/3rdparty.dat lists no entry {module}/oqua * {host}/; run oquasetup --lord {host}/"
                        " --module {module}/ install."}),
    ("an entry in other case", listed_in_other_case, {}, False, 1, {
        "3rdparty.dat": "{host}/3rdparty.dat lists no entry {module}/oqua * {host}/; run oquasetup --lord {host}/"
                        " --module {module}/ install."}),
    ("LORD 3.5", write("module", "LORD35.YES", b""), {}, False, 0, {
        "LORD35.YES": "ok; {module}/LORD35.YES is there: LORD 3.5 or later, the shell renter is open"}),
    ("a console that is no terminal", nothing, {"OQUA_CONSOLE": "{host}/INFO.1"}, False, 1, {
        "OQUA_CONSOLE": "{host}/INFO.1 is no terminal; name the sysop's terminal, for example /dev/pts/7, or unset"
                        " it."}),
    ("a console terminal", nothing, {"OQUA_CONSOLE": "/dev/tty"}, False, 0, {
        "OQUA_CONSOLE": "ok; /dev/tty shows the sysop's console"}),
    ("a start by a bare name", nothing, {}, True, 1, {
        "program directory": "oqua started as \"oqua\" without its directory; LORD must start it by its path in the"
                             " module directory, as oquasetup writes the entry (/home/bbs/lord/oqua/oqua *"
                             " /home/bbs/lord/); the checks below look at {module}/, which 3rdparty.dat names."}),
]


@pytest.mark.parametrize("case, breaks, env, bare, code, wrong", CASES, ids=[c[0] for c in CASES])
def test_check_says_what_a_visit_would_meet_and_changes_nothing(tmp_path, case, breaks, env, bare, code, wrong):
    world = World(tmp_path)
    list_module(world)
    breaks(world)
    fill = dict(host=world.host, module=world.module)
    before = tree(world.host, world.module)
    run = run_check(world, env={k: v.format(**fill) for k, v in env.items()}, bare=bare)
    assert run.returncode == code, run.stdout + run.stderr
    assert run.stderr == ""
    names = CHECKS + (["OQUA_CONSOLE"] if "OQUA_CONSOLE" in env else [])
    lines = run.stdout.splitlines()
    assert [line.split(":")[0] for line in lines] == names, run.stdout
    for name, line in zip(names, lines):
        if name in wrong:
            assert line == f"{name}: " + wrong[name].format(**fill), run.stdout
        else:
            assert line.startswith(f"{name}: ok"), run.stdout
    assert tree(world.host, world.module) == before
    assert not list(world.host.glob("OQUA.lck")) and not list(world.module.glob("OQUA.lck"))


def test_the_good_worlds_lines_say_what_they_found(tmp_path):
    world = World(tmp_path)
    list_module(world)
    run = run_check(world)
    fill = dict(host=world.host, module=world.module)
    assert run.stdout.splitlines() == [line.format(**fill) for line in [
        "program directory: ok; the module directory is {module}/",
        "drop file: ok; {host}/INFO.1 names player 0 (Coral Blue)",
        "caller's line: ok; the BBS's line on standard input and output, COM1 FOSSIL",
        "PLAYER.DAT: ok; {host}/PLAYER.DAT holds 3 records",
        "monster roster: ok; {module}/Monster.dat holds 2 monsters",
        "LORD directory: ok; a visit can make and replace its files in {host}/",
        "module directory: ok; a visit can make and replace its files in {module}/",
        "accounts of the board's group: ok",
        "3rdparty.dat: ok; {host}/3rdparty.dat lists {module}/oqua * {host}/",
        "LORD35.YES: ok; not there: LORD before 3.5, the shell renter stays closed",
    ]]


@pytest.mark.parametrize("args", [["--check"], ["--check", "1"], ["--check", "x", "/tmp"],
                                  ["--check", "1", "/tmp", "more"], ["--check", "256", "/tmp"]])
def test_a_wrong_check_command_line_exits_with_2(tmp_path, args):
    world = World(tmp_path)
    run = run_check(world, args=args)
    assert run.returncode == 2
    assert run.stdout == ""
    assert run.stderr.startswith("oqua: ") and run.stderr.endswith(" (oqua --help shows the usage)\n")


@pytest.fixture
def nobodys_world():
    """A world of the BBS's user nobody, its roster root's own and readable by root alone, and a copy of oqua
    that runs as nobody."""
    root = Path(tempfile.mkdtemp(prefix="oqua-check-"))
    root.chmod(0o755)
    world = World(root)
    list_module(world)
    oqua_as_nobody(world, root)
    for d in (world.host, world.module):
        for path in [d, *d.iterdir()]:
            os.chown(path, 65534, 65534)
    os.chown(world.module / "Monster.dat", 0, 0)
    (world.module / "Monster.dat").chmod(0o600)
    yield world
    shutil.rmtree(root)


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("setpriv"), reason="needs root and setpriv")
def test_a_roster_the_bbs_user_cannot_read_is_named_with_its_owner_and_mode(nobodys_world, door_run):
    world = nobodys_world
    path = world.module / "Monster.dat"
    user = subprocess.run(["id", "-un", "65534"], capture_output=True, text=True).stdout.strip() or "65534"
    problem = (f"{path} cannot be read by user {user} (owner root:root, mode 0600): give it to the BBS's user;"
               " the ocean stays closed until then.")
    run = run_check(world)
    assert run.returncode == 1, run.stdout
    assert f"monster roster: {problem}" in run.stdout.splitlines(), run.stdout
    assert visit_finding_no_roster(world, door_run) == f"oqua node 1: {problem}\n"


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root, to give a file to another account")
@pytest.mark.parametrize("place", ["host", "module", "PLAYER.DAT"])
def test_a_file_of_another_account_that_the_group_cannot_write_is_named(tmp_path, place):
    world = World(tmp_path)
    list_module(world)
    path = world.host / "PLAYER.DAT" if place == "PLAYER.DAT" else getattr(world, place)
    os.chown(path, 65534, os.stat(path).st_gid)
    path.chmod(0o755 if path.is_dir() else 0o644)
    run = run_check(world)
    shown = f"{path}/" if path.is_dir() else f"{path}"
    assert run.returncode == 1, run.stdout
    assert (f"accounts of the board's group: {shown} belongs to another account and lacks the group's write right"
            f" that a board shared between accounts needs; chmod g+w {shown}, or run every visit as its owner."
            in run.stdout.splitlines()), run.stdout


@pytest.mark.parametrize("args", [["1", "{host}"], ["--check", "1", "{host}"]], ids=["visit", "check"])
def test_a_start_by_a_bare_name_creates_nothing_where_the_program_lies(tmp_path, args):
    world = World(tmp_path)
    list_module(world)
    before = tree(world.host, world.module)
    run = run_check(world, args=[a.format(host=world.host) for a in args], bare=True)
    if args[0] == "--check":
        assert run.returncode == 1 and run.stdout.startswith('program directory: oqua started as "oqua"')
    else:
        assert (run.returncode, run.stdout) == (1, "")
        assert run.stderr == ('oqua: started as "oqua" without its directory: LORD must start it by its path in the'
                              ' module directory, as oquasetup writes the entry (/home/bbs/lord/oqua/oqua *'
                              ' /home/bbs/lord/).\n')
    assert tree(world.host, world.module) == before


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("setpriv"), reason="needs root and setpriv")
@pytest.mark.parametrize("where, what, mode", [("module", "module directory", 0o300), ("host", "LORD directory", 0o300),
                                               ("module", "module directory", 0o500)],
                         ids=["module unlisted", "LORD directory unlisted", "module read-only"])
def test_a_directory_the_bbs_user_cannot_list_or_write_is_named_with_its_owner_and_mode(nobodys_world, where, what,
                                                                                      mode):
    world = nobodys_world
    (world.module / "Monster.dat").chmod(0o644)
    directory = getattr(world, where)
    directory.chmod(mode)
    run = run_check(world)
    directory.chmod(0o755)
    assert run.returncode == 1, run.stdout
    assert (f"{what}: {directory}/ cannot be read and written by user nobody (owner nobody:nogroup, mode 0{mode:o});"
            " give it to the BBS's user.") in run.stdout.splitlines(), run.stdout


@pytest.mark.skipif(os.geteuid() != 0 or not shutil.which("setpriv"), reason="needs root and setpriv")
def test_a_roster_in_a_directory_the_bbs_user_cannot_enter_names_the_directory(nobodys_world):
    world = nobodys_world
    world.module.chmod(0o600)
    run = run_check(world)
    world.module.chmod(0o755)
    assert (f"monster roster: {world.module}/Monster.dat: Permission denied (error 13); give the module directory to"
            " the BBS's user.") in run.stdout.splitlines(), run.stdout
