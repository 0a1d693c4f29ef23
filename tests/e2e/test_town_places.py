"""The town as a caller plays it: the bank, the Water Pixie stand and the shell renter.

Each test plays a whole visit of oqua over the caller's pseudo-terminal and
then looks at what the visit left in the host directory: the player record,
the drop file, the inn marker and the played-today registry.
"""

from conftest import decode_record


def enter_main_menu(door):
    """Through the three story screens and past the post office, to the main menu."""
    door.wait_for("You take a leisurely walk along the beach")
    door.send(" ")
    door.wait_for("You begin to dream.")
    door.send(" ")
    door.wait_for("You have been warned!")
    door.send(" ")
    door.wait_for("Would you like to stop at the Post Office first? Y/n")
    door.send("N")
    door.wait_for("OQUA Main Menu")


def into_the_bank(door):
    """From the main menu past the teller's greeting to the bank's menu."""
    door.send("Y")
    door.wait_for("You swim to the surface and find a bank teller")
    door.send(" ")
    door.wait_for("You have 1,000 Gold in the bank.")


def deposit(door, keys, amount):
    """D at the bank, the amount typed as these keys, and the teller's thanks for what was read."""
    door.send("D")
    door.wait_for("How much would you like to deposit? (1 for All)")
    door.send(keys)
    door.wait_for(f"Thanks for depositing {amount} gold!")


def leave_from_main_menu(door):
    """Quit, wake up on the beach, and the program's normal end."""
    door.send("Q")
    door.wait_for("You awaken on the beach.")
    door.send(" ")
    assert door.wait_exit() == 0


def test_a_water_pixie_bought_goes_back_to_the_host_as_a_fairy(world, door_run):
    door = door_run(world)
    enter_main_menu(door)
    door.send("G")
    door.wait_for("Dolphin's Rest Menu")
    door.send("W")
    door.wait_for("Buy a Water Pixie")
    door.send("B")
    door.wait_for("Would you like to buy one?")
    assert "For you one Water Pixie will only cost 100 Pearls." in door.text()
    door.send("Y")
    door.wait_for("Thanks for the business!")
    door.send(" ")
    door.send("Q")
    door.wait_for("Dolphin's Rest Menu")
    door.send("Q")
    door.wait_for("OQUA Main Menu")
    leave_from_main_menu(door)

    lines = world.drop_file()
    assert len(lines) == 14
    assert lines[3] == "FAIRY YES"
    assert decode_record(world.players()[0])["gold"] == 400


def test_the_bank_keeps_a_deposit_and_the_rowboats_tip(world, door_run):
    door = door_run(world)
    enter_main_menu(door)
    into_the_bank(door)
    deposit(door, "1\r", 500)
    door.send(" ")
    door.wait_for("You have 1,500 Gold in the bank.")
    door.send("T")
    door.wait_for("30 pearls.")
    door.send(" ")
    door.wait_for("You dive back down to the deep waters")
    door.send(" ")
    door.wait_for("OQUA Main Menu")
    leave_from_main_menu(door)

    record = decode_record(world.players()[0])
    assert record["gold"] == 30
    assert record["bank_gold"] == 1500


def test_a_backspace_sent_as_del_takes_back_the_last_digit_of_a_deposit(world, door_run):
    door = door_run(world)
    enter_main_menu(door)
    into_the_bank(door)
    deposit(door, "55\x7f\r", 5)
    assert b"55\b \b\r\n" in door.output()
    door.send(" ")
    door.wait_for("You have 1,005 Gold in the bank.")
    door.send("Q")
    door.wait_for("You dive back down to the deep waters")
    door.send(" ")
    door.wait_for("OQUA Main Menu")
    leave_from_main_menu(door)
    record = decode_record(world.players()[0])
    assert (record["gold"], record["bank_gold"]) == (495, 1005)


def test_a_rented_shell_ends_the_visit_and_leaves_the_marker(world, door_run):
    world.set_player(0, gold=5000)
    (world.module / "LORD35.YES").write_bytes(b"")
    door = door_run(world)
    enter_main_menu(door)
    door.send("G")
    door.wait_for("Dolphin's Rest Menu")
    door.send("G")
    door.wait_for("So you want one? Y/n")
    assert "For you it will only cost 1000 pearls!" in door.text()
    door.send("Y")
    door.wait_for("The knowledge that you are SAFE helps you rest!")
    door.send(" ")
    assert door.wait_exit() == 0
    assert "You awaken on the beach." not in door.text()

    marker = (world.host / "Out.0").read_bytes()
    command = f"{world.module}/oqua * {world.host}/"
    assert marker == b"is staying at the Dolphin's Rest.\r\n" + command.encode() + b"\r\n"
    assert decode_record(world.players()[0])["gold"] == 4000
    assert len(world.drop_file()) == 14
    registry = world.module / "OQUA.log"
    assert not registry.exists() or b"0" not in registry.read_bytes().split(b"\r\n")

    # Not recorded as having played today: the same player is let in again.
    again = door_run(world)
    enter_main_menu(again)
    assert "You have already played today!" not in again.text()
    leave_from_main_menu(again)
    assert (world.module / "OQUA.log").read_bytes() == b"0\r\n"
