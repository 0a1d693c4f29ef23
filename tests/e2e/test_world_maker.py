"""oquaworld, the maker of the demo's and the tests' worlds: its options, the
directories it makes, and the roster it writes."""

import re
import struct
import subprocess

import pytest

from conftest import MONSTER_SIZE, program


def world_maker(*arguments):
    return subprocess.run([str(program("oquaworld")), *map(str, arguments)], capture_output=True, text=True,
                          timeout=30)


def roster_names(module):
    data = (module / "Monster.dat").read_bytes()
    return [data[at + 1:at + 1 + data[at]].decode("cp437") for at in range(0, len(data), MONSTER_SIZE)]


def test_help_explains_every_option_of_the_usage_line():
    made = world_maker("--help")
    assert made.returncode == 0 and made.stderr == ""
    usage, *rest = made.stdout.splitlines()
    options = re.findall(r"--[a-z]+", usage) + ["--help"]
    explained = {line.split()[0]: line for line in rest if line.startswith("  --")}
    for option in options:
        assert option in explained and len(explained[option].split()) > 2, (option, made.stdout)
    assert set(explained) == set(options)


def test_the_directories_are_made_with_their_parents(tmp_path):
    host, module = tmp_path / "bbs" / "doors" / "lord", tmp_path / "bbs" / "lord" / "oqua"
    made = world_maker("--demo", host, module)
    assert made.returncode == 0, made.stderr
    assert sorted(p.name for p in host.iterdir()) == ["3rdparty.dat", "INFO.1", "PLAYER.DAT"]
    assert sorted(p.name for p in module.iterdir()) == ["Monster.dat", "oqua"]
    assert (host / "3rdparty.dat").read_bytes().startswith(f"{module}/oqua * {host}/\r\n".encode())


def test_the_demo_has_monsters_of_its_own_and_the_tests_keep_theirs(tmp_path):
    assert world_maker(tmp_path / "lord", tmp_path / "tests").returncode == 0
    assert world_maker("--demo", tmp_path / "lord", tmp_path / "demo").returncode == 0
    tests, demo = roster_names(tmp_path / "tests"), roster_names(tmp_path / "demo")
    assert tests == ["Angry Crab", "Stinging Jellyfish", "Moray Eel", "Giant Lobster", "Reef Shark", "Sea Serpent",
                     "Giant Squid", "Kraken"]
    assert len(demo) == 8 and not set(demo) & set(tests)
    data = (tmp_path / "demo" / "Monster.dat").read_bytes()
    strengths = [struct.unpack_from("<i", data, at + 61)[0] for at in range(0, len(data), MONSTER_SIZE)]
    assert max(strengths) < 32, strengths   # short of the strength at which the visitor's instinct says run


@pytest.mark.parametrize("arguments, code, message", [
    (["--players"], 2, "usage: oquaworld"),
    (["--players", "9", "{root}/a", "{root}/b"], 2, "usage: oquaworld"),
    (["--colour", "{root}/a", "{root}/b"], 2, "Try 'oquaworld --help'"),
    (["{root}/a"], 2, "usage: oquaworld"),
    (["{root}/file/lord", "{root}/b"], 1, "oquaworld: cannot make the directory {root}/file/lord: Not a directory"),
])
def test_a_command_line_it_cannot_follow_is_refused(tmp_path, arguments, code, message):
    (tmp_path / "file").write_text("a file, not a directory")
    made = world_maker(*(a.format(root=tmp_path) for a in arguments))
    assert made.returncode == code
    assert message.format(root=tmp_path) in made.stderr
    assert made.stdout == ""
