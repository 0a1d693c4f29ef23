// The main menu, the information screen and the character view.

#include <gtest/gtest.h>

#include "game/town/town.h"
#include "tests/game/game_fixture.h"
#include "tests/support/harness.h"

TEST(MainMenu, ShowsItsChoicesAndLeavesOnQuit)
{
    tiny_world();
    // The menu keeps looping only while dead is 0, so a living player has to be set up explicitly.
    player.dead = 0;
    // Every pass draws three numbers for chance encounters before the menu is shown. A 50 for each
    // meets none of them, which keeps extra pauses from eating the keys.
    script_random({50, 50, 50});
    harness_keys("q");
    main_menu();
    std::string shown = harness_plain(harness_output());
    EXPECT_TRUE(contains(shown, std::string(32, ' ') + "OQUA Main Menu\r\n"));
    EXPECT_TRUE(contains(shown, "<I> Information and Credits\r\n"
                                "<V> View Character\r\n"
                                "<Y> Ye Old LORD Bank\r\n"
                                "<H> Healer\r\n"
                                "<G> Go to Dolphin's Rest\r\n"
                                "<S> Search the Ocean for Monsters\r\n"
                                "<P> Post Office\r\n"
                                "<Q> Quit\r\n"
                                " \r\n"
                                "State your wish Marina : "));
    EXPECT_EQ(count_of(shown, "OQUA Main Menu"), 1);
}

TEST(MainMenu, OtherKeysAndEnterDrawTheMenuAgain)
{
    tiny_world();
    player.dead = 0;
    // Four keys mean four passes, and three draws a pass make twelve.
    script_random(std::vector<int32_t>(12, 50));
    // Enter, X and 7 each bring the menu back and Q ends it, giving four menus. Enter is not a
    // default Quit here as it is at the bank.
    harness_keys("\rX7Q");
    main_menu();
    EXPECT_EQ(count_of(harness_plain(harness_output()), "OQUA Main Menu"), 4);
}

TEST(MainMenu, ADeadPlayerLeavesAfterOnePass)
{
    tiny_world();
    // A value other than 0 ends the loop after the current pass, whichever key is pressed.
    player.dead = 5;
    script_random({50, 50, 50});
    harness_keys("XQ");
    main_menu();
    EXPECT_EQ(count_of(harness_plain(harness_output()), "OQUA Main Menu"), 1);
    // Q is still waiting, which shows that X was the only key read and that the menu left because
    // of the death, not because of Quit.
    EXPECT_EQ(get_key(), 'Q');
}

TEST(InformationScreen, GivesTheFourHintsAndPauses)
{
    tiny_world();
    harness_keys(" ");
    information_screen();
    std::string shown = harness_plain(harness_output());
    EXPECT_TRUE(contains(shown, std::string(25 + 12, ' ') + "OQUA Oquarine\r\n"));
    EXPECT_TRUE(contains(shown, "In this game you must Trust your Instincts!\r\n"
                                "Talk to the bartender.  He likes Tips!\r\n"
                                "Go and Visit The Great Dolphin daily.\r\n"
                                "Good Luck!  Remember you can DIE!\r\n"
                                " \r\n"));
    // The single space supplied covers exactly one pause.
    EXPECT_EQ(count_of(shown, "Press any key to continue."), 1);
}

TEST(CharacterView, ShowsTheRecordWithThousandsAndTheWaterPixie)
{
    // Both values are tried because the pixie's line is followed by a blank one, while without a
    // pixie only the blank line remains.
    for (bool fairy : {false, true}) {
        tiny_world();
        player.name = "Marina Deep";
        player.experience = 1234567;
        player.level = 7;
        // Hit points below zero must be shown as they are, not raised to 0.
        player.hit_points = -3;
        player.max_hit_points = 230;
        player.gold = 25000;
        player.bank_gold = 1000;
        player.strength = 120;
        // Speed is never set here, so the 90 expected below must be worked out by the view: 120 /
        // 2 is 60 and 61 / 2 drops its fraction to 30.
        player.defense = 61;
        game_state.fights_left = 15;
        drop_info.has_fairy = fairy;
        harness_keys(" ");
        character_view();
        std::string shown = harness_plain(harness_output());
        EXPECT_TRUE(contains(shown, "Marina Deep's Stats...\r\n"));
        std::string values = "Experience          : 1,234,567\r\n"
                             "Level               : 7\r\n"
                             "Hitpoints           : -3 of 230\r\n"
                             "Water fights        : 15\r\n"
                             "Pearls/Gold on Hand : 25,000\r\n"
                             "Pearls/Gold in Bank : 1,000\r\n"
                             "Attack Strength     : 120\r\n"
                             "Defensive Strength  : 61\r\n"
                             "Speed               : 90\r\n"
                             " \r\n";
        values += fairy ? "You have a Water Pixie!\r\n \r\n" : " \r\n";
        values += "Press any key to continue.";
        EXPECT_TRUE(contains(shown, values));
    }
}
