// The start of a visit: the story, the post office question and the wake-up
// on the beach.

#include <gtest/gtest.h>

#include "game/town/town.h"
#include "tests/game/game_fixture.h"
#include "tests/support/harness.h"

// Plays the opening screens of a visit against queued keys and compares the text sent to the
// caller. Each case makes a world, queues its keys, calls one screen and takes the captured output
// as plain text. The wake-up cases go further and check the player's record, the fairy flag and
// the files in the world's two directories.
static const char* dead_news = "`3Marina `2was found `3Dead `2on the beach apparently napping!";

TEST(IntroStory, TellsThreeScreensEachEndedByAPause)
{
    tiny_world();
    harness_keys("abc");
    intro_story();
    std::string shown = harness_plain(harness_output());
    EXPECT_EQ(count_of(shown, "Press any key to continue."), 3);
    EXPECT_TRUE(contains(shown, "You take a leisurely walk along the beach after a long day\r\n"));
    EXPECT_TRUE(contains(shown, "adventures to go on and places to see.  \"WOW\" you think as your\r\n"));
    EXPECT_TRUE(contains(shown, "you can breath underwater!\r\n"));
    EXPECT_EQ(count_of(shown, "WARNING : YOU CAN DIE IN HERE!\r\n"), 10);
    EXPECT_TRUE(contains(shown, " \r\nYou have been warned!\r\n"));
}

TEST(PostOfficeQuestion, TakesOneKey)
{
    tiny_world();
    // The X is a marker: the question must take just the n, so the next key read has to be X.
    harness_keys("nX");
    post_office_question();
    EXPECT_TRUE(contains(harness_plain(harness_output()), "Would you like to stop at the Post Office first? Y/n\r\n"));
    EXPECT_EQ(get_key(), 'X');
}

TEST(PostOfficeQuestion, EnterOrYVisitsThePostOfficeAndOtherKeysGoOn)
{
    struct Case {
        const char* keys;
        bool visits;
    };
    // Enter counts as yes, a space does not. The Q is there to leave the post office after a yes.
    const Case cases[] = {{"\rQ", true}, {"yQ", true}, {"nQ", false}, {" Q", false}};
    for (const Case& c : cases) {
        tiny_world();
        harness_keys(c.keys);
        post_office_question();
        EXPECT_TRUE(contains_when(harness_plain(harness_output()), "OQUA Post Office", c.visits)) << c.keys;
    }
}

struct WakeUpCase {
    bool fairy;
    uint8_t dead;
    bool rescued;      // the fairy's four lines
    bool dead_after;   // "Wow you are dead!" and the news
};

TEST(WakeUp, TheFairySavesTheDeadAndTheBeachFindsTheRest)
{
    // A state of 5 brings the rescue or the news, depending on the fairy; a state of 1 brings
    // neither and is kept.
    const WakeUpCase cases[] = {
        {false, 0, false, false}, {true, 0, false, false},  {true, 5, true, false},
        {false, 5, false, true},  {false, 1, false, false},
    };
    for (const WakeUpCase& c : cases) {
        TinyWorld world = tiny_world(12);
        drop_info.has_fairy = c.fairy;
        player.dead = c.dead;
        // Starting below the maximum makes a rescue visible, since it fills the hit points from 3
        // to 40.
        player.hit_points = 3;
        player.max_hit_points = 40;
        harness_keys(" ");
        wake_up();
        std::string shown = harness_plain(harness_output());
        SCOPED_TRACE(std::to_string(c.fairy) + " " + std::to_string(c.dead));
        EXPECT_TRUE(contains(shown, "You awaken on the beach.\r\nWas it real or just a dream!\r\n"));
        // A living owner is told of the fairy too, not just one who gets rescued.
        EXPECT_EQ(count_of(shown, "You have a fairy!\r\n"), c.fairy ? 1 : 0);
        EXPECT_EQ(count_of(shown, "The fairy drags you up onto the beach!\r\n"
                                  "The fairy breaths new life into you!\r\n"
                                  "The fairy dives into the water never to be seen again!\r\n"
                                  "Had it not been for that fairy you would be DEAD!\r\n"),
                  c.rescued ? 1 : 0);
        EXPECT_EQ(count_of(shown, "Wow you are dead!\r\n"), c.dead_after ? 1 : 0);
        EXPECT_EQ(count_of(shown, "Press any key to continue."), 1);
        // Comparing the whole file means the visit is logged once, whether or not the player is
        // dead.
        EXPECT_EQ(read_file(world.module + "OQUA.log"), "12\r\n");
        EXPECT_EQ(file_exists(world.host + "LogNow.txt"), c.dead_after);
        if (c.dead_after) {
            // The file is read raw, so the news keeps its colour codes. The line end in front of
            // it proves that it starts a line of its own.
            EXPECT_TRUE(contains(read_file(world.host + "LogNow.txt"), std::string("\r\n") + dead_news + "\r\n"));
        }
        if (c.rescued) {
            EXPECT_EQ(player.dead, 0);
            EXPECT_EQ(player.hit_points, 40);
            EXPECT_FALSE(drop_info.has_fairy);
        } else {
            EXPECT_EQ(player.dead, c.dead);
            EXPECT_EQ(player.hit_points, 3);
            EXPECT_EQ(drop_info.has_fairy, c.fairy);
        }
        EXPECT_TRUE(leftovers(world.module).empty());
        EXPECT_TRUE(leftovers(world.host).empty());
    }
}
