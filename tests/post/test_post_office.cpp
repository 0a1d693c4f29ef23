/* The post office menu, the player list, the Mystic Dolphin and the
 * new-mail notice. */

#include <gtest/gtest.h>

#include <string>

#include "tests/post/post_fixture.h"

namespace {

std::string shown_text()
{
    return harness_plain(harness_output());
}

TEST_F(PostWorld, ThePlayerListMarksMermaidsMermenAndWhoIsOnLine)
{
    play(" ", list_players);
    std::string shown = shown_text();
    // The empty slot 2 is passed over but keeps its number, so Marina stays 3, the number to type
    // when writing to her.
    EXPECT_TRUE(contains(shown, "0 Mermaid Coral\r\n1 Merman  Bill   On\r\n3 Mermaid Marina\r\n"));
    EXPECT_FALSE(contains(shown, "2 Merman"));
    EXPECT_TRUE(contains(shown, "Press any key to continue."));
}

TEST_F(PostWorld, ThePlayerListLineCarriesTheColoursOfItsParts)
{
    play(" ", list_players);
    // The raw bytes are compared because the colours are the point: bright yellow for the number,
    // bright blue for the kind, plain green for the name and bright red for "On".
    EXPECT_TRUE(contains(harness_output(), "\x1b[1;33m1 \x1b[1;34mMerman  \x1b[0;32mBill   \x1b[1;31mOn"));
}

TEST_F(PostWorld, WritingShowsThePlayerListFirstAndLeavesThePagePauseOn)
{
    // Starting with the pause off makes the last check mean something: post_office itself must
    // have turned it on.
    door_state.page_pause = false;
    // W opens writing, the space passes the player list's pause, 1 and Enter choose Bill, Escape
    // ends the letter, the space passes the pause after sending and Q leaves.
    play("W 1\r\x1b Q", post_office);
    std::string shown = shown_text();
    const std::string list = "1 Merman  Bill", question = "Number of person to whom you wish to send : ";
    ASSERT_TRUE(contains(shown, list));
    EXPECT_TRUE(contains(shown, question));
    EXPECT_LT(shown.find(list), shown.find(question));
    EXPECT_EQ(read_file(module + "1.1"), "0\r\nCoral\r\n");
    EXPECT_TRUE(door_state.page_pause);
}

TEST_F(PostWorld, ReadingLeavesThePagePauseOnAndEnterLeavesTheMenu)
{
    door_state.page_pause = false;
    // A small r works like a capital, the space passes the "No mail Found!" pause and Enter alone
    // leaves the menu.
    play("r \r", post_office);
    std::string shown = shown_text();
    EXPECT_TRUE(contains(shown, "OQUA Post Office"));
    EXPECT_TRUE(contains(shown, "<L> List Lord Players\r\n<W> Write mail\r\n<R> Read mail\r\n"
                                "<V> Visit Mystic Dolphin\r\n<Q> Quit"));
    EXPECT_TRUE(contains(shown, "No mail Found!"));
    EXPECT_TRUE(door_state.page_pause);
}

TEST_F(PostWorld, TheNoticeTellsOfLetterOneOnly)
{
    write_file(module + "0.2", letter("1", "Bill\r\n"));
    // With no keys at all, the notice must neither print nor wait; asking for one key would fail
    // the test.
    play("", new_mail_notice);
    EXPECT_EQ(shown_text(), "");
    write_file(module + "0.1", letter("1", "Bill\r\n"));
    play(" ", new_mail_notice);
    EXPECT_TRUE(contains(shown_text(), "You have new Mail.  Check in at the post office."));
}

class Dolphin : public PostWorld {
  protected:
    void SetUp() override
    {
        PostWorld::SetUp();
        player.level = 12;
        // Level 12 makes the price 12 * 12 * 1000 = 144,000, so the player can pay exactly once.
        player.gold = 144000;
        // A file Out with a player's number marks that player as staying at an inn; throwing
        // someone out removes it.
        write_file(host + "Out.1", "is staying at the Dolphin's Rest.\r\n");
        write_file(host + "Out.0", "is staying at the Dolphin's Rest.\r\n");
    }
};

// H asks for the service, Enter pays, the space passes the player list, 1 and Enter name Bill,
// another space passes the pause and Q leaves.
TEST_F(Dolphin, ThrowsAPlayerOutForLevelSquaredThousandsOfPearls)
{
    // Enter at the question pays; the exact price is enough.
    play("H\r 1\r Q", mystic_dolphin);
    std::string shown = shown_text();
    EXPECT_TRUE(contains(shown, "So you want someone thrown out of an INN!\r\n"
                                "It will cost you 144,000 pearls for this task.\r\n"
                                "Will You Pay? Y/n"));
    EXPECT_TRUE(contains(shown, "Make your Choice"));
    EXPECT_TRUE(contains(shown, "The Coward has been removed from hiding just for you!"));
    EXPECT_EQ(player.gold, 0);
    EXPECT_FALSE(file_exists(host + "Out.1"));
    EXPECT_TRUE(file_exists(host + "Out.0"));
}

TEST_F(Dolphin, ThePriceGrowsWithTheSquareOfTheLevelAndStaysIn32Bits)
{
    // Levels 1465 and 1466 stand on either side of the limit: 1465 squared times 1000 is
    // 2,146,225,000 and still fits, while 1466 gives 2,149,156,000 and is held at 2,147,483,647.
    const struct {
        int16_t level;
        const char* price;
    } cases[] = {
        {1, "1,000"}, {12, "144,000"}, {1465, "2,146,225,000"}, {1466, "2,147,483,647"}, {32767, "2,147,483,647"},
    };
    for (const auto& c : cases) {
        player.level = c.level;
        // N turns the offer down, so the price is seen at every level whatever gold the player
        // has.
        play("hnq", mystic_dolphin);
        std::string asked = "It will cost you " + std::string(c.price) + " pearls";
        EXPECT_TRUE(contains(shown_text(), asked)) << c.level;
    }
}

TEST_F(Dolphin, RefusalsChangeNothing)
{
    // 143,999 is one pearl short of the price. The first two refusals end the visit after their
    // pause and need no Q; the other two go back to the menu. Bill has no marker here, and -7
    // matches none.
    const struct {
        const char* what;
        int32_t gold;
        const char* keys;
        const char* line;
    } cases[] = {
        {"too little money", 143999, "HY ", "You don't have the money!"},
        {"picking oneself", 144000, "HY 0\r ", "Don't waste my time by picking yourself!"},
        {"nobody at an inn", 144000, "HY 2\r Q", "That character is NOT away at an INN"},
        {"a number of nobody", 144000, "HY -7\r Q", "That character is NOT away at an INN"},
    };
    for (const auto& c : cases) {
        // Gold is set afresh for each case and compared after it, so a refusal that charged the
        // player would show.
        player.gold = c.gold;
        play(c.keys, mystic_dolphin);
        EXPECT_TRUE(contains(shown_text(), c.line)) << c.what;
        EXPECT_EQ(player.gold, c.gold) << c.what;
        EXPECT_TRUE(file_exists(host + "Out.1")) << c.what;
        EXPECT_TRUE(file_exists(host + "Out.0")) << c.what;
    }
}

TEST_F(Dolphin, QAtTheQuestionLeavesAndNShowsTheMenuAgain)
{
    // Q must end the whole visit: if it only went back to the menu, the keys would run out and
    // play would fail. After N the menu asks again, and Enter leaves it.
    play("HQ", mystic_dolphin);
    play("HN\r", mystic_dolphin);
    EXPECT_EQ(player.gold, 144000);
    EXPECT_TRUE(file_exists(host + "Out.1"));
}

TEST_F(Dolphin, AnEmptyTargetTestsTheMarkerOfPlayerZero)
{
    // The caller is moved off number 0, since an empty target counts as 0 and would otherwise be
    // refused as picking oneself.
    drop_info.player_number = 3;
    play("HY \r Q", mystic_dolphin);
    EXPECT_FALSE(file_exists(host + "Out.0"));
    EXPECT_EQ(player.gold, 0);
}

}   // namespace
