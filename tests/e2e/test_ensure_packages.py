"""tools/ensure-packages on a machine where it may not install: neither root nor
sudo. It names every missing package in one line, with the command that installs
them, and exits 1 without trying apt-get."""

import os
import shutil
import subprocess
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
ENSURE = ROOT / "tools" / "ensure-packages"
MISSING = ["oquarine-no-such-package", "oquarine-nor-this-one"]


def ordinary_user_without_sudo(tmp_path):
    """A search path holding only what the script needs, and an id that answers an ordinary user's number."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for tool in ("bash", "dpkg-query", "grep"):
        (bin_dir / tool).symlink_to(shutil.which(tool))
    (bin_dir / "id").write_text("#!/bin/sh\necho 1000\n")
    (bin_dir / "id").chmod(0o755)
    return dict(os.environ, PATH=str(bin_dir))


def test_without_root_or_sudo_one_line_names_the_missing_packages_and_the_exit_code_is_1(tmp_path):
    environment = ordinary_user_without_sudo(tmp_path)
    result = subprocess.run([str(ENSURE), MISSING[0], "dpkg", MISSING[1]], env=environment, capture_output=True,
                            text=True, timeout=30)
    names = " ".join(MISSING)
    assert (result.returncode, result.stdout) == (1, "")
    assert result.stderr == f"tools/ensure-packages: missing Debian packages: {names} (as root: apt-get install {names})\n"


def test_nothing_missing_needs_neither_root_nor_sudo(tmp_path):
    result = subprocess.run([str(ENSURE), "dpkg", "bash"], env=ordinary_user_without_sudo(tmp_path),
                            capture_output=True, text=True, timeout=30)
    assert (result.returncode, result.stdout, result.stderr) == (0, "", "")
