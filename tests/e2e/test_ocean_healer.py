"""The healers over a real line, reached from the ocean: a Wild Time once a visit,
healing bought at 5 pearls per level per hit point, and the record written back."""

import re

from conftest import decode_record, into_ocean, leave_game, settle


def healer_menu(door):
    door.send("H")
    return settle(door, "Healer's Menu")


def numbers(pattern, text):
    found = re.search(pattern, text)
    assert found, f"{pattern!r} not in\n{text}"
    return [int(group.replace(",", "")) for group in found.groups()]


def test_wild_time_once_then_healing_from_the_ocean(world, door_run):
    world.set_player(0, hit_points=5, level=2, gold=500)
    door = door_run(world, seed=9)
    into_ocean(door)

    text = healer_menu(door)
    hit_points, most = numbers(r"You are at (\d+) of (\d+) hitpoints", text)
    (pearls,) = numbers(r"You have ([\d,]+) pearls", text)
    assert hit_points == 5
    door.send("W")
    door.wait_for("You have pressed W for Wild Time")
    door.send(" ")
    door.wait_until(lambda: door.shown("You are a daddy!") or door.shown("at the wrong time."),
                    what="the end of the spawning")
    spawned = door.text()
    assert "and begins to kiss you very passionately." in spawned
    assert "She grabs you and pulls you close" in spawned
    hatched = "An egg has hatched! You are a daddy!" in spawned
    assert hatched or "Sorry No children. You must have spawned at the wrong time." in spawned
    door.send(" ")
    settle(door, "Ocean Menu")

    healer_menu(door)
    door.send("W")
    door.wait_for("The healer isn't in the mood. Try again tomorrow")
    door.send(" ")
    settle(door, "Ocean Menu")

    healer_menu(door)
    door.send("H")
    door.wait_for(f"We have healed {most - 5} hitpoints.")
    door.send(" ")
    ocean = settle(door, "Ocean Menu")
    assert f"You have {most} of {most} hitpoints" in ocean
    price = (most - 5) * 2 * 5
    assert numbers(r"You are carrying ([\d,]+) pearls!", ocean) == [pearls - price]

    door.send("Q")
    leave_game(door)
    record = decode_record(world.players()[0])
    assert record["hit_points"] == record["max_hit_points"]
    assert record["times_spawned"] == 1
    assert record["kids"] == (1 if hatched else 0)
    news = (world.host / "LogNow.txt").read_text("cp437") if (world.host / "LogNow.txt").exists() else ""
    assert ("`!Coral Blue has spawned a child!" in news) == hatched
