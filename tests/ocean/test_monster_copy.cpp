// The roster's record format and the player's working copy of it.

#include <set>

#include "tests/ocean/ocean_fixture.h"

// Strength 7 gives 7 * 20 = 140 pearls, 7 * 2 = 14 experience and 7 / 2 = 3 hitpoints. Numbers are
// stored as four bytes, lowest first, so 140 is 8C 00 00 00. A text is a length byte followed by a
// field of fixed size: the name fills bytes 0 to 60, which puts the strength at 61. These offsets
// are the file format, so a change here makes existing rosters unreadable.
TEST(MonsterRecordFormat, EditorRecordOfStrengthSevenHasItsBytesAtFixedOffsets)
{
    MonsterRecord m;
    m.name = "Eel";
    m.strength = 7;
    derive_monster_values(m);
    EXPECT_EQ(m.pearls, 140);
    EXPECT_EQ(m.experience, 14);
    EXPECT_EQ(m.hit_points, 3);

    uint8_t bytes[monster_record_size];
    encode_monster_record(m, bytes);
    const uint8_t name[] = {0x03, 'E', 'e', 'l'};
    const uint8_t strength[] = {0x07, 0x00, 0x00, 0x00};
    const uint8_t pearls[] = {0x8C, 0x00, 0x00, 0x00};
    const uint8_t experience[] = {0x0E, 0x00, 0x00, 0x00};
    const uint8_t hit_points[] = {0x03, 0x00, 0x00, 0x00};
    EXPECT_EQ(0, memcmp(bytes, name, 4));
    EXPECT_EQ(0, memcmp(bytes + 61, strength, 4));
    EXPECT_EQ(0, memcmp(bytes + 65, pearls, 4));
    EXPECT_EQ(0, memcmp(bytes + 130, experience, 4));
    EXPECT_EQ(0, memcmp(bytes + 134, hit_points, 4));
}

// -7 / 2 must give -3, as C++ integer division does; a right shift would usually give -4.
TEST(MonsterRecordFormat, NegativeStrengthHalvesTowardZero)
{
    MonsterRecord m;
    m.strength = -7;
    derive_monster_values(m);
    EXPECT_EQ(m.hit_points, -3);
    EXPECT_EQ(m.pearls, -140);
}

// The name and the weapon hold 60 characters and the death statement 100. The weapon of 70 is cut
// to 60, and its length byte at 69 must say 60 as well, or a reader would run on into the
// experience at 130. The two extreme numbers check that all 32 bits and the sign survive.
TEST(MonsterRecordFormat, TextsRoundTripUpToTheirCapacity)
{
    MonsterRecord m;
    m.name = std::string(60, 'N');
    m.weapon = std::string(70, 'W');
    m.death_statement = std::string(100, 'D');
    m.strength = INT32_MIN;
    m.experience = INT32_MAX;
    uint8_t bytes[monster_record_size];
    encode_monster_record(m, bytes);
    EXPECT_EQ(bytes[0], 60);
    EXPECT_EQ(bytes[69], 60);
    EXPECT_EQ(bytes[138], 100);

    MonsterRecord back;
    decode_monster_record(bytes, back);
    EXPECT_EQ(back.name, m.name);
    EXPECT_EQ(back.weapon, std::string(60, 'W'));
    EXPECT_EQ(back.death_statement, m.death_statement);
    EXPECT_EQ(back.strength, INT32_MIN);
    EXPECT_EQ(back.experience, INT32_MAX);
}

// A length of 255 is more than the 60 bytes of the name field. Decoding must stop at 60, or the
// name would swallow the strength at byte 61 and the fields after it.
TEST(MonsterRecordFormat, LengthBytePastCapacityReadsOnlyTheField)
{
    uint8_t bytes[monster_record_size] = {};
    bytes[0] = 255;
    memset(bytes + 1, 'x', 60);
    bytes[61] = 9;
    MonsterRecord m;
    decode_monster_record(bytes, m);
    EXPECT_EQ(m.name, std::string(60, 'x'));
    EXPECT_EQ(m.strength, 9);
}

class MonsterCopy : public ::testing::Test {
  protected:
    void SetUp() override { start_at_sea(); }
    // Closes the copy even when an assertion ends a test early. Tests that have already closed it
    // rely on a second close being allowed.
    void TearDown() override { close_monster_copy(); }
};

TEST_F(MonsterCopy, MissingRosterIsReportedWithItsFullPathAndNothingIsCreated)
{
    harness_keys(" ");
    EXPECT_FALSE(open_monster_copy());
    std::string screen = seen();
    EXPECT_TRUE(contains(screen, "Notify sysop " + roster_path() + " is missing!"));
    EXPECT_TRUE(contains(screen, "Press any key to continue."));
    EXPECT_FALSE(file_exists(copy_path()));
    EXPECT_FALSE(file_exists(roster_path()));
}

// A record is 239 bytes, so 238 is the largest size that still holds none. Each size must be
// refused before a copy is made, and the roster must keep its bytes.
TEST_F(MonsterCopy, RosterWithoutAWholeRecordIsTreatedAsMissing)
{
    for (size_t size : {size_t(0), size_t(1), size_t(238)}) {
        write_file(roster_path(), std::string(size, 'x'));
        harness_keys(" ");
        EXPECT_FALSE(open_monster_copy()) << size;
        EXPECT_TRUE(contains(seen(), "Notify sysop " + roster_path() + " is missing!")) << size;
        EXPECT_FALSE(file_exists(copy_path())) << size;
        EXPECT_EQ(read_file(roster_path()), std::string(size, 'x'));
    }
}

TEST_F(MonsterCopy, CopyIsNamedForThePlayerAndDeletedOnClose)
{
    std::string roster = roster_bytes({sea_monster("Crab", 4, 2)});
    write_file(roster_path(), roster);
    drop_info.player_number = 8;
    ASSERT_TRUE(open_monster_copy());
    // A successful open prints nothing.
    EXPECT_EQ(seen(), "");
    EXPECT_EQ(read_file(door_state.module_dir + "Monster.8"), roster);
    close_monster_copy();
    EXPECT_FALSE(file_exists(door_state.module_dir + "Monster.8"));
    EXPECT_EQ(read_file(roster_path()), roster);
    // Closing again with no copy open must be accepted, since TearDown does the same after this
    // test.
    close_monster_copy();
}

TEST_F(MonsterCopy, CopyLeftBehindByAnEarlierVisitIsOverwritten)
{
    std::string roster = roster_bytes({sea_monster("Crab", 4, 2)});
    write_file(roster_path(), roster);
    // The leftover is longer than the one-record roster, so the comparison fails if the old file
    // is written over without first being cut to nothing.
    write_file(copy_path(), std::string(5000, 'z'));
    ASSERT_TRUE(open_monster_copy());
    EXPECT_EQ(read_file(copy_path()), roster);
}

TEST_F(MonsterCopy, RosterNameIsFoundWhateverItsCase)
{
    write_file(door_state.module_dir + "MONSTER.DAT", roster_bytes({sea_monster("Crab", 4, 2)}));
    ASSERT_TRUE(open_monster_copy());
    MonsterRecord m;
    script_random({0});
    pick_monster(m);
    EXPECT_EQ(m.name, "Crab");
}

// Two records make 478 bytes; 22 more give 500, and 500 / 239 must still count as 2. The draws are
// not scripted here, so that the range pick_monster asks for is what gets tested.
TEST_F(MonsterCopy, TrailingPieceIsNeverARecord)
{
    std::vector<MonsterRecord> two = {sea_monster("Crab", 4, 2), sea_monster("Eel", 6, 3)};
    for (size_t extra : {size_t(0), size_t(22)}) {
        write_file(roster_path(), roster_bytes(two) + std::string(extra, '\x7f'));
        ASSERT_TRUE(open_monster_copy());
        std::set<std::string> names;
        for (int i = 0; i < 200; i++) {
            MonsterRecord m;
            pick_monster(m);
            names.insert(m.name);
        }
        EXPECT_EQ(names, (std::set<std::string>{"Crab", "Eel"})) << "file of " << 478 + extra << " bytes";
        close_monster_copy();
    }
}

TEST_F(MonsterCopy, PickReadsTheDrawnRecord)
{
    write_file(roster_path(),
               roster_bytes({sea_monster("Crab", 4, 2), sea_monster("Eel", 6, 3), sea_monster("Shark", 30, 15)}));
    ASSERT_TRUE(open_monster_copy());
    MonsterRecord m;
    // A draw is the record's index counted from 0: 2 is the Shark, the third one. Going back to 0
    // afterwards shows that each pick finds its own place in the file and does not read on from
    // the last.
    script_random({2, 0});
    pick_monster(m);
    EXPECT_EQ(m.name, "Shark");
    EXPECT_EQ(m.strength, 30);
    EXPECT_EQ(m.hit_points, 15);
    EXPECT_EQ(m.pearls, 600);
    pick_monster(m);
    EXPECT_EQ(m.name, "Crab");
}

// The player's number in the file name keeps the copies apart. Closing the copy of player 3 must
// delete Monster.3 and leave Monster.8 alone, as another player may be using it.
TEST_F(MonsterCopy, TwoPlayersUseTwoCopies)
{
    write_file(roster_path(), roster_bytes({sea_monster("Crab", 4, 2)}));
    drop_info.player_number = 3;
    ASSERT_TRUE(open_monster_copy());
    EXPECT_TRUE(file_exists(door_state.module_dir + "Monster.3"));
    write_file(door_state.module_dir + "Monster.8", "another node's copy");
    close_monster_copy();
    EXPECT_FALSE(file_exists(door_state.module_dir + "Monster.3"));
    EXPECT_EQ(read_file(door_state.module_dir + "Monster.8"), "another node's copy");
}

// end_program deletes the copy although nothing calls close_monster_copy, and here it throws
// ProgramEnded so that the test goes on. The second pass matters most: a cleanup that works just
// once per process would leave that copy behind.
TEST_F(MonsterCopy, EachVisitOfOneProcessDeletesItsCopyAtTheEnd)
{
    for (int visit = 1; visit <= 2; visit++) {
        start_at_sea();
        write_file(roster_path(), roster_bytes({sea_monster("Crab", 4, 2)}));
        ASSERT_TRUE(open_monster_copy()) << "visit " << visit;
        ASSERT_TRUE(file_exists(copy_path())) << "visit " << visit;
        EXPECT_THROW(end_program(0), ProgramEnded) << "visit " << visit;
        EXPECT_FALSE(file_exists(copy_path())) << "visit " << visit;
    }
}
