"""The post office over the caller's line: letters between visits, the
order of a mailbox, and the Mystic Dolphin."""

import os

from conftest import decode_record


def enter_game(door, post_office_first):
    """Through the intro story to the post office question, answered as asked."""
    for marker in ("off to sleep.", "breath underwater!", "You have been warned!"):
        door.wait_for(marker)
        door.send(" ")
    door.wait_for("Would you like to stop at the Post Office first? Y/n")
    door.send("Y" if post_office_first else "N")


def step(door, text, keys):
    """Wait until the caller sees text, then type keys."""
    door.wait_for(text)
    door.send(keys)


def leave_game(door):
    """From the main menu to the beach and back to the host game."""
    step(door, "OQUA Main Menu", "Q")
    step(door, "You awaken on the beach.", " ")
    assert door.wait_exit() == 0


def visit_as(world, door_run, number, handle):
    world.drop(player_number=number, handle=handle)
    return door_run(world)


def letter_to_barnacle_bill(world, door_run, keys, told="Message Sent"):
    """Coral Blue's visit that writes Barnacle Bill a letter of these keys, is told how it went, and goes back to
    the host game."""
    door = visit_as(world, door_run, 0, "Coral Blue")
    enter_game(door, post_office_first=True)
    step(door, "OQUA Post Office", "W")
    step(door, "1 Merman  Barnacle Bill", " ")
    step(door, "of person to whom you wish to send :", "1\r")
    step(door, "Writing Mail to Barnacle Bill", keys)
    step(door, told, " ")
    step(door, "OQUA Post Office", "Q")
    leave_game(door)
    return door


def test_a_letter_is_announced_read_in_a_later_visit_and_then_gone(world, door_run):
    letter_to_barnacle_bill(world, door_run, "Meet me at the reef\x1b")
    assert (world.module / "1.1").read_bytes() == b"0\r\nCoral Blue\r\nMeet me at the reef\r\n"

    door = visit_as(world, door_run, 1, "Barnacle Bill")
    enter_game(door, post_office_first=False)
    step(door, "You have new Mail.  Check in at the post office.", " ")
    step(door, "OQUA Main Menu", "P")
    step(door, "OQUA Post Office", "R")
    door.wait_for("A Message from Coral Blue")
    assert "Meet me at the reef" in door.text()
    door.send(" ")
    step(door, "Answer Y/n", "N")
    step(door, "No mail Found!", " ")
    assert not (world.module / "1.1").exists()
    step(door, "OQUA Post Office", "Q")
    door.wait_for("OQUA Main Menu")
    assert "You have new Mail." not in door.text()
    leave_game(door)


def test_a_backspace_sent_as_del_takes_back_a_letter_of_the_text(world, door_run):
    letter_to_barnacle_bill(world, door_run, "Reeff\x7f\rok\x7f\x7f\x7f~\x1b")
    assert (world.module / "1.1").read_bytes() == b"0\r\nCoral Blue\r\nReef \r\n~\r\n"


def test_letters_one_and_two_are_read_in_order(world, door_run):
    (world.module / "0.1").write_bytes(b"1\r\nBarnacle Bill\r\nfirst letter \r\n")
    (world.module / "0.2").write_bytes(b"2\r\nMarina\r\nsecond letter \r\n")
    door = door_run(world)
    enter_game(door, post_office_first=True)
    step(door, "OQUA Post Office", "R")
    door.wait_for("A Message from Barnacle Bill")
    assert "first letter" in door.text()
    door.send(" ")
    step(door, "Answer Y/n", "N")
    door.wait_for("A Message from Marina")
    assert "second letter" in door.text()
    door.send(" ")
    step(door, "Answer Y/n", "N")
    step(door, "No mail Found!", " ")
    assert not (world.module / "0.1").exists()
    assert not (world.module / "0.2").exists()
    step(door, "OQUA Post Office", "Q")
    leave_game(door)


def test_only_letter_two_waiting_is_not_read_and_kept(world, door_run):
    (world.module / "0.2").write_bytes(b"1\r\nBarnacle Bill\r\nlate letter \r\n")
    door = door_run(world)
    enter_game(door, post_office_first=True)
    step(door, "OQUA Post Office", "R")
    step(door, "No mail Found!", " ")
    assert "A Message from" not in door.text()
    step(door, "OQUA Post Office", "Q")
    leave_game(door)
    assert (world.module / "0.2").exists()


def test_the_mystic_dolphin_at_level_12_asks_144000_and_removes_the_marker(world, door_run):
    world.set_player(0, level=12, gold=200000)
    (world.host / "Out.1").write_bytes(b"is staying at the Dolphin's Rest.\r\n")
    door = door_run(world)
    enter_game(door, post_office_first=True)
    step(door, "OQUA Post Office", "V")
    step(door, "Have someone thrown out of an INN!", "H")
    door.wait_for("Will You Pay? Y/n")
    assert "It will cost you 144,000 pearls for this task." in door.text()
    door.send("Y")
    step(door, "2 Merman  Marina", " ")
    step(door, "Make your Choice", "1\r")
    step(door, "The Coward has been removed from hiding just for you!", " ")
    assert not (world.host / "Out.1").exists()
    step(door, "Have someone thrown out of an INN!", "Q")
    step(door, "OQUA Post Office", "Q")
    leave_game(door)
    assert decode_record(world.players()[0])["gold"] == 200000 - 144000


def test_the_mystic_dolphin_refuses_to_throw_out_yourself(world, door_run):
    world.set_player(0, level=2, gold=5000)
    (world.host / "Out.0").write_bytes(b"is staying at the Dolphin's Rest.\r\n")
    door = door_run(world)
    enter_game(door, post_office_first=True)
    step(door, "OQUA Post Office", "V")
    step(door, "Have someone thrown out of an INN!", "H")
    step(door, "It will cost you 4,000 pearls for this task.", "Y")
    step(door, "0 Merman  Coral Blue", " ")
    step(door, "Make your Choice", "0\r")
    step(door, "Don't waste my time by picking yourself!", " ")
    step(door, "OQUA Post Office", "Q")
    leave_game(door)
    assert (world.host / "Out.0").exists()
    assert decode_record(world.players()[0])["gold"] == 5000


def fill_mailbox(module, owner, letter):
    """Every number that a mailbox counts taken: 65,535 letters, links to a few files (a file system allows some
    65,000 links to one)."""
    first = None
    for k in range(1, 65536):
        name = module / f"{owner}.{k}"
        if k % 50000 == 1:
            first = name
            first.write_bytes(letter)
        else:
            os.link(first, name)


def test_a_letter_to_a_full_mailbox_is_refused_and_kept_as_the_writers_draft(world, door_run):
    waiting = b"2\r\nMarina\r\nhello \r\n"
    fill_mailbox(world.module, 1, waiting)
    door = letter_to_barnacle_bill(world, door_run, "Meet me at the reef\x1b",
                                   told="That mailbox is full!  Your letter was not sent.")
    assert b"Message Sent" not in door.output()
    assert (world.module / "0.new").read_bytes() == b"0\r\nCoral Blue\r\nMeet me at the reef\r\n"
    assert (world.module / "1.65535").read_bytes() == waiting
    assert decode_record(world.players()[0])["name"] == "Coral Blue"
    assert (world.module / "OQUA.log").read_bytes() == b"0\r\n"
