"""Each manual page against its program: the options the page names are the
options the program's --help names, and the exit codes listed under EXIT
STATUS are those the help text gives."""

import os
import re
import subprocess
from pathlib import Path

import pytest

from conftest import program

REPO = Path(__file__).resolve().parents[2]
PAGES = {"oqua": "oqua.6", "oquasetup": "oquasetup.8", "oquaedit": "oquaedit.8"}
OPTION = re.compile(r"--[a-z][a-z0-9-]*")


def help_text(name):
    shown = subprocess.run([str(program(name)), "--help"], capture_output=True, text=True, timeout=30)
    assert (shown.returncode, shown.stderr) == (0, ""), shown.stderr
    return shown.stdout


def page_text(page):
    """The page as man shows it, words broken by hyphenation joined again."""
    environment = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH="80", MANPAGER="cat")
    shown = subprocess.run(["man", "-E", "UTF-8", "-l", str(REPO / "man" / page)], env=environment,
                           capture_output=True, text=True, timeout=30)
    assert shown.returncode == 0, shown.stderr
    return re.sub("\u2010\n\\s*", "", shown.stdout)


def help_exit_codes(text):
    """The codes of the help's "Exit codes:" sentence, each a number after the colon or a comma."""
    sentence = re.search(r"Exit codes: (.*?)\.(\s|$)", text, re.S)
    assert sentence, text
    return re.findall(r"(?:^|, )(\d+) ", sentence.group(1))


def page_exit_codes(page):
    """The tags of the EXIT STATUS section of the page's source, one .TP entry each."""
    source = (REPO / "man" / page).read_text()
    section = source.split(".SH EXIT STATUS\n")[1].split("\n.SH ")[0]
    return re.findall(r"^\.TP\n(?:\.B )?(.*)$", section, re.M)


@pytest.mark.parametrize("name", PAGES)
def test_the_page_names_the_options_of_the_programs_help(name):
    assert sorted(set(OPTION.findall(page_text(PAGES[name])))) == sorted(set(OPTION.findall(help_text(name))))


@pytest.mark.parametrize("name", PAGES)
def test_the_page_lists_the_exit_codes_of_the_programs_help(name):
    assert page_exit_codes(PAGES[name]) == help_exit_codes(help_text(name))
