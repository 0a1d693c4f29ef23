"""One player on one node at a time.

A host that lets a player in twice, or a stale drop file, starts the same
player's visit on a second node while the first still plays. The second
visit ends at once, after its banner, without loading the record or making
a working copy; the first one's gains all reach the player file. The claim
that keeps the player to his node, Oqua<n>.in in LORD's directory, goes when
the visit ends, and a killed visit's claim keeps no one out."""

import fcntl

from conftest import PAUSE, decode_record, leave_game, main_menu, read_drop_file, settle, write_drop_file

ELSEWHERE = "You are already in the ocean on another node!"
LOGGED = ("oqua node 2: player 0 (Coral Blue) is already in the ocean on node 1; "
          "this visit ends without changing anything.\n")


def deposit(door, amount):
    """From the main menu into the bank, a deposit, and back to the main menu."""
    door.send("Y")
    settle(door, "Gold in the bank.")
    door.send("D")
    settle(door, "How much would you like to deposit?")
    door.send(f"{amount}\r")
    settle(door, "Gold in the bank.")
    door.send("Q")
    main_menu(door)


def module_files(world):
    return sorted(path.name for path in world.module.iterdir())


def test_a_second_visit_of_a_playing_player_ends_before_it_changes_anything(world, door_run):
    first = door_run(world)
    main_menu(first)
    assert (world.host / "Oqua0.in").read_bytes() == b"1\r\n"
    deposit(first, 200)
    files_before = module_files(world)

    write_drop_file(world.host, "2", minutes=30)
    second = door_run(world, args=["2", str(world.host)])
    second.wait_until(lambda: ELSEWHERE in second.sent() and PAUSE in second.sent().partition(ELSEWHERE)[2],
                      what="the line and its pause")
    assert "You take a leisurely walk" not in second.sent(), second.report()
    second.send(" ")
    assert second.wait_exit() == 0, second.report()
    assert second.stderr() == LOGGED, second.report()
    drop = read_drop_file(world.host, "2")
    assert drop[5] == "Coral Blue" and int(drop[4]) in (29, 30), drop
    assert module_files(world) == files_before
    assert world.players() == world.records, "the second visit wrote the record"

    deposit(first, 300)
    leave_game(first)
    stored = decode_record(world.players()[0])
    assert (stored["gold"], stored["bank_gold"]) == (0, 1500), first.report()
    assert world.players()[1:] == world.records[1:]
    assert (world.module / "OQUA.log").read_bytes() == b"0\r\n"
    assert not (world.host / "Oqua0.in").exists()


def test_a_killed_visits_claim_keeps_no_one_out_and_a_held_one_stays(world, door_run):
    killed = door_run(world)
    main_menu(killed)
    killed.process.kill()
    killed.wait_exit()
    assert (world.host / "Oqua0.in").read_bytes() == b"1\r\n"
    (world.host / "Oqua2.in").write_bytes(b"3\r\n")   # another killed visit's, of player 2
    held = open(world.host / "Oqua1.in", "wb")        # player 1 plays on node 4
    held.write(b"4\r\n")
    held.flush()
    fcntl.flock(held, fcntl.LOCK_EX)
    try:
        write_drop_file(world.host, "2")
        successor = door_run(world, args=["2", str(world.host)])
        main_menu(successor)
        assert (world.host / "Oqua0.in").read_bytes() == b"2\r\n"
        assert not (world.host / "Oqua2.in").exists()
        assert (world.host / "Oqua1.in").read_bytes() == b"4\r\n"
        leave_game(successor)
    finally:
        held.close()
    assert not (world.host / "Oqua0.in").exists()
    assert (world.module / "OQUA.log").read_bytes() == b"0\r\n"
