"""The folders layer: tools/check-includes passes on the project and names an
include that goes up or sideways, or that starts from the including file."""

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
        "door/line.cpp": '#include "../game/game.h"\n#include "line.h"\n',   # up, from the file's own folder
        "post/mail.cpp": '#include "post/../game/town/town.h"\n',   # up, through ..
        "platform/files.cpp": '#include <sys/stat.h>\n#include <door/door.h>\n',   # up, between angle brackets
    }
    for name, text in files.items():
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        (tmp_path / name).write_text(text)
    result = run_check(tmp_path)
    assert result.returncode == 1, result.stdout
    assert sorted(result.stdout.splitlines()) == [
        'door/line.cpp:1: includes "../game/game.h", which is no path from the project\'s root',
        'door/line.cpp:2: includes "line.h", which is no path from the project\'s root',
        'game/screens.cpp:3: includes "game/town/town.h", which game/ may not include'
        " (it may include: platform game/records door)",
        'platform/files.cpp:2: includes "door/door.h", which platform/ may not include (it may include: nothing)',
        'post/mail.cpp:1: includes "post/../game/town/town.h", which is no path from the project\'s root',
        'setup/setup.cpp:2: includes "editor/editor.h", which setup/ may not include (it may include: platform)',
    ]
