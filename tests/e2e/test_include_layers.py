"""The folders layer: tools/check-includes passes on the project and names an
include that goes up or sideways."""

import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
CHECK = ROOT / "tools" / "check-includes"


def run_check(root):
    return subprocess.run([str(CHECK), str(root)], capture_output=True, text=True, timeout=60)


def test_the_project_includes_only_downwards():
    result = run_check(ROOT)
    assert result.returncode == 0, result.stdout + result.stderr


def test_an_include_up_or_sideways_is_named(tmp_path):
    files = {
        "game/state.cpp": '#include "game/game.h"\n#include "door/door.h"\n',
        "game/screens.cpp": '#include <string>\n\n#include "game/town/town.h"\n',   # up, into a sub-folder
        "game/town/bank.cpp": '#include "game/game.h"\n#include "ocean/ocean.h"\n',   # down: allowed
        "setup/setup.cpp": '#include "platform/platform.h"\n#include "editor/editor.h"\n',   # sideways
        "editor/editor.cpp": '#include "ocean/monster_file.h"\n',   # the one ocean header it may use
    }
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    result = run_check(tmp_path)
    assert result.returncode == 1, result.stdout
    assert sorted(result.stdout.splitlines()) == [
        'game/screens.cpp:3: includes "game/town/town.h", which game/ may not include'
        " (it may include: platform game/records door)",
        'setup/setup.cpp:2: includes "editor/editor.h", which setup/ may not include (it may include: platform)',
    ]
