// A hostile roster: Monster.dat with a trailing piece shorter than a record.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ocean/ocean.h"
#include "tests/game/game_fixture.h"

namespace {

/* One record as the editor writes it. */
std::string monster_bytes(const std::string& name, int32_t strength)
{
    // Pearls, experience and hitpoints are not set here: derive_monster_values works them out from
    // the strength, so that call has to come after the strength is set and before the record is
    // encoded.
    MonsterRecord monster;
    monster.name = name;
    monster.weapon = "claws";
    monster.death_statement = "It sinks.";
    monster.strength = strength;
    derive_monster_values(monster);
    uint8_t bytes[monster_record_size];
    encode_monster_record(monster, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Two whole records are followed by 100 bytes of 0xFF. If the count of records were rounded up, a
// third one could be drawn and its name would join the set. With 200 draws over two monsters, both
// are met and a stray third would show. The roster itself must come through unchanged, and the
// copy must be gone after the close.
TEST(HostileMonsterFile, ATrailingPieceIsNeverDrawnNorRead)
{
    TinyWorld world = tiny_world(7);
    std::string roster = monster_bytes("Angry Crab", 7) + monster_bytes("Moray Eel", 20) + std::string(100, '\xFF');
    write_file(world.module + "Monster.dat", roster);
    ASSERT_TRUE(open_monster_copy());
    seed_random(1);
    std::set<std::string> met;
    for (int battle = 0; battle < 200; battle++) {
        MonsterRecord monster;
        pick_monster(monster);
        met.insert(monster.name);
    }
    close_monster_copy();
    EXPECT_EQ(met, (std::set<std::string>{"Angry Crab", "Moray Eel"}));
    EXPECT_FALSE(file_exists(world.module + "Monster.7"));
    EXPECT_EQ(read_file(world.module + "Monster.dat"), roster);
}

// One byte less than a record leaves no monster to draw, so opening fails with the same notice as
// for an absent file. The space answers the notice's pause. No copy may be left, and the short
// roster must not be altered.
TEST(HostileMonsterFile, APieceWithoutOneWholeRecordIsReportedAsMissing)
{
    TinyWorld world = tiny_world(7);
    std::string piece = monster_bytes("Angry Crab", 7).substr(0, monster_record_size - 1);
    write_file(world.module + "Monster.dat", piece);
    harness_keys(" ");
    EXPECT_FALSE(open_monster_copy());
    std::string shown = harness_plain(harness_output());
    EXPECT_TRUE(contains(shown, "Notify sysop " + world.module + "Monster.dat is missing!"));
    EXPECT_FALSE(file_exists(world.module + "Monster.7"));
    EXPECT_EQ(read_file(world.module + "Monster.dat"), piece);
}

}   // namespace
