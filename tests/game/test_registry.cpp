// The daily date file and the played-today registry.

#include <gtest/gtest.h>

#include <algorithm>

#include "game/town/town.h"
#include "tests/game/game_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/nodes.h"

// Puts raw bytes into the date file and the registry of a small test world, calls the day and
// registry functions, and compares the files byte for byte afterwards. The date file decides
// whether the registry still counts: has_played_today looks for the player's own line only under
// today's date, and under another date it discards the registry. Tests about matching therefore
// store today() first. The expected date comes from the same local_date and date_text that the
// tests also call directly.
static std::string today()
{
    int year, month, day;
    local_date(year, month, day);
    return date_text(year, month, day);
}

TEST(DateText, JoinsYearMonthAndDayWithoutLeadingZeros)
{
    EXPECT_EQ(date_text(1995, 7, 31), "1995731");
    EXPECT_EQ(date_text(1995, 12, 31), "19951231");
    // The joined text cannot be turned back into a date: January 11 and November 1 both give
    // 1995111. It serves for comparing for equality, not for ordering or parsing.
    EXPECT_EQ(date_text(1995, 1, 11), "1995111");
    EXPECT_EQ(date_text(1995, 11, 1), "1995111");
}

TEST(IsNewDay, TheFirstRunEverWritesTodayAndCountsAsNew)
{
    TinyWorld world = tiny_world();
    EXPECT_TRUE(is_new_day());
    EXPECT_EQ(read_file(world.module + "OQUADate.fil"), today() + "\r\n");
    // The first call stored today's date, so the second finds a match and a day counts as new just
    // once.
    EXPECT_FALSE(is_new_day());
    EXPECT_EQ(read_file(world.module + "OQUADate.fil"), today() + "\r\n");
    EXPECT_TRUE(leftovers(world.module).empty());
}

TEST(IsNewDay, AnyOtherDateOrGarbageMakesANewDay)
{
    // The string that starts with a zero byte needs its explicit length, or it would be built
    // empty. The last entry is today's date behind a space, which must not be trimmed into a
    // match.
    const std::string contents[] = {
        "1995731\r\n",         "", "\r\n", std::string("\x00\xff\x1b[2J", 5), std::string(400, '9') + "\r\n",
        " " + today() + "\r\n"};
    for (const std::string& content : contents) {
        // A fresh world for each content, because the call rewrites the date file with today's
        // date.
        TinyWorld world = tiny_world();
        write_file(world.module + "OQUADate.fil", content);
        EXPECT_TRUE(is_new_day()) << content;
        EXPECT_EQ(read_file(world.module + "OQUADate.fil"), today() + "\r\n");
        EXPECT_TRUE(leftovers(world.module).empty());
    }
}

TEST(IsNewDay, ALineEndedByLFAloneStillMatches)
{
    TinyWorld world = tiny_world();
    write_file(world.module + "OQUADate.fil", today() + "\n");
    EXPECT_FALSE(is_new_day());
}

TEST(HasPlayedToday, MatchesWholeLinesOnly)
{
    struct Case {
        std::string registry;
        bool played;
    };
    // The player is number 12. 120 only begins with it, 012 only equals it as a number, and 1 and
    // 2 on separate lines must not join; a last line without a line end still counts.
    const Case cases[] = {
        {"120\r\n", false}, {" 12\r\n", false}, {"12 \r\n", false},           {"\r\n", false}, {"1\r\n2\r\n", false},
        {"012\r\n", false}, {"12\r\n", true},   {"3\r\n\r\n12\n7\r\n", true}, {"12", true},
    };
    for (const Case& c : cases) {
        TinyWorld world = tiny_world(12);
        // Without today's date the call would see a new day and remove the registry before looking
        // for the player.
        write_file(world.module + "OQUADate.fil", today() + "\r\n");
        write_file(world.module + "OQUA.log", c.registry);
        EXPECT_EQ(has_played_today(), c.played) << c.registry;
        EXPECT_TRUE(file_exists(world.module + "OQUA.log"));
        EXPECT_TRUE(leftovers(world.module).empty());
    }
}

TEST(HasPlayedToday, AnEmptyRegistryLineMatchesNobodyNotEvenPlayerZero)
{
    // Player 0 shows that a blank line is not read as the number zero.
    TinyWorld world = tiny_world(0);
    write_file(world.module + "OQUADate.fil", today() + "\r\n");
    write_file(world.module + "OQUA.log", "\r\n\r\n");
    EXPECT_FALSE(has_played_today());
    write_file(world.module + "OQUA.log", "0\r\n");
    EXPECT_TRUE(has_played_today());
}

TEST(HasPlayedToday, ANewDayEmptiesYesterdaysRegistry)
{
    TinyWorld world = tiny_world(12);
    write_file(world.module + "OQUADate.fil", "1995731\r\n");
    // Player 12 is listed, but under an old date, so the answer is no and the whole registry goes.
    write_file(world.module + "OQUA.log", "12\r\n4\r\n");
    EXPECT_FALSE(has_played_today());
    EXPECT_FALSE(file_exists(world.module + "OQUA.log"));
    EXPECT_EQ(read_file(world.module + "OQUADate.fil"), today() + "\r\n");
    EXPECT_TRUE(leftovers(world.module).empty());
}

TEST(HasPlayedToday, TheFirstVisitEverFindsNoRegistry)
{
    TinyWorld world = tiny_world(12);
    EXPECT_FALSE(has_played_today());
    EXPECT_TRUE(file_exists(world.module + "OQUADate.fil"));
    EXPECT_FALSE(file_exists(world.module + "OQUA.log"));
}

TEST(RecordPlayedToday, AddsThePlayerAfterEveryEarlierLine)
{
    TinyWorld world = tiny_world(12);
    record_played_today();
    EXPECT_EQ(read_file(world.module + "OQUA.log"), "12\r\n");
    // The lone LF after 120 comes back as CRLF, so earlier lines keep their text but not their
    // line ends.
    write_file(world.module + "OQUA.log", "3\r\n\r\n120\n");
    record_played_today();
    EXPECT_EQ(read_file(world.module + "OQUA.log"), "3\r\n\r\n120\r\n12\r\n");
    EXPECT_TRUE(leftovers(world.module).empty());
    // Recording worked without a date file; asking does not, since a missing date counts as a new
    // day.
    write_file(world.module + "OQUADate.fil", today() + "\r\n");
    EXPECT_TRUE(has_played_today());
}

TEST(RecordPlayedToday, NodesRecordingAtOnceLoseNobody)
{
    TinyWorld world = tiny_world();
    write_file(world.module + "OQUADate.fil", today() + "\r\n");
    const int nodes = 6, visits = 5;
    run_nodes_at_once(nodes, [](int n) {
        for (int v = 0; v < visits; v++) {
            // Every visit gets its own number, such as 32 for visit 2 of node 3; with fewer than
            // ten visits a node, no two coincide.
            drop_info.player_number = static_cast<uint16_t>(n * 10 + v);
            if (has_played_today())
                return 2;
            record_played_today();
        }
        return 0;
    });
    std::string registry = read_file(world.module + "OQUA.log");
    // The line break put in front lets the first line match the same pattern as the others, and
    // keeps 2 from being found inside 12.
    for (int n = 0; n < nodes; n++)
        for (int v = 0; v < visits; v++)
            EXPECT_TRUE(contains("\n" + registry, "\n" + std::to_string(n * 10 + v) + "\r\n")) << n * 10 + v;
    // Exactly 30 line ends, 6 nodes by 5 visits, rule out doubled lines that the search above
    // would accept.
    EXPECT_EQ(std::count(registry.begin(), registry.end(), '\n'), nodes * visits);
    EXPECT_TRUE(leftovers(world.module).empty());
}
