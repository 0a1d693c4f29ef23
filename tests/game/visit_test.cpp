// A visit's screens: the story, the wake-up on the beach, the main menu,
// the information screen and the character view.

#include <gtest/gtest.h>

#include "game/game.h"
#include "tests/game/files_fixture.h"
#include "tests/support/harness.h"

// Drives whole screens of a visit, from the story to the character view, with keys queued
// beforehand, and searches the text the caller was sent. Player fields and scripted random draws
// are set after the world is made and before the screen is called, because the screen runs to its
// end inside that one call. Where a screen must stop reading at a certain key, an extra key is
// queued behind it and either read back or left over.
static const char* dead_news = "`3Marina `2was found `3Dead `2on the beach apparently napping!";

TEST(IntroStory, TellsThreeScreensEachEndedByAPause)
{
    tiny_world();
    // Each pause takes one key, and any key will do, so three letters carry the story through its
    // three screens.
    harness_keys("abc");
    intro_story();
    std::string shown = harness_plain(harness_output());
    EXPECT_EQ(count_of(shown, "Press any key to continue."), 3);
    EXPECT_NE(shown.find("You take a leisurely walk along the beach after a long day\r\n"), std::string::npos);
    EXPECT_NE(shown.find("adventures to go on and places to see.  \"WOW\" you think as your\r\n"), std::string::npos);
    EXPECT_NE(shown.find("you can breath underwater!\r\n"), std::string::npos);
    EXPECT_EQ(count_of(shown, "WARNING : YOU CAN DIE IN HERE!\r\n"), 10);
    EXPECT_NE(shown.find(" \r\nYou have been warned!\r\n"), std::string::npos);
}

TEST(PostOfficeQuestion, TakesOneKey)
{
    tiny_world();
    // Only the n belongs to the question. If it read a whole line or a second key, the X would be
    // gone when get_key asks for it below.
    harness_keys("nX");
    post_office_question();
    EXPECT_NE(harness_plain(harness_output()).find("Would you like to stop at the Post Office first? Y/n\r\n"),
              std::string::npos);
    EXPECT_EQ(get_key(), 'X');
}

TEST(PostOfficeQuestion, EnterOrYVisitsThePostOfficeAndOtherKeysGoOn)
{
    struct Case {
        const char* keys;
        bool visits;
    };
    // The first two rows go into the post office and need the Q to get out again; in the other two
    // the question is over after its first key.
    const Case cases[] = {{"\rQ", true}, {"yQ", true}, {"nQ", false}, {" Q", false}};
    for (const Case& c : cases) {
        tiny_world();
        harness_keys(c.keys);
        post_office_question();
        // The title of the post office stands for the visit itself: it must appear after a yes and
        // be absent otherwise.
        EXPECT_EQ(harness_plain(harness_output()).find("OQUA Post Office") != std::string::npos, c.visits)
            << c.keys;
    }
}

struct WakeUpCase {
    bool fairy;
    // In the table 5 is the state that leads to a rescue or to the news. The row with 1 shows that
    // a value other than zero is not enough.
    uint8_t dead;
    bool rescued;         // the fairy's four lines
    bool dead_after;      // "Wow you are dead!" and the news
};

TEST(WakeUp, TheFairySavesTheDeadAndTheBeachFindsTheRest)
{
    const WakeUpCase cases[] = {
        {false, 0, false, false},
        {true, 0, false, false},
        {true, 5, true, false},
        {false, 5, false, true},
        {false, 1, false, false},
    };
    // Each row gets its own world, so a log or news file from the row before cannot satisfy or
    // spoil the checks on files.
    for (const WakeUpCase& c : cases) {
        TinyWorld world = tiny_world(12);
        drop_info.has_fairy = c.fairy;
        player.dead = c.dead;
        // The 3 and 40 differ on purpose: a rescue must end at 40, and every other row must still
        // stand at 3.
        player.hit_points = 3;
        player.max_hit_points = 40;
        harness_keys(" ");
        wake_up();
        std::string shown = harness_plain(harness_output());
        SCOPED_TRACE(std::to_string(c.fairy) + " " + std::to_string(c.dead));
        EXPECT_NE(shown.find("You awaken on the beach.\r\nWas it real or just a dream!\r\n"), std::string::npos);
        // The fairy is announced in both rows that have her, also when she then leaves to save the
        // player.
        EXPECT_EQ(count_of(shown, "You have a fairy!\r\n"), c.fairy ? 1 : 0);
        // The four literals join into one string, so the lines must come in this order with
        // nothing between them.
        EXPECT_EQ(count_of(shown, "The fairy drags you up onto the beach!\r\n"
                                     "The fairy breaths new life into you!\r\n"
                                     "The fairy dives into the water never to be seen again!\r\n"
                                     "Had it not been for that fairy you would be DEAD!\r\n"),
                  c.rescued ? 1 : 0);
        EXPECT_EQ(count_of(shown, "Wow you are dead!\r\n"), c.dead_after ? 1 : 0);
        EXPECT_EQ(count_of(shown, "Press any key to continue."), 1);
        EXPECT_EQ(read_file(world.module + "OQUA.log"), "12\r\n");
        // The news file is written for an unrescued death alone; the other rows must not even
        // create it.
        EXPECT_EQ(file_exists(world.host + "LogNow.txt"), c.dead_after);
        if (c.dead_after) {
            // The search includes the colour codes, as the file is not passed through
            // harness_plain, and the line ends on both sides show that the news has a line to
            // itself.
            EXPECT_NE(read_file(world.host + "LogNow.txt").find(std::string("\r\n") + dead_news + "\r\n"),
                      std::string::npos);
        }
        if (c.rescued) {
            EXPECT_EQ(player.dead, 0);
            EXPECT_EQ(player.hit_points, 40);
            EXPECT_FALSE(drop_info.has_fairy);
        } else {
            // Without a rescue the wake-up changes none of the three values: a player found dead
            // keeps state 5 and 3 hit points.
            EXPECT_EQ(player.dead, c.dead);
            EXPECT_EQ(player.hit_points, 3);
            EXPECT_EQ(drop_info.has_fairy, c.fairy);
        }
        EXPECT_TRUE(leftovers(world.module).empty());
        EXPECT_TRUE(leftovers(world.host).empty());
    }
}

TEST(MainMenu, ShowsItsChoicesAndLeavesOnQuit)
{
    tiny_world();
    // A living player is needed here, because the menu also ends by itself for a dead one.
    player.dead = 0;
    // Three draws are scripted for each showing of the menu: three here for one showing, twelve in
    // the next test for four.
    script_random({50, 50, 50});
    harness_keys("q");
    main_menu();
    std::string shown = harness_plain(harness_output());
    EXPECT_NE(shown.find(std::string(32, ' ') + "OQUA Main Menu\r\n"), std::string::npos);
    // One long string checks the order of the choices and that the prompt, with the player's name,
    // follows the blank line directly.
    EXPECT_NE(shown.find("<I> Information and Credits\r\n"
                         "<V> View Character\r\n"
                         "<Y> Ye Old LORD Bank\r\n"
                         "<H> Healer\r\n"
                         "<G> Go to Dolphin's Rest\r\n"
                         "<S> Search the Ocean for Monsters\r\n"
                         "<P> Post Office\r\n"
                         "<Q> Quit\r\n"
                         " \r\n"
                         "State your wish Marina : "),
              std::string::npos);
    EXPECT_EQ(count_of(shown, "OQUA Main Menu"), 1);
}

TEST(MainMenu, OtherKeysAndEnterDrawTheMenuAgain)
{
    tiny_world();
    player.dead = 0;
    // The round brackets matter: they make twelve values of 50, while braces would make a list of
    // the two values 12 and 50.
    script_random(std::vector<int32_t>(12, 50));
    // Enter has no default in this menu and counts as an unknown key. The first showing plus one
    // more for each of Enter, X and 7 makes four; Q then leaves.
    harness_keys("\rX7Q");
    main_menu();
    EXPECT_EQ(count_of(harness_plain(harness_output()), "OQUA Main Menu"), 4);
}

TEST(MainMenu, ADeadPlayerLeavesAfterOnePass)
{
    tiny_world();
    player.dead = 5;
    script_random({50, 50, 50});
    // X would normally bring the menu back. With the player dead the loop ends after it, so the Q
    // must still be waiting at the end.
    harness_keys("XQ");
    main_menu();
    EXPECT_EQ(count_of(harness_plain(harness_output()), "OQUA Main Menu"), 1);
    EXPECT_EQ(get_key(), 'Q');
}

TEST(InformationScreen, GivesTheFourHintsAndPauses)
{
    tiny_world();
    harness_keys(" ");
    information_screen();
    std::string shown = harness_plain(harness_output());
    EXPECT_NE(shown.find(std::string(25 + 12, ' ') + "OQUA Oquarine\r\n"), std::string::npos);
    EXPECT_NE(shown.find("In this game you must Trust your Instincts!\r\n"
                         "Talk to the bartender.  He likes Tips!\r\n"
                         "Go and Visit The Great Dolphin daily.\r\n"
                         "Good Luck!  Remember you can DIE!\r\n"
                         " \r\n"),
              std::string::npos);
    EXPECT_EQ(count_of(shown, "Press any key to continue."), 1);
}

TEST(CharacterView, ShowsTheRecordWithThousandsAndTheWaterPixie)
{
    for (bool fairy : {false, true}) {
        tiny_world();
        player.name = "Marina Deep";
        player.experience = 1234567;
        player.level = 7;
        // Hit points below zero are shown as they are, not raised to 0.
        player.hit_points = -3;
        player.max_hit_points = 230;
        player.gold = 25000;
        player.bank_gold = 1000;
        // No speed is set here, yet 90 is expected below. It fits half of strength plus defense,
        // (120 + 61) / 2 = 90 with the fraction dropped.
        player.strength = 120;
        player.defense = 61;
        game_state.fights_left = 15;
        drop_info.has_fairy = fairy;
        harness_keys(" ");
        character_view();
        std::string shown = harness_plain(harness_output());
        EXPECT_NE(shown.find("Marina Deep's Stats...\r\n"), std::string::npos);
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
        // The record already ends in a blank line. With a fairy her line and another blank follow;
        // without one just the second blank comes before the pause.
        values += fairy ? "You have a Water Pixie!\r\n \r\n" : " \r\n";
        values += "Press any key to continue.";
        EXPECT_NE(shown.find(values), std::string::npos) << shown;
    }
}
