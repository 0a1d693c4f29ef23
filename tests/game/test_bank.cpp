// The bank in its rowboat: deposits, withdrawals and the hidden tip.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/town/town.h"
#include "tests/support/harness.h"

/* A visit of player 3, level 5 and strength 20, with empty directories. */
static std::string bank_visit(int32_t gold, int32_t bank_gold)
{
    // The reset comes before the assignments below, so nothing it restores can overwrite the
    // values the test asks for.
    harness_reset();
    std::string dir = make_temp_dir();
    // Host and module share one directory here, so a test can drop a file such as mail into the
    // returned path and the bank finds it whichever of the two it looks in.
    door_state.host_dir = dir;
    door_state.module_dir = dir;
    drop_info.player_number = 3;
    drop_info.handle = "Marina";
    // A blank state clears bank_tip_taken, so every bank_visit makes the tip available again.
    // Calling run_bank twice without a bank_visit between keeps the flag, which the once-per-visit
    // test relies on.
    game_state = GameState{};
    player.level = 5;
    player.strength = 20;
    player.gold = gold;
    player.bank_gold = bank_gold;
    return dir;
}

/* The bank visit from arrival to departure, with exactly the keys given; a throw means they ran out. */
static std::string run_bank(const std::string& keys)
{
    harness_keys(keys);
    bank_menu();
    // Taking the output also empties it, so a second run_bank in the same test returns only its
    // own text.
    return harness_plain(harness_output());
}

struct AmountCase {
    char key;            // D or W
    std::string typed;   // the amount line as typed
    int32_t gold, bank_gold;
    int32_t gold_after, bank_after;
    // A nullptr changes two things in the loop: no key is supplied for a pause, and the checks
    // demand that neither a pause nor thanks appears.
    const char* answer;   // the line shown, or nullptr when nothing is shown
};

// An amount of 1 stands for everything, so depositing 1 of 700 moves all 700. With nothing in
// hand, all is 0 and gets the refusal that zero gets. Withdrawals differ: zero or unreadable text
// is answered with 0 gold withdrawn, and only a minus sign brings the refusal.
TEST(BankAmounts, FollowTheRulesOfOneZeroAndTooMuch)
{
    // The rows built from max check that balances stop at the 32-bit limit: 700 added to max - 10
    // ends at max instead of wrapping negative, though the whole 700 leaves the player's hand.
    const int32_t max = INT32_MAX;
    // Text too large for 32 bits must count as zero, not be truncated. The low 32 bits of
    // 99999999999 are 1,215,752,191, which would be taken as more than the 700 carried and get no
    // answer at all, whereas the row expects the refusal.
    const AmountCase cases[] = {
        {'D', "250", 700, 100, 450, 350, "Thanks for depositing 250 gold!"},
        {'D', "1", 700, 100, 0, 800, "Thanks for depositing 700 gold!"},
        {'D', "1", 0, 100, 0, 100, "You can't deposit a negative amount"},
        {'D', "0", 700, 100, 700, 100, "You can't deposit a negative amount"},
        {'D', "", 700, 100, 700, 100, "You can't deposit a negative amount"},
        {'D', "lots", 700, 100, 700, 100, "You can't deposit a negative amount"},
        {'D', "-50", 700, 100, 700, 100, "You can't deposit a negative amount"},
        {'D', "99999999999", 700, 100, 700, 100, "You can't deposit a negative amount"},
        {'D', "4294967296", 700, 100, 700, 100, "You can't deposit a negative amount"},
        {'D', "700", 700, 100, 0, 800, "Thanks for depositing 700 gold!"},
        {'D', "701", 700, 100, 700, 100, nullptr},
        {'D', "2000000", 3000000, 0, 1000000, 2000000, "Thanks for depositing 2,000,000 gold!"},
        {'D', "700", 700, max - 10, 0, max, "Thanks for depositing 700 gold!"},
        {'W', "300", 5, 800, 305, 500, "You have withdrawn 300 gold!\r\nThanks for your business!"},
        {'W', "1", 5, 800, 805, 0, "You have withdrawn 800 gold!\r\nThanks for your business!"},
        {'W', "1", 5, 0, 5, 0, "You have withdrawn 0 gold!\r\nThanks for your business!"},
        {'W', "0", 5, 800, 5, 800, "You have withdrawn 0 gold!\r\nThanks for your business!"},
        {'W', "", 5, 800, 5, 800, "You have withdrawn 0 gold!\r\nThanks for your business!"},
        {'W', "lots", 5, 800, 5, 800, "You have withdrawn 0 gold!\r\nThanks for your business!"},
        {'W', "99999999999", 5, 800, 5, 800, "You have withdrawn 0 gold!\r\nThanks for your business!"},
        {'W', "-50", 5, 800, 5, 800, "You can't withdraw a negative amount!"},
        {'W', "800", 5, 800, 805, 0, "You have withdrawn 800 gold!\r\nThanks for your business!"},
        {'W', "801", 5, 800, 5, 800, nullptr},
        {'W', "100", max - 5, 800, max, 700, "You have withdrawn 100 gold!\r\nThanks for your business!"},
    };
    for (const AmountCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.key) + " \"" + c.typed + "\" carrying " + std::to_string(c.gold) + " banked " +
                     std::to_string(c.bank_gold));
        // Each row starts a new visit, so balances left by the row before cannot leak in.
        bank_visit(c.gold, c.bank_gold);
        // Arrival, the choice, the amount, the answer's pause only when there is an answer, Quit, departure.
        std::string keys = std::string(" ") + c.key + c.typed + "\r" + (c.answer ? " " : "") + "Q ";
        std::string shown = run_bank(keys);
        EXPECT_EQ(player.gold, c.gold_after);
        EXPECT_EQ(player.bank_gold, c.bank_after);
        std::string question = c.key == 'D' ? "How much would you like to deposit? (1 for All)\r\n"
                                            : "How much would you like to withdraw? (1 for All)\r\n";
        // This has to be an ASSERT, because the substr below would throw if the question were
        // missing.
        ASSERT_TRUE(contains(shown, question));
        std::string after = shown.substr(shown.find(question));
        // Cutting at the next menu title keeps the reply apart from the farewell, which has a
        // pause of its own that would spoil the checks for silence.
        std::string reply = after.substr(0, after.find("Ye Old LORD Bank from a RowBoat Menu"));
        if (c.answer) {
            EXPECT_TRUE(contains(reply, c.typed + "\r\n" + c.answer + "\r\nPress any key to continue."));
        } else {
            // Asking for more than there is, such as 701 of 700, goes straight back to the menu.
            // The key script has no space for a pause here, so an unexpected one would also
            // swallow the Q.
            EXPECT_FALSE(contains(reply, "Press any key"));
            EXPECT_FALSE(contains(reply, "Thanks"));
        }
    }
}

TEST(BankMenu, ArrivesShowsTheMoneyAndLeavesOnEnter)
{
    bank_visit(1234567, 7654321);
    // The keys are the arrival's pause, Enter standing for the default Quit, and the departure's
    // pause.
    std::string shown = run_bank(" \r ");
    EXPECT_TRUE(contains(shown, "You swim to the surface and find a bank teller sitting in a Row boat\r\n"
                                "He says \"I will change pearls to gold and deposit it for you\"\r\n"
                                " \r\nPress any key to continue."));
    EXPECT_TRUE(contains(shown, "You have 7,654,321 Gold in the bank.\r\n"
                                "You are carrying 1,234,567 Pearls on you.\r\n"
                                "<D> Deposit\r\n<W> WithDraw\r\n<Q> Quit\r\n"
                                " \r\nState your wish Marina : <Q> \r\n"));
    EXPECT_TRUE(contains(shown, "You dive back down to the deep waters\r\n"
                                "with the knowledge that your money is safe!\r\nPress any key to continue."));
    EXPECT_EQ(count_of(shown, "You swim to the surface"), 1);
    EXPECT_EQ(count_of(shown, "Ye Old LORD Bank from a RowBoat Menu"), 1);
}

TEST(BankMenu, MarksItsKeysInMagentaAndLightGreen)
{
    bank_visit(0, 0);
    harness_keys(" Q ");
    bank_menu();
    // The raw bytes are needed because run_bank returns plain text without the colour sequences.
    // In each sequence the leading 0 drops the brightness left by the green key before magenta is
    // set again.
    std::string sent = harness_output();
    const std::string magenta = "\x1b[0;35m", light_green = "\x1b[1;32m";
    for (char key : std::string("DWQ"))
        EXPECT_TRUE(contains(sent, magenta + "<" + light_green + key + magenta + ">")) << key;
}

TEST(BankMenu, OtherKeysRedrawTheMenuAndEveryPassLooksForMail)
{
    std::string dir = bank_visit(10, 10);
    // The file name is the player number followed by .1, so this is mail for player 3. It must
    // exist before the menu starts, since the first pass already reports it.
    write_file(dir + "3.1", "a letter\r\n");
    // Arrival; the notice and a key that is no choice; the notice and Quit; departure.
    std::string shown = run_bank("  X Q ");
    EXPECT_EQ(count_of(shown, "Ye Old LORD Bank from a RowBoat Menu"), 2);
    EXPECT_EQ(count_of(shown, "You have new Mail.  Check in at the post office."), 2);
    EXPECT_EQ(player.gold, 10);
    EXPECT_EQ(player.bank_gold, 10);
}

TEST(BankTip, ShakesOutLevelTimesThreeTimesStrengthAndSendsThePlayerDown)
{
    bank_visit(50, 0);
    // Arrival, T, the tip's pause, the departure's pause: no menu comes back in between.
    std::string shown = run_bank(" T  ");
    // Level 5 times 3 times strength 20 gives 300 pearls, added to the 50 carried.
    EXPECT_EQ(player.gold, 350);
    EXPECT_TRUE(game_state.bank_tip_taken);
    EXPECT_TRUE(contains(shown, "You have Pressed T for Tip\r\n"
                                "You grab the bottom of the boat and shake it as hard\r\n"
                                "as you can. Some pearls fall out.  You grab them and\r\n"
                                "leave quickly. You count your ill gotten gain and find \r\n"
                                "300 pearls.\r\nPress any key to continue."));
    // Without this ASSERT a missing farewell would pass the next check, because find would return
    // npos, which is greater than any position.
    ASSERT_TRUE(contains(shown, "You dive back down to the deep waters"));
    EXPECT_GT(shown.find("You dive back down to the deep waters"), shown.find("300 pearls."));
    EXPECT_EQ(count_of(shown, "Ye Old LORD Bank from a RowBoat Menu"), 1);
}

TEST(BankTip, IsHadOncePerVisit)
{
    bank_visit(50, 0);
    run_bank(" t  ");
    EXPECT_EQ(player.gold, 350);
    // No bank_visit comes before this run, so the tip is still marked as taken. T then acts like a
    // key that is no choice: the menu is drawn again and Q leaves, which makes two menus.
    std::string shown = run_bank(" TQ ");
    EXPECT_EQ(player.gold, 350);
    EXPECT_FALSE(contains(shown, "You have Pressed T for Tip"));
    EXPECT_EQ(count_of(shown, "Ye Old LORD Bank from a RowBoat Menu"), 2);
}

TEST(BankTip, StaysWithinThirtyTwoBits)
{
    // The tip of 300 would pass the limit by 200, so the gold must stop at INT32_MAX.
    bank_visit(INT32_MAX - 100, 0);
    run_bank(" T  ");
    EXPECT_EQ(player.gold, INT32_MAX);

    bank_visit(0, 0);
    // Here the product itself overflows: 32767 * 3 * 32767 is 3,221,028,867, so the tip must be
    // limited before it is shown as well as before it is added.
    player.level = 32767;
    player.strength = 32767;
    std::string shown = run_bank(" T  ");
    EXPECT_TRUE(contains(shown, "2,147,483,647 pearls."));
    EXPECT_EQ(player.gold, INT32_MAX);
}
