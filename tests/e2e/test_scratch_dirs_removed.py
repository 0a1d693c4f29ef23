"""What a developer's run of the suite leaves behind: nothing in the temporary directory.

Every unit test program makes its tiny worlds in fresh directories under
TMPDIR; a run of the whole suite makes thousands of them, so they must be
gone when each program ends, also when it forked nodes of its own.
"""

import os
import secrets
import shutil
import subprocess

import pytest

from conftest import build_dir

UNIT_PROGRAMS = ["test_platform", "test_door", "test_game", "test_ocean", "test_post", "test_tools"]


def short_temp_dir():
    """A new directory with a name short enough for the door's tests, which read paths off an 80-column console."""
    while True:
        path = f"/tmp/q{secrets.token_hex(2)}"
        try:
            os.mkdir(path)
            return path
        except FileExistsError:
            continue


@pytest.mark.parametrize("name", UNIT_PROGRAMS)
def test_a_unit_test_program_leaves_no_directory_behind(name):
    path = build_dir() / "tests" / name
    if not os.access(path, os.X_OK):
        pytest.skip(f"{name} is not built in {build_dir()}")
    temp = short_temp_dir()
    try:
        run = subprocess.run([str(path)], env=dict(os.environ, TMPDIR=temp), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=300)
        assert run.returncode == 0, run.stdout.decode(errors="replace")[-3000:]
        assert sorted(os.listdir(temp)) == []
    finally:
        shutil.rmtree(temp, ignore_errors=True)
