// The working copy of the host's player file read in every order: the list
// reads it front to back without seeking, the Mystic Dolphin and mail pick
// single records anywhere, and a new copy starts afresh.

#include <gtest/gtest.h>

#include "game/game.h"
#include "platform/bytes.h"
#include "tests/game/game_fixture.h"
#include "tests/support/harness.h"

/* A player file of players named "Diver 0" to "Diver n-1". */
static void write_divers(const std::string& path, int players)
{
    std::string bytes;
    for (int k = 0; k < players; k++) {
        uint8_t record[player_record_size] = {};
        put_short_string(record, "Diver " + std::to_string(k), 71);
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    write_file(path, bytes);
}

/* The name of record k as read from the copy; empty when it is no record. */
static std::string name_at(long k)
{
    PlayerRecord record;
    return read_player_copy(k, record) ? record.name : "";
}

TEST(PlayerCopyOrder, RecordsInOrderThenAnywhereThenInOrderAgain)
{
    TinyWorld world = tiny_world(1);
    write_divers(world.host + "PLAYER.DAT", 40);
    open_player_copy();
    for (long k = 0; k < 40; k++)
        ASSERT_EQ(name_at(k), "Diver " + std::to_string(k));
    const long anywhere[] = {17, 3, 3, 39, 0, 38, 21};
    for (long k : anywhere)
        EXPECT_EQ(name_at(k), "Diver " + std::to_string(k));
    EXPECT_EQ(name_at(40), "");
    for (long k = 22; k < 40; k++)
        ASSERT_EQ(name_at(k), "Diver " + std::to_string(k));
    close_player_copy();
}

TEST(PlayerCopyOrder, ANewCopyIsCountedAndReadAfresh)
{
    TinyWorld world = tiny_world(1);
    write_divers(world.host + "PLAYER.DAT", 5);
    open_player_copy();
    EXPECT_EQ(name_at(0), "Diver 0");
    EXPECT_EQ(name_at(1), "Diver 1");
    close_player_copy();
    EXPECT_EQ(player_copy_count(), 0);
    EXPECT_EQ(name_at(2), "");
    write_divers(world.host + "PLAYER.DAT", 3);
    open_player_copy();
    EXPECT_EQ(player_copy_count(), 3);
    EXPECT_EQ(name_at(2), "Diver 2");
    EXPECT_EQ(name_at(0), "Diver 0");
    EXPECT_EQ(name_at(3), "");
    close_player_copy();
}

TEST(PlayerCopyOrder, TheListsSummaryHoldsWhatTheWholeRecordHolds)
{
    struct Case {
        uint8_t name_length;   // the length byte as stored, over the capacity too
        uint8_t sex;
        uint8_t online;
    };
    const Case cases[] = {{0, 0, 0}, {1, 5, 1}, {12, 5, 0}, {71, 0, 7}, {200, 5, 1}, {255, 0, 0}};
    TinyWorld world = tiny_world(1);
    std::string bytes;
    for (const Case& c : cases) {
        uint8_t record[player_record_size];
        for (int i = 0; i < player_record_size; i++)
            record[i] = static_cast<uint8_t>('a' + i % 26);
        record[0] = c.name_length;
        record[162] = c.sex;
        record[170] = c.online;
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    write_file(world.host + "PLAYER.DAT", bytes);
    open_player_copy();
    for (long k = 0; k < static_cast<long>(std::size(cases)); k++) {
        PlayerRecord record;
        PlayerSummary summary;
        ASSERT_TRUE(read_player_summary(k, summary));
        ASSERT_TRUE(read_player_copy(k, record));
        EXPECT_EQ(std::string(summary.name, summary.name_length), record.name) << k;
        EXPECT_EQ(summary.sex, record.sex) << k;
        EXPECT_EQ(summary.online, record.online) << k;
    }
    PlayerSummary beyond;
    EXPECT_FALSE(read_player_summary(static_cast<long>(std::size(cases)), beyond));
    close_player_copy();
}
