"""The ocean over a real line: battles won and lost, swimming away, the day's
fights running out, and the monster roster's working copy never left behind."""

import signal

from conftest import (PAUSE, answer_pause, decode_record, into_ocean, leave_game, main_menu, search_for_battle,
                      settle, write_monster_file)


def fights_left(text):
    for line in text.splitlines():
        if "fights left!" in line:
            return int(line.split("You have")[1].split("fights")[0])
    raise AssertionError(text)


def pearls_carried(text):
    for line in text.splitlines():
        if "You are carrying" in line:
            return int(line.split("carrying")[1].split("pearls")[0].replace(",", ""))
    raise AssertionError(text)


def copy_of(world):
    return world.module / "Monster.0"


def shrimp(**values):
    """A monster any blow kills: no hit points left from the start."""
    return dict(dict(name="Tiny Shrimp", strength=2, pearls=77, experience=33, hit_points=0), **values)


def test_battle_won_pays_the_monster_and_costs_one_fight(world, door_run):
    write_monster_file(world.module, [shrimp()])
    door = door_run(world, seed=7)
    assert fights_left(into_ocean(door)) == 15
    assert copy_of(world).exists()
    text, before = search_for_battle(door)
    assert "You are face to face with Tiny Shrimp" in text
    assert "Your instinct tells you You can do it!" in text
    door.send("A")
    door.wait_for(PAUSE)
    assert "You have bested the monster!" in door.text()
    assert "You find 77 pearls and recieve 33 experience" in door.text()
    ocean = settle(door, "Ocean Menu")
    assert fights_left(ocean) == 14
    gold = pearls_carried(ocean)
    assert gold == pearls_carried(before) + 77
    door.send("Q")
    main_menu(door)
    assert not copy_of(world).exists()
    leave_game(door)
    record = decode_record(world.players()[0])
    assert record["experience"] == 133
    assert record["dead"] == 0


def test_death_costs_a_tenth_of_the_experience_and_every_pearl_carried(world, door_run):
    world.set_player(0, hit_points=1, strength=0, defense=0, experience=100, bank_gold=1000)
    write_monster_file(world.module, [dict(name="Great White", strength=1000, weapon="Jaws", hit_points=5000)])
    door = door_run(world, seed=3)
    into_ocean(door)
    search_for_battle(door)
    for _ in range(20):
        door.send("A")
        door.wait_for(PAUSE)
        mark = len(door.output())
        door.send(" ")
        door.wait_until(lambda: b"has killed you!" in door.output()[mark:] or b"Battle Menu" in door.output()[mark:],
                        what="the next round")
        if b"has killed you!" in door.output()[mark:]:
            break
    assert "Great White has killed you!" in door.text()
    assert "You lose 10% of your experience" in door.text()
    assert "You lose all the pearls you were carrying" in door.text()
    settle(door, "You awaken on the beach.")
    answer_pause(door, "Wow you are dead!")
    assert "Wow you are dead!" in door.text()
    assert door.wait_exit() == 0
    assert not copy_of(world).exists()
    record = decode_record(world.players()[0])
    assert record["dead"] == 5
    assert record["gold"] == 0
    assert record["bank_gold"] == 1000
    assert record["experience"] == 90
    assert "was found `3Dead `2on the beach" in (world.host / "LogNow.txt").read_text("cp437")


def test_swimming_away_costs_no_fight(world, door_run):
    write_monster_file(world.module, [dict(name="Moray Eel", strength=20, hit_points=50)])
    door = door_run(world, seed=11)
    into_ocean(door)
    search_for_battle(door)
    door.send("S")
    text = settle(door, "Ocean Menu")
    assert fights_left(text) == 15
    door.send("Q")
    leave_game(door)
    assert not copy_of(world).exists()


def test_fights_run_out_after_fifteen_battles(world, door_run):
    write_monster_file(world.module, [shrimp()])
    door = door_run(world, seed=5)
    into_ocean(door)
    for fought in range(15):
        search_for_battle(door)
        door.send("A")
        door.wait_for(PAUSE)
        door.send(" ")
        door.wait_for(f"You have {14 - fought} fights left!")
    door.send("L")
    door.wait_for("You have fought all you can today come again tomorrow")
    assert "Battle Menu" not in door.text()
    text = settle(door, "Ocean Menu")
    assert fights_left(text) == 0
    door.send("Q")
    leave_game(door)
    assert decode_record(world.players()[0])["experience"] == 100 + 15 * 33


def test_missing_roster_is_reported_and_the_ocean_stays_shut(world, door_run):
    (world.module / "Monster.dat").unlink()
    door = door_run(world, seed=2)
    main_menu(door)
    door.send("S")
    door.wait_for_bytes(str(world.module / "Monster.dat"))
    door.wait_for("is missing!")
    main_menu(door)
    assert "Ocean Menu" not in door.output().decode("cp437")
    assert not copy_of(world).exists()
    assert not (world.module / "Monster.dat").exists()
    leave_game(door)


def test_visit_ended_at_sea_leaves_no_copy_and_saves_the_record(world, door_run):
    write_monster_file(world.module, [shrimp()])
    door = door_run(world, seed=7)
    into_ocean(door)
    search_for_battle(door)
    door.send("A")
    settle(door, "Ocean Menu")
    assert copy_of(world).exists()
    door.signal(signal.SIGTERM)
    assert door.wait_exit() == 0
    assert not copy_of(world).exists()
    assert decode_record(world.players()[0])["experience"] == 133
