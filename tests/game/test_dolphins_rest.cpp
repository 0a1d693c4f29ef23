// The Dolphin's Rest: the Great Dolphin, the Water Pixie stand and the shell renter.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/town/town.h"
#include "tests/support/harness.h"

/* A visit of player 3 with the given level and pearls; the host and module directories are fresh. */
static std::string rest_visit(int16_t level, int32_t gold)
{
    harness_reset();
    std::string dir = make_temp_dir();
    // Unlike the bank's tests, host and module are kept apart here. The returned path is the
    // module directory, where mail is placed, while the shell's Out.3 is looked for under
    // host_dir.
    door_state.host_dir = make_temp_dir();
    door_state.module_dir = dir;
    drop_info.player_number = 3;
    drop_info.handle = "Marina";
    drop_info.has_fairy = false;
    // Clearing the state forgets that the Great Dolphin was seen and puts lord35_mode back to its
    // default, so tests that need the shell renter turn it on afterwards.
    game_state = GameState{};
    player.level = level;
    player.gold = gold;
    player.strength = 10;
    player.defense = 6;
    // Speed is derived from strength and defense, so it is refreshed only after both are set: 10 /
    // 2 + 6 / 2 gives 8.
    update_speed();
    return dir;
}

static std::string shown_text()
{
    // The output is emptied by reading it, so a test with several checks must keep the returned
    // text in a variable.
    return harness_plain(harness_output());
}

struct DolphinCase {
    int16_t level;
    // The order is fixed by the order in which the visit draws. A refusal uses only the first
    // number, which is why those rows hold one.
    std::vector<int32_t> draws;   // the chance, then which statistic, then the gain
    int16_t strength_after, defense_after;
    const char* answer;
};

// A chance of 1 to 50 helps and 51 to 100 refuses, so the rows sit on both sides of the boundary.
// The second draw picks strength for 1 and defense for 0. The draws 50, 0, 5 therefore raise
// defense from 6 to 11 and leave strength at 10.
TEST(GreatDolphin, HelpsOnAnEvenChanceWithOneToLevelPoints)
{
    const DolphinCase cases[] = {
        {5,
         {1, 1, 4},
         14,
         6,
         "I shall help you out somewhat in your quest for adventure!\r\n"
         "I shall improve your strength by 4\r\n"},
        {5,
         {50, 0, 5},
         10,
         11,
         "I shall help you out somewhat in your quest for adventure!\r\n"
         "I shall improve your defense by 5\r\n"},
        {5, {51}, 10, 6, "I can not help you today. Try again tomorrow!\r\n"},
        {5, {100}, 10, 6, "I can not help you today. Try again tomorrow!\r\n"},
        // The gain of a level-1 player is left to the generator: it can only be 1.
        {1, {7, 1}, 11, 6, "I shall improve your strength by 1\r\n"},
        {1, {7, 0}, 10, 7, "I shall improve your defense by 1\r\n"},
    };
    for (const DolphinCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " chance " + std::to_string(c.draws[0]));
        rest_visit(c.level, 0);
        script_random(c.draws);
        harness_keys(" ");
        visit_great_dolphin();
        std::string shown = shown_text();
        EXPECT_EQ(player.strength, c.strength_after);
        EXPECT_EQ(player.defense, c.defense_after);
        // Each statistic is halved on its own with the fraction dropped, so defense 11 and
        // strength 10 give 5 + 5 = 10. A gain that left the old speed in place would fail here.
        EXPECT_EQ(game_state.speed, c.defense_after / 2 + c.strength_after / 2);
        // The flag is expected in the refused rows too, so a refusal uses up the visit.
        EXPECT_TRUE(game_state.seen_great_dolphin);
        EXPECT_TRUE(contains(shown, "Visiting the Great Dolphin\r\n"));
        EXPECT_TRUE(contains(shown, std::string(c.answer) + " \r\nPress any key to continue."));
    }
}

TEST(GreatDolphin, TellsTheWholeSpeech)
{
    rest_visit(3, 0);
    // Any chance above 50 leads to the refusal, which ends the speech without needing further
    // draws.
    script_random({60});
    harness_keys(" ");
    visit_great_dolphin();
    EXPECT_TRUE(contains(shown_text(), "You can be a powerful ally to us as you are to the upper world.\r\n"
                                       "Here you can gain many things and fight many new foes.\r\n"
                                       "Remember to always keep a Water Pixie with you. They can save your Life!\r\n"
                                       "You are in the ocean now so you can run up against some very bad creatures!\r\n"
                                       "Many creatures down here are far more powerful than you are\r\n"
                                       "so don't be ashamed of swimming away and hiding.  Trust Your Instincts!\r\n"
                                       "Always beware the shark.  They are powerful foes.\r\n"
                                       "I can not help you today. Try again tomorrow!\r\n"));
}

TEST(GreatDolphin, IsSeenOncePerVisit)
{
    rest_visit(5, 0);
    script_random({1, 1, 3});
    harness_keys(" ");
    visit_great_dolphin();
    // The first visit's text is thrown away, so the checks below see only the second.
    harness_output();
    // Helpful draws are supplied again on purpose. If the second visit helped, strength would go
    // from 13 to 16, so a steady 13 shows that no gain was made.
    script_random({1, 1, 3});
    harness_keys(" ");
    visit_great_dolphin();
    std::string sent = harness_output();
    EXPECT_EQ(player.strength, 13);
    // The form feed is looked for in the raw bytes, before harness_plain turns them into plain
    // text.
    EXPECT_FALSE(contains(sent, "\x0c")) << "the screen is not cleared";
    std::string shown = harness_plain(sent);
    // An rfind limited to position 0 asks whether the text starts with the message, so nothing may
    // come before it.
    EXPECT_EQ(shown.rfind("You have already seen the Great Dolphin today!\r\nPress any key to continue.", 0), 0u)
        << shown;
    EXPECT_FALSE(contains(shown, "Visiting the Great Dolphin"));
}

TEST(GreatDolphin, NeverCarriesAStatisticPastItsLargestValue)
{
    // Level 100 makes the scripted gain of 100 a legal one, as gains run from 1 to the level.
    rest_visit(100, 0);
    player.strength = 32760;
    script_random({1, 1, 100});
    harness_keys(" ");
    visit_great_dolphin();
    // 32760 + 100 is 32860, which would wrap to -32676 in 16 bits. The value must stop at 32767
    // instead.
    EXPECT_EQ(player.strength, 32767);
}

struct PixieCase {
    int16_t level;
    int32_t gold;
    std::string key;
    bool bought;
    int32_t gold_after;
    const char* answer;
};

// The pairs 700 and 699 at level 7 show that the exact price is enough and one pearl less is not.
// Enter takes the default yes, leaving 4300 of 5000, while a key other than Y or Enter, such as x,
// counts as no.
TEST(WaterPixie, CostsAHundredPearlsALevel)
{
    const PixieCase cases[] = {
        {1, 100, "Y", true, 0, "Thanks for the business!"},
        {1, 99, "Y", false, 99, "You can't afford a Water Pixie"},
        {7, 700, "y", true, 0, "Thanks for the business!"},
        {7, 699, "Y", false, 699, "You can't afford a Water Pixie"},
        {7, 5000, "\r", true, 4300, "Thanks for the business!"},
        {7, 5000, "N", false, 5000, "Ok but they can save your life in battle!"},
        {7, 5000, "x", false, 5000, "Ok but they can save your life in battle!"},
    };
    for (const PixieCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " gold " + std::to_string(c.gold) + " key " + c.key);
        rest_visit(c.level, c.gold);
        // The first key answers the question and the space ends the pause that follows each of the
        // three answers.
        harness_keys(c.key + " ");
        buy_water_pixie();
        std::string shown = shown_text();
        EXPECT_EQ(drop_info.has_fairy, c.bought);
        EXPECT_EQ(player.gold, c.gold_after);
        EXPECT_TRUE(contains(shown, "I have Water Pixie's for sale here.\r\n"
                                    "They are only 100 Pearls per Level.\r\n"
                                    "For you one Water Pixie will only cost " +
                                        std::to_string(c.level * 100) +
                                        " Pearls.\r\n"
                                        "Would you like to buy one?\r\nY/n\r\n" +
                                        c.answer + "\r\nPress any key to continue."));
    }
}

TEST(WaterPixie, OneAtATime)
{
    rest_visit(7, 5000);
    drop_info.has_fairy = true;
    // One key is enough because the question is never asked: the visit goes straight to the
    // message and its pause.
    harness_keys(" ");
    buy_water_pixie();
    std::string shown = shown_text();
    EXPECT_TRUE(contains(shown, "You already have a Water Pixie with you!\r\nPress any key to continue."));
    EXPECT_FALSE(contains(shown, "for sale"));
    EXPECT_EQ(player.gold, 5000);
    EXPECT_TRUE(drop_info.has_fairy);
}

TEST(WaterPixie, PricesShowNoCommas)
{
    // Level 328 is the first whose price, 32800, no longer fits a signed 16-bit number, so this
    // also catches a price worked out too narrowly. With no pearls the purchase fails, but the
    // price has been shown by then.
    rest_visit(328, 0);
    harness_keys("Y ");
    buy_water_pixie();
    EXPECT_TRUE(contains(shown_text(), "will only cost 32800 Pearls."));
}

TEST(WaterPixie, ClearsOnlyTheSysopsScreen)
{
    rest_visit(2, 500);
    // This line goes to both screens. Emptying the caller's output next leaves it only on the
    // console, so the test can tell whether the console alone was cleared.
    write_line("The stand's menu");
    harness_output();
    harness_keys("Y ");
    buy_water_pixie();
    std::string sent = harness_output();
    EXPECT_FALSE(contains(sent, "\x0c")) << "the caller keeps the stand's menu";
    EXPECT_EQ(harness_plain(sent).rfind("I have Water Pixie's for sale here.\r\n", 0), 0u);
    // The console was cleared before the offer, so the offer is the first thing on it.
    EXPECT_TRUE(contains(screen_row_text(1), "I have Water Pixie's for sale here."));
}

TEST(WaterPixieStand, LeavesOnEnterAndLooksForNoMail)
{
    std::string dir = rest_visit(2, 500);
    // Mail is waiting, so the missing notice below shows that the stand does not look for it,
    // unlike the Dolphin's Rest menu.
    write_file(dir + "3.1", "a letter\r\n");
    // The z is no choice and only redraws the stand's menu; Enter then leaves.
    harness_keys("z\r");
    water_pixie_stand();
    std::string shown = shown_text();
    EXPECT_TRUE(contains(shown, "<B> Buy a Water Pixie\r\n<Q> Quit back to the Dolphin's Rest\r\n"));
    EXPECT_FALSE(contains(shown, "new Mail"));
    EXPECT_FALSE(contains(shown, "for sale"));
    EXPECT_EQ(player.gold, 500);
}

/* The shell renter, with one key more than it needs, so running out of keys is not mistaken for its end. */
static bool rent_shell(const std::string& keys, int& exit_code)
{
    harness_keys(keys + "Q");
    // Renting ends the program, which the harness reports as a ProgramEnded exception. The exit
    // code is written only in that case, so the caller's starting value survives a refusal.
    try {
        shell_renter();
    } catch (const ProgramEnded& ended) {
        exit_code = ended.exit_code;
        return true;
    }
    return false;
}

TEST(ShellRenter, APaidShellMarksThePlayerOutAndEndsTheVisit)
{
    rest_visit(7, 7000);
    game_state.lord35_mode = true;
    // Starting from -1 means the 0 checked below can only have come from the program's end.
    int exit_code = -1;
    EXPECT_TRUE(rent_shell("Y ", exit_code));
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(player.gold, 0);
    // The host reads the player's state from a file named after the player number. Its first line
    // is the status text and its second the command built from the module directory, oqua * and
    // the host directory. It must be complete before the program ends, since nothing runs after
    // that.
    EXPECT_EQ(read_file(door_state.host_dir + "Out.3"), "is staying at the Dolphin's Rest.\r\n" +
                                                            door_state.module_dir + "oqua * " + door_state.host_dir +
                                                            "\r\n");
    std::string shown = shown_text();
    EXPECT_TRUE(contains(shown, "Shell Renter's Menu\r\n"));
    EXPECT_TRUE(contains(shown, "An old Octopus comes over and says \"Howdy, I guess you want to\r\n"
                                "rent a shell to stay in for the night. You know my shells are\r\n"
                                "completely safe from the surface dwellers and those down here\r\n"
                                "can't get you either\r\n"
                                "For you it will only cost 7000 pearls!\r\n"
                                "Pretty cheap for total safety!\r\n"
                                "So you want one? Y/n\r\n"
                                "You find a nice shell to sleep in!\r\n"
                                "The knowledge that you are SAFE helps you rest!\r\n"
                                "Press any key to continue."));
}

struct ShellCase {
    int16_t level;
    int32_t gold;
    std::string key;
    bool rented;
    const char* answer;
};

// Price is level times 1000. The level 40 row costs 40000, beyond a signed 16-bit number, and must
// still leave exactly 0 pearls.
TEST(ShellRenter, CostsAThousandPearlsALevel)
{
    const ShellCase cases[] = {
        {1, 1000, "\r", true, "You find a nice shell to sleep in!"},
        {1, 999, "Y", false, "You don't have the money!"},
        {7, 7000, "y", true, "You find a nice shell to sleep in!"},
        {7, 6999, "Y", false, "You don't have the money!"},
        {7, 9000, "N", false, "\"Hmmmff\" says the old Octopus as he swims away."},
        {40, 40000, "Y", true, "You find a nice shell to sleep in!"},
    };
    for (const ShellCase& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " gold " + std::to_string(c.gold) + " key " + c.key);
        rest_visit(c.level, c.gold);
        game_state.lord35_mode = true;
        int exit_code = -1;
        EXPECT_EQ(rent_shell(c.key + " ", exit_code), c.rented);
        EXPECT_EQ(player.gold, c.rented ? c.gold - c.level * 1000 : c.gold);
        // Each rest_visit makes a new host directory, so a file found here was written by this row
        // and not by an earlier one that rented.
        EXPECT_EQ(file_exists(door_state.host_dir + "Out.3"), c.rented);
        std::string shown = shown_text();
        EXPECT_TRUE(contains(shown, "For you it will only cost " + std::to_string(c.level * 1000) + " pearls!"));
        EXPECT_TRUE(contains(shown, "So you want one? Y/n\r\n" + std::string(c.answer) + "\r\n"));
    }
}

TEST(DolphinsRest, WithoutLord35TheShellIsRefused)
{
    rest_visit(7, 9000);
    // G is refused, the space ends the refusal's pause, and Q leaves the menu that comes back.
    harness_keys("G Q");
    dolphins_rest_menu();
    std::string shown = shown_text();
    EXPECT_TRUE(contains(shown, "State your wish Marina : <Q> \r\n"
                                "Your sysop says you are not using LORD 3.5.\r\n"
                                "This option is only available in LORD 3.5 or later.\r\n"
                                "Press any key to continue."));
    EXPECT_FALSE(contains(shown, "Shell Renter's Menu"));
    EXPECT_FALSE(file_exists(door_state.host_dir + "Out.3"));
    EXPECT_EQ(player.gold, 9000);
}

TEST(DolphinsRest, ShowsItsChoicesAndLeavesOnEnter)
{
    rest_visit(7, 9000);
    harness_keys("k\r");
    dolphins_rest_menu();
    std::string shown = shown_text();
    const std::string menu = "Dolphin's Rest Menu\r\n"
                             "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n"
                             " \r\n"
                             "<V> Visit the Great Dolphin\r\n"
                             "<T> Talk to bartender\r\n"
                             "<W> Water Pixie Stand\r\n"
                             "<G> Get a shell to curl up in\r\n"
                             "<Q> Quit to Main Menu\r\n"
                             " \r\n"
                             "State your wish Marina : <Q> \r\n";
    ASSERT_TRUE(contains(shown, menu));
    // Searching from one character past the first match finds only a second copy of the menu, the
    // one drawn after k.
    EXPECT_TRUE(contains(shown.substr(shown.find(menu) + 1), menu)) << "a key that is no choice redraws the menu";
}

TEST(DolphinsRest, EveryPassLooksForMail)
{
    std::string dir = rest_visit(7, 9000);
    write_file(dir + "3.1", "a letter\r\n");
    // The notice pauses on each pass before a choice is read, so the keys are pause, x, pause and
    // Q.
    harness_keys(" x Q");
    dolphins_rest_menu();
    std::string shown = shown_text();
    const std::string notice = "You have new Mail.  Check in at the post office.";
    ASSERT_TRUE(contains(shown, notice));
    EXPECT_TRUE(contains(shown.substr(shown.find(notice) + 1), notice));
}

TEST(DolphinsRest, LeadsToEveryPlace)
{
    rest_visit(1, 500);
    // Without this, G would be refused at the menu and the shell renter never reached.
    game_state.lord35_mode = true;
    // One draw is enough: 99 makes the Great Dolphin refuse, so no statistic or gain is drawn.
    script_random({99});
    // The Great Dolphin, the bartender, the stand, the shell renter's refusal, then Quit.
    harness_keys("V "
                 "TQ"
                 "WQ"
                 "GN "
                 "Q");
    dolphins_rest_menu();
    std::string shown = shown_text();
    EXPECT_TRUE(contains(shown, "Visiting the Great Dolphin"));
    EXPECT_TRUE(contains(shown, "Asking the Bartender"));
    EXPECT_TRUE(contains(shown, "Water Pixie Stand\r\n"));
    EXPECT_TRUE(contains(shown, "Shell Renter's Menu"));
    // No place on this tour is paid, since the bartender and the stand are left at once and the
    // shell is declined.
    EXPECT_EQ(player.gold, 500);
}
