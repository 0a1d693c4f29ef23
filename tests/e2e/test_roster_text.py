"""oquaedit --export and --import: the monster roster as plain text, one
monster a line, seven fields between tabs, the texts as the bytes Monster.dat
stores. What is exported imports back to the same records; what cannot make
the way is refused with a line naming it, and nothing is written then."""

import os
import struct
import subprocess

import pytest

from conftest import MONSTER_FIELDS, MONSTER_SIZE, program

INT32_MIN, INT32_MAX = -2 ** 31, 2 ** 31 - 1
NUMBERS = ("strength", "pearls", "experience", "hit_points")
TEXTS = ("name", "weapon", "death_statement")
TAB = b"\t"


def edit(cwd, *arguments):
    """oquaedit with these arguments in cwd: exit code, standard output and error (bytes)."""
    done = subprocess.run([str(program("oquaedit")), *map(str, arguments)], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=30)
    return done.returncode, done.stdout, done.stderr


def monster_image(name=b"", weapon=b"", death_statement=b"", junk=0, **numbers):
    """A 239-byte record of texts given as bytes; junk fills the bytes after each text."""
    image = bytearray([junk] * MONSTER_SIZE)
    for field, text in (("name", name), ("weapon", weapon), ("death_statement", death_statement)):
        offset, capacity = MONSTER_FIELDS[field]
        image[offset] = len(text)
        image[offset + 1:offset + 1 + len(text)] = text
    for field in NUMBERS:
        struct.pack_into("<i", image, MONSTER_FIELDS[field][0], numbers.get(field, 0))
    return bytes(image)


def records(data):
    """Each whole record's seven fields, texts as bytes."""
    decoded = []
    for at in range(0, len(data) - MONSTER_SIZE + 1, MONSTER_SIZE):
        image = data[at:at + MONSTER_SIZE]
        fields = {f: image[MONSTER_FIELDS[f][0] + 1:MONSTER_FIELDS[f][0] + 1 + image[MONSTER_FIELDS[f][0]]]
                  for f in TEXTS}
        fields.update({f: struct.unpack_from("<i", image, MONSTER_FIELDS[f][0])[0] for f in NUMBERS})
        decoded.append(fields)
    return decoded


def line_of(m):
    numbers = [str(m[f]).encode() for f in NUMBERS]
    return TAB.join([m["name"], m["weapon"], *numbers, m["death_statement"]]) + b"\r\n"


ROSTER = [
    dict(name=b"Sea Louse", weapon=b"itchy bite", strength=2, pearls=40, experience=4, hit_points=1,
         death_statement=b"It lets go."),
    # Code page 437 and colour codes as stored, numbers that the strength did not give, the 32-bit limits.
    dict(name=b"`!Kr\x84ken \xb0\xb1\xdb", weapon=b"\xe0rms", strength=-5, pearls=999, experience=INT32_MIN,
         hit_points=INT32_MAX, death_statement=b"\xff `%gone"),
    dict(name=b"N" * 60, weapon=b"W" * 60, strength=0, pearls=0, experience=0, hit_points=0,
         death_statement=b"D" * 100),
    dict(name=b"", weapon=b"", strength=7, pearls=140, experience=14, hit_points=3, death_statement=b""),
]


def test_an_exported_roster_imports_into_an_empty_directory_as_the_same_records_and_exports_the_same(tmp_path):
    board, empty = tmp_path / "board", tmp_path / "empty"
    board.mkdir()
    empty.mkdir()
    # Junk after each text is no part of it, and a piece shorter than a record is no record.
    (board / "Monster.dat").write_bytes(b"".join(monster_image(junk=0x5A, **m) for m in ROSTER) + b"\xff" * 22)

    assert edit(board, "--export", "roster.txt") == (0, b"4 monsters exported from Monster.dat to roster.txt\n",
                                                     b"")
    text = (board / "roster.txt").read_bytes()
    assert text == b"".join(line_of(m) for m in ROSTER)

    code, out, errors = edit(empty, "--import", board / "roster.txt")
    assert (code, errors) == (0, b"")
    assert out == f"4 monsters imported from {board}/roster.txt to Monster.dat, which now holds 4\n".encode()
    data = (empty / "Monster.dat").read_bytes()
    assert len(data) == 4 * MONSTER_SIZE and records(data) == ROSTER
    assert edit(empty, "--export", "again.txt")[0] == 0
    assert (empty / "again.txt").read_bytes() == text
    assert sorted(os.listdir(empty)) == ["Monster.dat", "OQUA.lck", "again.txt"]


def test_import_appends_and_derives_the_paid_values_only_from_a_strength_given_alone(tmp_path):
    kept = monster_image(name=b"Old One", strength=3, pearls=1, experience=2, hit_points=3)
    (tmp_path / "Monster.dat").write_bytes(kept)
    (tmp_path / "new.txt").write_bytes(
        b"Sea Sponge\tnothing\t7\t\t\t\tIt was a sponge.\r\n"
        b"\r\n"                                            # blank lines are no monsters, and no errors
        b"Eel\tteeth\t7\t1\t2\t3\tIt goes.\n"              # LF alone ends a line too
        b"Minus\tnone\t-5\t\t\t\t\r\n"
        b"Zeros\tnone\t9\t0\t0\t0\tNothing paid.")          # the last line needs no line end
    code, out, errors = edit(tmp_path, "--import", "new.txt")
    assert (code, errors) == (0, b"")
    assert out == b"4 monsters imported from new.txt to Monster.dat, which now holds 5\n"
    data = (tmp_path / "Monster.dat").read_bytes()
    assert data[:MONSTER_SIZE] == kept
    paid = [(m["name"], m["strength"], m["pearls"], m["experience"], m["hit_points"]) for m in records(data)[1:]]
    assert paid == [(b"Sea Sponge", 7, 140, 14, 3), (b"Eel", 7, 1, 2, 3), (b"Minus", -5, -100, -10, -2),
                    (b"Zeros", 9, 0, 0, 0)]


def test_export_refuses_a_text_holding_a_tab_cr_or_lf_and_writes_nothing(tmp_path):
    roster = [
        dict(name=b"Fine", weapon=b"fins", death_statement=b"It goes."),
        dict(name=b"Sea\tWitch", weapon=b"trident", death_statement=b"Gone."),
        dict(name=b"Ray", weapon=b"zap\r", death_statement=b"Two\nlines, and a\ttab"),
    ]
    (tmp_path / "Monster.dat").write_bytes(b"".join(monster_image(**m) for m in roster))
    (tmp_path / "backup.txt").write_bytes(b"yesterday's backup\r\n")
    code, out, errors = edit(tmp_path, "--export", "backup.txt")
    assert (code, out) == (3, b"")
    assert errors.decode().splitlines() == [
        r"oquaedit: record 2 (Sea\tWitch) is not exported: its name holds a tab",
        r"oquaedit: record 3 (Ray) is not exported: its weapon holds a carriage return (CR)",
        r"oquaedit: record 3 (Ray) is not exported: its death statement holds a line feed (LF)",
    ]
    assert (tmp_path / "backup.txt").read_bytes() == b"yesterday's backup\r\n"
    assert sorted(os.listdir(tmp_path)) == ["Monster.dat", "backup.txt"]


@pytest.mark.parametrize("line, problem", [
    (b"only\tthree\tfields", "it has 3 fields, not the 7 of a monster"),
    (b"Crab\tclaws\t7\t\t\t\tGone.\textra", "it has 8 fields, not the 7 of a monster"),
    (b"x" * 2000, "it has 1 field, not the 7 of a monster"),
    (b"N" * 61 + b"\tclaws\t7\t\t\t\tGone.", "the name is 61 characters long, more than the 60 it can hold"),
    (b"Crab\t" + b"W" * 61 + b"\t7\t\t\t\tGone.", "the weapon is 61 characters long, more than the 60 it can hold"),
    (b"Crab\tclaws\t7\t\t\t\t" + b"D" * 101, "the death statement is 101 characters long, more than the 100 it"),
    (b"Sea\rWitch\tclaws\t7\t\t\t\tGone.", "the name holds a carriage return (CR)"),
    # The door shows a monster's texts to every caller as they are: no terminal controls come in.
    (b"\x1b]0;owned\x07Crab\tclaws\t7\t\t\t\tGone.", "the name holds the control character 0x1B"),
    (b"Crab\tclaws\x7f\t7\t\t\t\tGone.", "the weapon holds the control character 0x7F"),
    (b"Crab\tclaws\t7\t\t\t\tGone.\x01", "the death statement holds the control character 0x01"),
    # A line is read whole, never cut: leading zeros do not push the death statement out of it.
    (b"Crab\tclaws\t" + b"0" * 950 + b"7\t\t\t\t" + b"D" * 500,
     "the death statement is 500 characters long, more than the 100 it can hold"),
    (b"Crab\tclaws\t107374183\t\t\t\tGone.", "the strength 107374183 gives 2147483660 pearls (20 a point), beyond"
                                               " 32 bits"),
    (b"Crab\tclaws\t-107374184\t\t\t\tGone.", "the strength -107374184 gives -2147483680 pearls (20 a point),"
                                                " beyond 32 bits"),
    (b"Crab\tclaws\tseven\t\t\t\tGone.", 'the strength "seven" is not a whole number of 32 bits'),
    (b"Crab\tclaws\t\t\t\t\tGone.", 'the strength "" is not a whole number of 32 bits'),
    (b"Crab\tclaws\t 7\t\t\t\tGone.", 'the strength " 7" is not a whole number of 32 bits'),
    (b"Crab\tclaws\t2147483648\t\t\t\tGone.", 'the strength "2147483648" is not a whole number of 32 bits'),
    (b"Crab\tclaws\t7\t140\t\t\tGone.", "give the pearls, experience and hit points all three, or leave all three"),
    (b"Crab\tclaws\t7\t140\t14x\t3\tGone.", 'the experience "14x" is not a whole number of 32 bits'),
])
def test_import_refuses_a_line_that_is_no_monster_and_adds_nothing(tmp_path, line, problem):
    (tmp_path / "new.txt").write_bytes(b"Good One\tfins\t4\t\t\t\tGone.\r\n" + line + b"\r\nAnother\tfins\t5\t\t\t\t\r\n")
    code, out, errors = edit(tmp_path, "--import", "new.txt")
    assert (code, out) == (3, b"")
    lines = errors.decode("cp437").splitlines()
    assert len(lines) == 2 and lines[0].startswith(f"oquaedit: new.txt line 2: {problem}"), lines
    assert lines[1] == "oquaedit: nothing was added to Monster.dat"
    assert sorted(os.listdir(tmp_path)) == ["new.txt"]


def snapshot(directory):
    """Each entry's bytes, or its own entries for a directory."""
    return {p.name: snapshot(p) if p.is_dir() else p.read_bytes() for p in directory.iterdir()}


def make_directory(path):
    path.mkdir()


def make_roster(path):
    path.write_bytes(monster_image(name=b"Crab"))


@pytest.mark.parametrize("arguments, fixtures, code, message", [
    (["--export", "roster.txt"], {}, 1,
     "oquaedit: there is no Monster.dat in {dir}/: run oquaedit --export in the module directory"),
    (["--export", "roster.txt"], {"Monster.dat": make_directory}, 1,
     "oquaedit: Runtime error 21 (Is a directory) open Monster.dat"),
    (["--export", "missing/roster.txt"], {"Monster.dat": make_roster}, 1,
     "oquaedit: Runtime error 2 (No such file or directory) write missing/roster.txt"),
    (["--export", "folder"], {"Monster.dat": make_roster, "folder": make_directory}, 3,
     "oquaedit: folder is a directory: --export writes a regular file, or standard output for -; nothing was"
     " written"),
    (["--export", "MONSTER.DAT"], {"Monster.dat": make_roster}, 2,
     "oquaedit: MONSTER.DAT is the roster Monster.dat itself: export it to another file"),
    (["--import", "roster.txt"], {}, 1, "oquaedit: Runtime error 2 (No such file or directory) open roster.txt"),
    (["--import", "folder"], {"folder": make_directory}, 1, "oquaedit: Runtime error 21 (Is a directory) open folder"),
    (["--import", "roster.txt"], {"roster.txt": lambda p: p.write_bytes(b"Crab\tclaws\t7\t\t\t\tGone.\r\n"),
                                  "Monster.dat": make_directory}, 1,
     "oquaedit: Runtime error 21 (Is a directory) open Monster.dat"),
    (["--export"], {}, 2, "oquaedit: --export needs a FILE (oquaedit --help shows the usage)"),
    (["--export", ""], {}, 2, "oquaedit: --export needs a FILE (oquaedit --help shows the usage)"),
    (["--import", "a.txt", "b.txt"], {}, 2, "oquaedit: too many arguments (oquaedit --help shows the usage)"),
    (["--list"], {}, 2, "oquaedit: unknown argument --list (oquaedit --help shows the usage)"),
])
def test_errors_name_the_file_and_give_their_exit_codes(tmp_path, arguments, fixtures, code, message):
    for name, make in fixtures.items():
        make(tmp_path / name)
    before = snapshot(tmp_path)
    assert edit(tmp_path, *arguments) == (code, b"", (message.format(dir=tmp_path) + "\n").encode())
    after = snapshot(tmp_path)
    after.pop("OQUA.lck", None)   # the lock an import takes is made when missing and stays, as the door's does
    assert after == before


BOM = b"\xef\xbb\xbf"
ANEJO = "A\u00f1ejo"   # cp437 "A\xa4ejo"


# (case, the file's bytes, the options, exit code, the names stored or the error lines' starts)
IMPORTS = [
    ("UTF-8 with its mark", BOM + f"{ANEJO}\tclaws\t7\t\t\t\t\u00bfGone?\r\n".encode(), [], 0,
     [b"A\xa4ejo"], []),
    ("UTF-8 given by --utf8", f"{ANEJO}\tclaws\t7\t\t\t\tGone.\r\n".encode(), ["--utf8"], 0, [b"A\xa4ejo"], []),
    ("UTF-8 read as code page 437, with the hint", f"{ANEJO}\tclaws\t7\t\t\t\tGone.\r\n".encode(), [], 0,
     ["A\u00f1ejo".encode()], ["oquaedit: new.txt is read as code page 437: import it with --utf8 if it is UTF-8"]),
    ("code page 437 that is no UTF-8, without a hint", b"A\xa4ejo\tclaws\t7\t\t\t\tGone.\r\n", [], 0,
     [b"A\xa4ejo"], []),
    ("box drawing and Greek in UTF-8", BOM + "\u2554\u2550\u03b1\u00df\tclaws\t7\t\t\t\t\r\n".encode(), [], 0,
     [b"\xc9\xcd\xe0\xe1"], []),
    ("a character code page 437 lacks", BOM + "Gold\u20ac\tclaws\t7\t\t\t\t\r\n".encode(), [], 3, [],
     ["oquaedit: new.txt line 1: the character U+20AC (\u20ac) has no form in code page 437",
      "oquaedit: nothing was added to Monster.dat"]),
    ("a C1 control, named by its number alone", BOM + "A\u009bB\tclaws\t7\t\t\t\t\r\n".encode(), [], 3, [],
     ["oquaedit: new.txt line 1: the character U+009B has no form in code page 437",
      "oquaedit: nothing was added to Monster.dat"]),
    ("bytes that are no UTF-8 under --utf8", b"A\xa4ejo\tclaws\t7\t\t\t\t\r\n", ["--utf8"], 3, [],
     ["oquaedit: new.txt line 1: byte 2 (0xA4) is not UTF-8", "oquaedit: nothing was added to Monster.dat"]),
    ("UTF-16 little-endian", "Crab\tclaws\t7\t\t\t\t\r\n".encode("utf-16"), [], 3, [],
     ["oquaedit: new.txt begins as UTF-16 does, which --import does not read: save it as UTF-8 or as code page"
      " 437 text; nothing was changed"]),
    ("UTF-16 big-endian", b"\xfe\xff" + "Crab\tclaws\t7\t\t\t\t\r\n".encode("utf-16-be"), [], 3, [],
     ["oquaedit: new.txt begins as UTF-16 does"]),
    ("UTF-16 without its mark", "Crab\tclaws\t7\t\t\t\t\r\n".encode("utf-16-le"), [], 3, [],
     ["oquaedit: new.txt holds a NUL byte, as UTF-16 does"]),
    ("a spreadsheet's quoted cells", b'"Big ""Bad"" Crab"\t"claws"\t"7"\t\t\t\t"He gurgles ""mercy!"""\r\n', [],
     0, [b'Big "Bad" Crab'], []),
    ("a quote inside a cell that is not quoted", b'Crab "the Bad"\tclaws\t7\t\t\t\t\r\n', [], 0,
     [b'Crab "the Bad"'], []),
    ("a negative strength", b"Minus\tnone\t-107374182\t\t\t\t\r\n", [], 0, [b"Minus"], []),
    ("an overflowing strength with its paid values given", b"Huge\tnone\t107374183\t1\t2\t3\t\r\n", [], 0,
     [b"Huge"], []),
]


@pytest.mark.parametrize("case, data, options, code, names, errors", IMPORTS, ids=[c[0] for c in IMPORTS])
def test_import_reads_utf8_and_spreadsheet_cells_and_refuses_what_it_cannot_keep(tmp_path, case, data, options,
                                                                                  code, names, errors):
    (tmp_path / "new.txt").write_bytes(data)
    got, out, err = edit(tmp_path, "--import", *options, "new.txt")
    assert got == code, err
    lines = err.decode("utf-8", "replace").splitlines()
    assert len(lines) == len(errors) and all(line.startswith(e) for line, e in zip(lines, errors)), lines
    stored = records((tmp_path / "Monster.dat").read_bytes()) if names else []
    assert [m["name"] for m in stored] == names
    # An import that writes takes the directory's lock, whose file stays, as the door's does.
    assert sorted(os.listdir(tmp_path)) == (["Monster.dat", "OQUA.lck", "new.txt"] if names else ["new.txt"])


def test_quoted_cells_and_paid_values_are_read_as_written(tmp_path):
    (tmp_path / "new.txt").write_bytes(b'"Big ""Bad"" Crab"\tclaws\t"7"\t\t\t\t"He gurgles ""mercy!"""\r\n'
                                       b"Huge\tnone\t107374183\t1\t2\t3\t\r\n"
                                       b"Minus\tnone\t-107374182\t\t\t\t\r\n")
    assert edit(tmp_path, "--import", "new.txt")[0] == 0
    stored = records((tmp_path / "Monster.dat").read_bytes())
    assert stored[0]["death_statement"] == b'He gurgles "mercy!"' and stored[0]["strength"] == 7
    assert [(m["pearls"], m["experience"], m["hit_points"]) for m in stored[1:]] == \
        [(1, 2, 3), (-2147483640, -214748364, -53687091)]


# A roster whose every text begins with a quote or holds one, with code page 437 above 127 in each field.
QUOTED = [
    dict(name=b'"Big" Bad \x84', weapon=b'"', strength=3, pearls=1, experience=2, hit_points=3,
         death_statement=b'""'),
    dict(name=b'Crab "the \xdb"', weapon=b'\xe0"', strength=-5, pearls=-100, experience=-10, hit_points=-2,
         death_statement=b'"He gurgles ""mercy!""'),
    dict(name=b"Plain", weapon=b"fins", strength=0, pearls=0, experience=0, hit_points=0, death_statement=b""),
]


@pytest.mark.parametrize("options", [[], ["--utf8"]], ids=["code page 437", "UTF-8"])
def test_every_export_imports_to_the_same_bytes_in_either_form(tmp_path, options):
    board, empty = tmp_path / "board", tmp_path / "empty"
    board.mkdir()
    empty.mkdir()
    roster = b"".join(monster_image(**m) for m in ROSTER + QUOTED)
    (board / "Monster.dat").write_bytes(roster)
    assert edit(board, "--export", *options, "roster.txt")[0] == 0
    text = (board / "roster.txt").read_bytes()
    assert text.startswith(BOM) == bool(options)
    if options:
        assert "`!Kr\u00e4ken \u2591\u2592\u2588" in text.decode("utf-8")
    assert b'"""Big"" Bad' in text
    code, out, err = edit(empty, "--import", *options, board / "roster.txt")
    assert (code, err) == (0, b"")
    assert records((empty / "Monster.dat").read_bytes()) == records(roster)


def test_import_replace_puts_the_files_monsters_in_place_of_the_roster(tmp_path):
    old = b"".join(monster_image(name=n, strength=4, pearls=80, experience=8, hit_points=2) for n in (b"A", b"B"))
    (tmp_path / "Monster.dat").write_bytes(old)
    assert edit(tmp_path, "--export", "r.txt")[0] == 0
    text = (tmp_path / "r.txt").read_bytes()
    (tmp_path / "r.txt").write_bytes(text.replace(b"A\t\t4\t80", b"A\t\t9\t180"))
    code, out, err = edit(tmp_path, "--import", "--replace", "r.txt")
    assert (code, err) == (0, b"")
    assert out == b"2 monsters imported from r.txt to Monster.dat in place of its own\n"
    assert [(m["name"], m["strength"], m["pearls"]) for m in records((tmp_path / "Monster.dat").read_bytes())] == \
        [(b"A", 9, 180), (b"B", 4, 80)]
    # A file of no monsters, or one with a line that is none, changes nothing.
    for data, last in [(b"\r\n\r\n", "oquaedit: r.txt holds no monster, and --replace would empty the ocean;"
                                       " nothing was changed in Monster.dat"),
                       (b"A\tfins\t4\t\t\t\t\r\nbad line\r\n", "oquaedit: nothing was changed in Monster.dat")]:
        (tmp_path / "r.txt").write_bytes(data)
        before = (tmp_path / "Monster.dat").read_bytes()
        code, out, err = edit(tmp_path, "--import", "--replace", "r.txt")
        assert (code, out) == (3, b"") and err.decode().splitlines()[-1] == last
        assert (tmp_path / "Monster.dat").read_bytes() == before


@pytest.mark.parametrize("arguments, problem", [
    (["--import", "--replace"], "--import needs a FILE"),
    (["--export", "--replace", "r.txt"], "--export does not take --replace here"),
    (["--import", "--utf8", "--utf8", "r.txt"], "--import does not take --utf8 here"),
    (["--import", "--force", "r.txt"], "--import does not take --force"),
])
def test_the_roster_options_refuse_what_they_do_not_take(tmp_path, arguments, problem):
    assert edit(tmp_path, *arguments) == (2, b"", f"oquaedit: {problem} (oquaedit --help shows the usage)\n".encode())


def test_export_to_standard_output_writes_the_roster_there_and_no_file(tmp_path):
    (tmp_path / "Monster.dat").write_bytes(b"".join(monster_image(**m) for m in ROSTER))
    code, out, err = edit(tmp_path, "--export", "-")
    assert (code, err) == (0, b"")
    assert out == b"".join(line_of(m) for m in ROSTER)
    assert os.listdir(tmp_path) == ["Monster.dat"]


@pytest.mark.parametrize("make, kind", [
    (lambda p: os.mkfifo(p), "a FIFO"),
    (lambda p: p.symlink_to("elsewhere.txt"), "a symbolic link"),
    (lambda p: p.symlink_to("/dev/null"), "a symbolic link"),
], ids=["fifo", "link", "link-to-device"])
def test_export_refuses_a_target_that_is_no_regular_file(tmp_path, make, kind):
    (tmp_path / "Monster.dat").write_bytes(monster_image(name=b"Crab"))
    (tmp_path / "elsewhere.txt").write_bytes(b"kept")
    make(tmp_path / "out")
    before = os.lstat(tmp_path / "out")
    assert edit(tmp_path, "--export", "out") == (
        3, b"", f"oquaedit: out is {kind}: --export writes a regular file, or standard output for -; nothing was"
                " written\n".encode())
    after = os.lstat(tmp_path / "out")
    assert (after.st_mode, after.st_ino) == (before.st_mode, before.st_ino)
    assert (tmp_path / "elsewhere.txt").read_bytes() == b"kept"
