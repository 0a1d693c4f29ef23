"""The sysop's install: `cmake --install` puts the three programs and their
manual pages under a prefix, `cpack -G DEB` packs the same into a Debian
package that lintian finds nothing wrong with, and each manual page renders
cleanly and names its files, its environment and its exit codes."""

import gzip
import os
import re
import subprocess
from pathlib import Path

import pytest

from conftest import build_dir, program, project_version

REPO = Path(__file__).resolve().parents[2]
PAGES = {"oqua": "6", "oquasetup": "8", "oquaedit": "8"}


def run(*command, cwd=None):
    return subprocess.run([str(part) for part in command], capture_output=True, text=True, timeout=120, cwd=cwd)


def installed_pages(root):
    """Each manual page under root/share/man, uncompressed, against the page in the tree."""
    for name, section in PAGES.items():
        page = root / "share" / "man" / f"man{section}" / f"{name}.{section}.gz"
        yield gzip.decompress(page.read_bytes()), (REPO / "man" / f"{name}.{section}").read_bytes()


def test_cmake_install_puts_the_programs_and_their_manual_pages_under_the_prefix(tmp_path):
    for name in PAGES:
        program(name)
    installed = run("cmake", "--install", build_dir(), "--prefix", tmp_path)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    assert sorted(p.name for p in (tmp_path / "bin").iterdir()) == sorted(PAGES)
    assert all(os.access(tmp_path / "bin" / name, os.X_OK) for name in PAGES)
    for page, source in installed_pages(tmp_path):
        assert page == source


def test_the_debian_package_holds_the_programs_and_manual_pages_and_they_run_from_it(tmp_path):
    for name in PAGES:
        program(name)
    made = run("cpack", "-G", "DEB", "-B", tmp_path / "out", "--config", build_dir() / "CPackConfig.cmake")
    assert made.returncode == 0, made.stdout + made.stderr
    (package,) = (tmp_path / "out").glob("*.deb")
    assert package.name == f"oquarine_{project_version()}_amd64.deb"

    listing = run("dpkg-deb", "-c", package).stdout.splitlines()
    files = {line.split()[-1]: (line.split()[0], line.split()[1]) for line in listing if not line.startswith("d")}
    assert files == {
        "./usr/bin/oqua": ("-rwxr-xr-x", "root/root"),
        "./usr/bin/oquaedit": ("-rwxr-xr-x", "root/root"),
        "./usr/bin/oquasetup": ("-rwxr-xr-x", "root/root"),
        "./usr/share/doc/oquarine/changelog.gz": ("-rw-r--r--", "root/root"),
        "./usr/share/doc/oquarine/copyright": ("-rw-r--r--", "root/root"),
        "./usr/share/man/man6/oqua.6.gz": ("-rw-r--r--", "root/root"),
        "./usr/share/man/man8/oquaedit.8.gz": ("-rw-r--r--", "root/root"),
        "./usr/share/man/man8/oquasetup.8.gz": ("-rw-r--r--", "root/root"),
    }, listing
    fields = run("dpkg-deb", "-f", package, "Package", "Version", "Section", "Depends").stdout
    assert f"Package: oquarine\nVersion: {project_version()}\nSection: misc\n" in fields
    assert "libc6" in fields and "libstdc++6" in fields

    # Errors and warnings fail lintian; its notes on the game's own spellings do not.
    checked = run("lintian", "--fail-on", "error,warning", package)
    assert checked.returncode == 0 and not re.search(r"^[EW]: ", checked.stdout, re.M), checked.stdout + checked.stderr

    root = tmp_path / "root"
    assert run("dpkg-deb", "-x", package, root).returncode == 0
    copyright_file = (root / "usr" / "share" / "doc" / "oquarine" / "copyright").read_text()
    assert "Copyright (C) 2026 The Oquarine developers. All Rights Reserved." in copyright_file
    changelog = gzip.decompress((root / "usr" / "share" / "doc" / "oquarine" / "changelog.gz").read_bytes()).decode()
    assert changelog.startswith(f"oquarine ({project_version()}) unstable; urgency=medium\n")
    for page, source in installed_pages(root / "usr"):
        assert page == source
    roster = tmp_path / "module"
    roster.mkdir()
    (roster / "new.txt").write_bytes(b"Sea Sponge\tnothing\t7\t\t\t\tIt was a sponge.\r\n")
    imported = run(root / "usr" / "bin" / "oquaedit", "--import", "new.txt", cwd=roster)
    assert (imported.returncode, imported.stderr) == (0, "")
    assert (roster / "Monster.dat").stat().st_size == 239


def rendered(page):
    """The page as man shows it on an 80-column terminal, and what man warned of."""
    environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANPAGER="cat")
    shown = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", str(REPO / "man" / page)], env=environment,
                           capture_output=True, text=True, timeout=30)
    assert shown.returncode == 0, shown.stderr
    return shown.stdout, shown.stderr


@pytest.mark.parametrize("page, names", [
    ("oqua.6", ["OQUA_CONSOLE", "OQUA_COMn", "OQUA_SEED", "TZ", "PLAYER.DAT", "INFO.node", "LogNow.txt", "Out.n",
                "Monster.dat", "OQUADate.fil", "OQUA.log", "LORD35.YES", "OQUA.lck", "--check node lord_dir", "--help",
                "--version"]),
    ("oquasetup.8", ["3rdparty.dat", "OQUA.cfg", "LORD35.YES", "--lord lord_dir --module module_dir install",
                     "--module module_dir --lord35 yes|no", "--help", "--version", "no environment variables"]),
    ("oquaedit.8", ["Monster.dat", "--export [--utf8] file", "--import [--replace] [--utf8] file", "file.oquaedit-part", "--help", "--version",
                    "no environment variables"]),
])
def test_each_manual_page_renders_cleanly_and_names_its_files_environment_and_exit_codes(page, names):
    text, warnings = rendered(page)
    assert warnings == ""
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES", "EXIT STATUS", "SEE ALSO"):
        assert f"\n{heading}\n" in text, heading
    exit_status = text.split("\nEXIT STATUS\n")[1]
    assert re.search(r"^\s+0\s", exit_status, re.M) and re.search(r"^\s+1\s", exit_status, re.M)
    # Words broken at a line end by hyphenation, joined again.
    running = " ".join(re.sub("\u2010\n\\s*", "", text).split())
    for name in names:
        assert name in running, name
