"""A visit cut off anywhere: the caller's line closed, SIGHUP, SIGTERM.

One scripted visit walks through every screen of the game: the story, the
post office (list, a letter read, a letter written, the Mystic Dolphin), the
main menu's information and character screens, the bank with a deposit, the
healer, the Dolphin's Rest, the ocean, the beach. It is cut off at each of
its prompts, by each of the three ends, either while the prompt waits or just
after the answer was typed. Every run must end within three seconds with
exit code 0, the record written back with only what the visit had changed,
the drop file written in full, the caller's terminal as the BBS left it, and
no working copy left for the next visit to trip over."""

import os
import signal
import struct
import termios
import time
from concurrent.futures import ThreadPoolExecutor

from conftest import PLAYER_FIELDS, Door, World, decode_record, drop_lines
from visit_driver import ScriptFollower, plain

# With this seed no encounter, bag or Great Dolphin interrupts the main menu's passes of this visit.
SEED = 5
WISH = "State your wish Coral Blue : "
GOLD = 5000
BANK = 1000
LETTER_TO_BILL = b"0\r\nCoral Blue\r\nHi Bill \r\nsee you\r\n"
PRICE = 1000      # the Mystic Dolphin's price at level 1
DEPOSIT = 100

# (text to wait for, keys to type, pearls carried and banked once the keys are taken)
VISIT = [
    ("Oquarine Door Interface", "", None),
    ("You take a leisurely walk", " ", None),
    ("You begin to dream", " ", None),
    ("You have been warned!", " ", None),
    ("Post Office first? Y/n", "Y", None),
    (WISH, "L", None), ("Press any key", " ", None),
    (WISH, "R", None), ("Press any key", " ", None), ("Answer Y/n", "n", None), ("No mail Found!", " ", None),
    (WISH, "W", None), ("Press any key", " ", None), ("to send : ", "1\r", None),
    ("Esacape=Exit/Save", "Hi Bill\rsee you\x1b", None), ("Message Sent", " ", None),
    (WISH, "V", None), (WISH, "H", None), ("Will You Pay? Y/n", "Y", None), ("Press any key", " ", None),
    ("Make your Choice", "2\r", (GOLD - PRICE, BANK)), ("removed from hiding", " ", None),
    (WISH, "Q", None), (WISH, "Q", None),
    (WISH, "I", None), ("Press any key", " ", None),
    (WISH, "V", None), ("Press any key", " ", None),
    (WISH, "Y", None), ("Press any key", " ", None), (WISH, "D", None),
    ("deposit?", f"{DEPOSIT}\r", (GOLD - PRICE - DEPOSIT, BANK + DEPOSIT)), ("Press any key", " ", None),
    (WISH, "Q", None), ("Press any key", " ", None),
    (WISH, "H", None), (WISH, "Q", None),
    (WISH, "G", None), (WISH, "Q", None),
    (WISH, "S", None), (WISH, "Q", None),
    (WISH, "Q", None), ("You awaken on the beach.", "", None), ("Press any key", " ", None),
]
ENDS = ("line closed", "SIGHUP", "SIGTERM")
MONEY_FIELDS = {"gold", "bank_gold"}
ONLINE_FIELDS = {"exit_clear_flag", "online"}


def money_before_step(step):
    """Pearls carried and banked while the visit waits at step."""
    money = (GOLD, BANK)
    for _, _, after in VISIT[:step]:
        money = after or money
    return money


def make_world(root):
    world = World(root)
    world.set_player(0, gold=GOLD, bank_gold=BANK)
    (world.host / "Out.2").write_bytes(b"is staying at the Dolphin's Rest.\r\nsomewhere\r\n")
    (world.module / "0.1").write_bytes(b"1\r\nBarnacle Bill\r\nHello there\r\n")
    return world


def wait_text(door, follower, deadline):
    """Follow the script until keys are due or it is done; None if the program ended or time ran out first."""
    while time.monotonic() < deadline:
        keys = follower.due_keys(plain(door.output()))
        if keys or follower.finished():
            return keys
        if door.process.poll() is not None:
            return None
        time.sleep(0.01)
    return None


def cut(door, end):
    if end == "line closed":
        door.hang_up()
    elif door.process.poll() is None:
        door.signal(signal.SIGHUP if end == "SIGHUP" else signal.SIGTERM)


def run_cut(root, step, end, after_answer):
    """One visit cut at step; the list of what went wrong, empty when nothing did."""
    world = make_world(root)
    before = world.players()[0]
    door = Door(world, seed=SEED, controlling=end != "line closed")
    problems = []
    try:
        # The cut's own prompt is only waited for: its keys are typed below, if at all.
        follower = ScriptFollower([(text, keys) for text, keys, _ in VISIT[:step]] + [(VISIT[step][0], "")])
        deadline = time.monotonic() + 30
        while not follower.finished():
            keys = wait_text(door, follower, deadline)
            if keys is None:
                return [f"step {step} {VISIT[step][0]!r} never came\n{plain(door.output())[-800:]}"]
            door.send(keys)
        keys = VISIT[step][1]
        if after_answer and keys:
            door.send(keys)
            time.sleep(0.005 * (step % 4))
        cut(door, end)
        started = time.monotonic()
        try:
            code = door.process.wait(10)
        except Exception:
            return [f"did not end after the cut\n{door.report()}"]
        took = time.monotonic() - started
        if took > 3:
            problems.append(f"took {took:.1f} s to end")
        if code != 0:
            problems.append(f"exit code {code}: {door.stderr()}")
        problems += check_record(before, world.players()[0], step, end, after_answer)
        problems += check_files(world, door, end)
    finally:
        door.close()
    return problems


def check_record(before, after, step, end, after_answer):
    """Only the pearls the visit moved and, after a hang-up, the host's on-line flags may differ."""
    problems = []
    old, new = decode_record(before), decode_record(after)
    unnamed = [i for i in range(len(before)) if before[i] != after[i] and not any(
        offset <= i < offset + struct.calcsize(fmt) for offset, fmt in PLAYER_FIELDS.values())]
    if unnamed or old["name"] != new["name"]:
        problems.append(f"bytes changed that the game never writes: {unnamed}")
    others = [f for f in PLAYER_FIELDS if f not in MONEY_FIELDS | ONLINE_FIELDS and old[f] != new[f]]
    if others:
        problems.append(f"fields changed: {others}")
    allowed = {money_before_step(step)}
    finished_normally = after_answer and step == len(VISIT) - 1
    if after_answer:
        allowed.add(money_before_step(step + 1))
    if (new["gold"], new["bank_gold"]) not in allowed:
        problems.append(f"pearls {new['gold']}, bank {new['bank_gold']}; expected one of {allowed}")
    flags = (new["exit_clear_flag"], new["online"])
    expected_flags = {(old["exit_clear_flag"], old["online"])} if end == "SIGTERM" else {(0, 0)}
    if finished_normally:
        expected_flags.add((old["exit_clear_flag"], old["online"]))
    if flags not in expected_flags:
        problems.append(f"on-line flags {flags}, expected {expected_flags}")
    return problems


def check_files(world, door, end):
    problems = []
    drop = world.drop_file()
    expected = drop_lines()
    if len(drop) != 14 or drop[:4] != expected[:4] or drop[5:] != expected[5:] or not 0 <= int(drop[4]) <= 60:
        problems.append(f"drop file {drop}")
    left = [name for name in os.listdir(world.module) if name in ("OquaPLay.0", "Monster.0", "0.fil", "0.lmp", "0.mmp")]
    left += [name for name in os.listdir(world.host) if name in ("Oqua0.tmp", "Oqua0.now", "OquaINFO.1")]
    if left:
        problems.append(f"left behind: {left}")
    letter = world.module / "1.1"
    if letter.exists() and letter.read_bytes() != LETTER_TO_BILL:
        problems.append(f"half a letter: {letter.read_bytes()!r}")
    registry = world.module / "OQUA.log"
    if registry.exists() and registry.read_bytes() != b"0\r\n":
        problems.append(f"registry {registry.read_bytes()!r}")
    paid = decode_record(world.players()[0])["gold"] <= GOLD - PRICE
    if (world.host / "Out.2").exists() == paid:
        problems.append("the Mystic Dolphin's fee and the inn marker disagree")
    if end != "line closed":
        settings = termios.tcgetattr(door.caller.slave)
        original = list(door.caller_settings)
        original[2] &= ~termios.HUPCL
        settings[2] &= ~termios.HUPCL
        if settings != original:
            problems.append("the caller's terminal settings were not restored")
    return problems


def test_a_visit_cut_off_at_any_prompt_loses_nothing(tmp_path):
    runs = []
    for step in range(len(VISIT)):
        for number, end in enumerate(ENDS):
            runs.append((step, end, (step + number) % 2 == 1))
    with ThreadPoolExecutor(max_workers=12) as pool:
        results = list(pool.map(lambda run: run_cut(tmp_path / f"{run[0]}-{run[1]}", *run), runs))
    failures = [(run, problems) for run, problems in zip(runs, results) if problems]
    print(f"{len(runs)} cuts over {len(VISIT)} prompts, {len(failures)} with faults")
    assert failures == [], "\n".join(f"step {s} {VISIT[s][0]!r}, {e}, after answer {a}: {p}"
                                     for (s, e, a), p in failures[:10])
