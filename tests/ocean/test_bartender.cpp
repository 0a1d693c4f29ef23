// The bartender of the Dolphin's Rest: his three answers and the hints he sells for tips.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ocean/ocean.h"
#include "tests/support/harness.h"

/* A visit of player 3 carrying the given pearls, in empty directories. */
static std::string bar_visit(int32_t gold, bool clean_mode = false)
{
    // The reset comes first, since what follows sets up the new visit on top of it.
    harness_reset();
    std::string dir = make_temp_dir();
    // Host and module files share one directory here, so a test can place a file for either side
    // through the single path returned.
    door_state.host_dir = dir;
    door_state.module_dir = dir;
    drop_info.player_number = 3;
    drop_info.handle = "Marina";
    drop_info.clean_mode = clean_mode;
    player.gold = gold;
    return dir;
}

// The beginning of the thanks for a small tip. The cases add the amount as the bartender
// understood it, which need not be what was typed.
static const char* const one_drink = "Oh boy a whole ";
static const char* const healer_hint = "The healers are rather promiscous but only with injured people!\r\n"
                                       "So next time you are hurt look for a Wild Time!\r\n";

// One tip: what is typed at the question, the pearls before and after, and the plain text that
// must follow the typed line.
struct TipCase {
    std::string typed;
    bool clean_mode;
    int32_t gold, gold_after;
    std::string answer;
};

TEST(TipBartender, TheBiggerTheTipTheBetterTheHint)
{
    const std::string drink = one_drink;
    // The steps lie at 1000, 500 and 100 pearls, and each is tried on both sides. From 100 to 499
    // the healer hint is given, but in clean mode the drink answer takes its place. A tip above
    // the player's pearls is refused and costs nothing, while one of exactly all 5000 is accepted.
    // Empty input, words, a number too large for 32 bits and a negative number all count as 0, so
    // -1000 cannot add pearls.
    const TipCase cases[] = {
        {"1000", false, 5000, 4000, "When a shark attacks you in town HIDE!\r\n"},
        {"1000", true, 5000, 4000, "When a shark attacks you in town HIDE!\r\n"},
        {"999", false, 5000, 4001, "I hear tell that rowboats can be Tipped.\r\n"},
        {"500", true, 5000, 4500, "I hear tell that rowboats can be Tipped.\r\n"},
        {"499", false, 5000, 4501, healer_hint},
        {"100", false, 5000, 4900, healer_hint},
        {"499", true, 5000, 4501, drink + "499 pearls. That might even buy me ONE Drink!\r\n"},
        {"100", true, 5000, 4900, drink + "100 pearls. That might even buy me ONE Drink!\r\n"},
        {"99", false, 5000, 4901, drink + "99 pearls. That might even buy me ONE Drink!\r\n"},
        {"5000", false, 5000, 0, "When a shark attacks you in town HIDE!\r\n"},
        {"5001", false, 5000, 5000, "You don't have that much!\r\n"},
        {"0", false, 0, 0, drink + "0 pearls. That might even buy me ONE Drink!\r\n"},
        {"", false, 0, 0, drink + "0 pearls. That might even buy me ONE Drink!\r\n"},
        {"plenty", false, 40, 40, drink + "0 pearls. That might even buy me ONE Drink!\r\n"},
        {"99999999999", false, 40, 40, drink + "0 pearls. That might even buy me ONE Drink!\r\n"},
        {"-1000", false, 40, 40, drink + "0 pearls. That might even buy me ONE Drink!\r\n"},
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE("tip \"" + c.typed + "\" clean " + std::to_string(c.clean_mode));
        bar_visit(c.gold, c.clean_mode);
        // Enter ends the amount and the space answers the pause that follows every reply, also the
        // refusal.
        harness_keys(c.typed + "\r ");
        tip_bartender();
        std::string shown = harness_plain(harness_output());
        EXPECT_EQ(player.gold, c.gold_after);
        // The typed text is echoed unchanged even where it counts as 0: after "plenty" the answer
        // still speaks of 0 pearls.
        EXPECT_TRUE(contains(shown, "How much will you tip? " + c.typed + "\r\n" + c.answer +
                                        " \r\nPress any key to continue."));
        // This guards clean mode: the words may appear with the healer hint and with no other
        // answer.
        EXPECT_TRUE(contains_when(shown, "Wild Time", c.answer == healer_hint));
    }
}

TEST(TipBartender, ShowsThePearlsWithoutCommas)
{
    // A seven-digit sum would show commas if the amount were formatted with thousands, as the
    // character view does.
    bar_visit(1234567);
    // An empty tip is enough, as only the lines before the answer matter here.
    harness_keys("\r ");
    tip_bartender();
    std::string sent = harness_output();
    EXPECT_EQ(sent.find('\x0c'), 0u) << "the tip begins on a clear screen";
    EXPECT_TRUE(contains(harness_plain(sent), "You have 1234567 pearls on you.\r\nHow much will you tip? "));
}

TEST(TipBartender, EachAnswerShowsInItsOwnColours)
{
    const struct {
        const char* typed;
        bool clean_mode;
        const char* answer;
    } cases[] = {
        {"1000", false, "When a shark attacks you in town `%HIDE!\r\n"},
        {"500", false, "I hear tell that rowboats can be Tipped.\r\n"},
        {"100", false,
         "The healers are rather promiscous but only with injured people!\r\n"
         "So next time you are hurt look for a Wild Time!\r\n"},
        {"7", true, "Oh boy a whole `!7 `3pearls. That might even buy me `%ONE Drink!\r\n"},
        {"9000", false, "`%You don't have that much!\r\n"},
    };
    // All cases start with 5000 pearls, so 9000 is the one that is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        bar_visit(5000, c.clean_mode);
        harness_keys(std::string(c.typed) + "\r ");
        tip_bartender();
        // The answers begin in the colour of the question, so their own opening code is not sent again.
        std::string shown = harness_coded(harness_output());
        // A backward search limited to position 0 can match only at the very start, so this asks
        // whether the output begins with the whole text.
        EXPECT_EQ(shown.rfind("`3You have `!5000 `3pearls on you.\r\nHow much will you tip? " + std::string(c.typed) +
                                  "\r\n" + c.answer + " \r\n",
                              0),
                  0u)
            << shown;
    }
}

struct AnswerCase {
    char key;
    std::string lines;
};

// The answers are free and appear under the menu without clearing it; the keys work in either
// case.
TEST(BartenderMenu, AnswersBelowTheMenu)
{
    const AnswerCase cases[] = {
        {'G', "The Great Dolphin is the greatest warrior in the Deep.\r\n"
              "He has killed literally thousands of sharks!\r\n"
              "Visit him daily he can help you.\r\n"},
        {'s', "SHARK WHERE!  Oh you want to know about sharks.\r\n"
              "Sharks are the worst enemy we have they will even attack us\r\n"
              "here.  BEWARE of SHARKS!\r\n"},
        {'R', "When you rent a shell you are perfectly safe from sharks\r\n"
              "and those that live on land.  There is something about it though,\r\n"
              "some sort of magic is needed I think the old octopus said LORD35.\r\n"
              "Don't really know what that means but that's what he said.\r\n"},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.key));
        bar_visit(10);
        // The space answers the pause after the reply, and the Q then leaves the menu, which has
        // come back.
        harness_keys(std::string(1, c.key) + " Q");
        bartender_menu();
        std::string sent = harness_output();
        std::string shown = harness_plain(sent);
        EXPECT_TRUE(contains(shown, "State your wish Marina : <Q> \r\n" + c.lines + " \r\nPress any key to continue."));
        // The slice below needs both texts: if the prompt were missing, its position would be npos
        // and substr would throw instead of failing the test neatly.
        ASSERT_TRUE(contains(sent, "State your wish"));
        ASSERT_TRUE(contains(sent, "continue."));
        size_t prompt = sent.find("State your wish");
        // A form feed clears the screen. None may be sent between the first prompt and the pause,
        // or the menu would be gone when the answer shows.
        EXPECT_FALSE(contains(sent.substr(prompt, sent.find("continue.") - prompt), "\x0c"));
        EXPECT_EQ(player.gold, 10);
    }
}

TEST(BartenderMenu, ShowsItsChoicesRedrawsOnOtherKeysAndLeavesOnEnter)
{
    std::string dir = bar_visit(10);
    // The name is built from player number 3, so a letter is waiting for this player. That gives
    // the check on mail at the end something to catch.
    write_file(dir + "3.1", "a letter\r\n");
    // The x draws the menu again and Enter takes the default, Q, so the menu must be seen twice.
    harness_keys("x\r");
    bartender_menu();
    std::string shown = harness_plain(harness_output());
    const std::string menu = "Asking the Bartender\r\n"
                             "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n"
                             " \r\n"
                             "<G> Great Dolphin\r\n"
                             "<S> Sharks\r\n"
                             "<R> Renting a shell\r\n"
                             "<T> Tip the bartender\r\n"
                             "<Q> Quit\r\n"
                             " \r\n"
                             "State your wish Marina : <Q> \r\n";
    // The test stops here if the menu is missing, because find would give npos and npos + 1 wraps
    // to 0, making the next search start at the front.
    ASSERT_TRUE(contains(shown, menu));
    EXPECT_TRUE(contains(shown.substr(shown.find(menu) + 1), menu));
    EXPECT_FALSE(contains(shown, "new Mail")) << "the bartender does not look for mail";
}

TEST(BartenderMenu, TakesTipsUntilThePlayerLeaves)
{
    bar_visit(1500);
    // The first tip leaves 1500 - 1000 = 500 pearls. The second asks for 600, is refused and
    // leaves the 500 alone, and the menu comes back after both until Q.
    harness_keys("T1000\r "
                 "t600\r "
                 "Q");
    bartender_menu();
    std::string shown = harness_plain(harness_output());
    EXPECT_EQ(player.gold, 500);
    EXPECT_TRUE(contains(shown, "When a shark attacks you in town HIDE!"));
    EXPECT_TRUE(contains(shown, "You don't have that much!"));
}
