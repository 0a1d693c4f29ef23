"""A busy board: 32 nodes play at once against one host directory and one
module directory, round after round, and nothing any node writes is lost or
mixed with another node's.

Every node plays one visit a round, each time for a new player: a visit that
banks some pearls and quits, a visit of a player who arrives dead without a
fairy (the news says so), or a visit that writes a letter to the same
recipient as everybody else. A last round brings the first round's players
back, and the registry turns them all away. A clean-up job that deletes the
lock files again and again while 16 nodes play costs no registry line and no
news entry either."""

import os
import threading
import time
from pathlib import Path

from conftest import (decode_record, drop_lines, make_module_dir, make_record, read_drop_file, read_player_file,
                      write_drop_file, write_monster_file, write_player_file)
from visit_driver import PipeVisit, run_pipe_visits

NODES = 32
ROUNDS = 6
RECIPIENT = 0
# With this seed the main menu's first passes bring no shark, no bag and no Great Dolphin.
SEED = 5
LONG_RULE = "`0" + "-=" * 37 + "-`2"
SHORT_RULE = "`0" + " " * 32 + "-=-=-`2"
TRANSIENT_ENDINGS = (".fil", ".lmp", ".mmp", ".tmp", ".now", ".new")


def handle(number):
    return f"Player {number}"


def kind(number):
    return ("bank", "death", "mail")[number % 3]


def deposit(number):
    """Each banker moves his own amount, so a record saved over another's shows."""
    return 10 + number


def intro():
    return [("Press any key", " ")] * 3


def bank_visit(number):
    wish = f"State your wish {handle(number)} : "
    return intro() + [
        ("Post Office first? Y/n", "n"), (wish, "Y"), ("Press any key", " "), (wish, "D"),
        ("deposit?", f"{deposit(number)}\r"), ("Thanks for depositing", ""), ("Press any key", " "),
        (wish, "Q"), ("Press any key", " "), (wish, "Q"), ("You awaken on the beach.", ""),
        ("Press any key", " ")]


def death_visit(number):
    return intro() + [
        ("Post Office first? Y/n", "n"), (f"State your wish {handle(number)} : ", "X"),
        ("Wow you are dead!", ""), ("Press any key", " ")]


def letter_text(number):
    return f"A letter from node to node, written by {handle(number)}"


def mail_visit(number):
    wish = f"State your wish {handle(number)} : "
    return intro() + [
        ("Post Office first? Y/n", "Y"), (wish, "W"), ("Press any key", " "),
        ("of person to whom you wish to send : ", f"{RECIPIENT}\r"), ("Esacape=Exit/Save", letter_text(number) + "\x1b"),
        ("Message Sent", ""), ("Press any key", " "), (wish, "Q"), (wish, "Q"), ("You awaken on the beach.", ""),
        ("Press any key", " ")]


def turned_away_visit(number):
    return intro() + [
        ("Post Office first? Y/n", "n"), ("You have already played today!", ""), ("Press any key", " ")]


SCRIPTS = {"bank": bank_visit, "death": death_visit, "mail": mail_visit}


def initial_record(number):
    if number == RECIPIENT:
        return make_record("Post Master", number=number)
    if kind(number) == "death":
        return make_record(handle(number), number=number, dead=5, hit_points=0)
    return make_record(handle(number), number=number)


def expected_record(number):
    """The record as the visit leaves it: only a banker's pearls move."""
    record = initial_record(number)
    if number == RECIPIENT or kind(number) != "bank":
        return record
    fields = decode_record(record)
    return make_record(handle(number), number=number, gold=fields["gold"] - deposit(number),
                       bank_gold=fields["bank_gold"] + deposit(number))


def leftovers(*directories):
    found = []
    for directory in directories:
        for entry in os.listdir(directory):
            stem, _, ending = entry.partition(".")
            own_stem = stem.startswith("Oqua") and stem[4:].isdigit()
            if ((stem.isdigit() or own_stem) and "." + ending in TRANSIENT_ENDINGS) or (
                    stem in ("OquaPLay", "Monster", "OquaINFO") and ending.isdigit()):
                found.append(entry)
    return found


def play_round(host, module, players, scripts, errors_dir):
    """One visit on every node at once; asserts that each ended with exit code 0 and wrote its drop file back."""
    environment = {k: v for k, v in os.environ.items() if k not in ("OQUA_CONSOLE", "OQUA_SEED")}
    environment["OQUA_SEED"] = str(SEED)
    visits = []
    for node, number in enumerate(players, start=1):
        write_drop_file(host, str(node), player_number=number, handle=handle(number),
                        first_name="Player", last_name=str(number))
        visits.append(PipeVisit(module, str(node), host, scripts(number), environment,
                                errors_dir / f"node{node}.{number}.err"))
    codes = run_pipe_visits(visits, timeout=60)
    assert codes == [0] * len(visits), "\n".join(v.report() for v, c in zip(visits, codes) if c != 0)
    for node, number in enumerate(players, start=1):
        lines = read_drop_file(host, str(node))
        assert len(lines) == 14
        assert lines[0] == str(number) and lines[5] == handle(number)
    return visits


def make_board(root, everybody):
    """LORD's directory with everybody's records, the module directory, and a directory for the nodes' logs."""
    host = root / "lord"
    host.mkdir()
    module = make_module_dir(root / "oqua")
    write_monster_file(module, [dict(name="Angry Crab")])
    write_player_file(host, [initial_record(number) for number in everybody])
    errors = root / "errors"
    errors.mkdir()
    return host, module, errors


def test_thirty_two_nodes_lose_no_entry_letter_or_record(tmp_path):
    everybody = range(NODES * ROUNDS + 1)
    host, module, errors = make_board(tmp_path, everybody)

    visits = []
    for round_number in range(ROUNDS):
        players = [1 + round_number * NODES + node for node in range(NODES)]
        visits += play_round(host, module, players, lambda n: SCRIPTS[kind(n)](n), errors)
    first_round = [1 + node for node in range(NODES)]
    visits += play_round(host, module, first_round, turned_away_visit, errors)
    played = [number for number in everybody if number != RECIPIENT]

    registry = (module / "OQUA.log").read_bytes().split(b"\r\n")
    assert registry[-1] == b""
    assert sorted(int(line) for line in registry[:-1]) == played

    news = (host / "LogNow.txt").read_bytes().decode("cp437").split("\r\n")
    assert news[-1] == ""
    entries = [news[i:i + 3] for i in range(0, len(news) - 1, 3)]
    assert all(entry[0] == LONG_RULE and entry[2] == SHORT_RULE for entry in entries), news
    deaths = [number for number in played if kind(number) == "death"]
    assert sorted(entry[1] for entry in entries) == sorted(
        f"`3{handle(n)} `2was found `3Dead `2on the beach apparently napping!" for n in deaths)

    writers = [number for number in played if kind(number) == "mail"]
    letters = sorted(Path(module).glob(f"{RECIPIENT}.*"), key=lambda p: int(p.suffix[1:]))
    assert [int(p.suffix[1:]) for p in letters] == list(range(1, len(writers) + 1))
    senders = []
    for letter in letters:
        lines = letter.read_bytes().decode("cp437").split("\r\n")
        sender = int(lines[0])
        assert lines == [str(sender), handle(sender), letter_text(sender), ""], letter
        senders.append(sender)
    assert sorted(senders) == writers

    assert leftovers(host, module) == []
    saved = read_player_file(host)
    assert len(saved) == len(everybody)
    wrong = [n for n in everybody if saved[n] != expected_record(n)]
    assert wrong == [], [(n, decode_record(saved[n])) for n in wrong[:5]]
    print(f"{NODES} nodes, {len(visits)} visits: {len(played)} registry lines, {len(entries)} news entries, "
          f"{len(letters)} letters, {len(everybody)} records")


def registry_numbers(module):
    registry = (module / "OQUA.log").read_bytes().split(b"\r\n")
    assert registry[-1] == b""
    return sorted(int(line) for line in registry[:-1])


def news_lines(host):
    news = (host / "LogNow.txt").read_bytes().decode("cp437").split("\r\n")
    assert news[-1] == ""
    return news[:-1]


def test_lock_files_deleted_in_a_loop_while_sixteen_nodes_play_lose_no_registry_line_or_news_entry(tmp_path):
    nodes, rounds = 16, 3
    everybody = range(nodes * rounds + 1)
    host, module, errors = make_board(tmp_path, everybody)
    stop = threading.Event()
    deleted = [0]

    def clean_up():
        """What a job that deletes *.lck does, as fast as it can without taking a core."""
        while not stop.is_set():
            for directory in (host, module):
                try:
                    (directory / "OQUA.lck").unlink()
                    deleted[0] += 1
                except FileNotFoundError:
                    pass
            time.sleep(0.001)

    # Bankers and the dead only: each adds a registry line, and each of the dead a news entry.
    scripts = {"bank": bank_visit, "death": death_visit, "mail": bank_visit}
    cleaner = threading.Thread(target=clean_up)
    cleaner.start()
    try:
        for round_number in range(rounds):
            players = [1 + round_number * nodes + node for node in range(nodes)]
            play_round(host, module, players, lambda n: scripts[kind(n)](n), errors)
    finally:
        stop.set()
        cleaner.join()
    played = [number for number in everybody if number != RECIPIENT]
    assert registry_numbers(module) == played, f"the lock files deleted {deleted[0]} times"
    dead = sorted(f"`3{handle(n)} `2was found `3Dead `2on the beach apparently napping!" for n in played
                  if kind(n) == "death")
    assert sorted(news_lines(host)[1::3]) == dead
    print(f"{nodes} nodes, {len(played)} visits, the lock files deleted {deleted[0]} times: {len(played)} registry "
          f"lines, {len(dead)} news entries")
