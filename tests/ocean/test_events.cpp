// Underwater events and the main menu's encounters.

#include "tests/ocean/ocean_fixture.h"

// Drives the random sea encounters with a scripted random source and queued key presses, then
// checks both the player record and the screen text. A test sets the record, queues draws and
// keys, calls one encounter and reads the result; draws and keys have to be queued before the
// call, because the encounter consumes them as it runs. Table tests call SetUp again for each row,
// so one row's changes don't leak into the next. The earlier tests look for phrases in the plain
// text from seen(), while the later ones compare whole pages, colour codes included.
class Events : public ::testing::Test {
  protected:
    // Called by the test framework before each test and again by hand inside the table loops, so
    // it has to restore everything an encounter can change.
    void SetUp() override
    {
        // Supplies the values not set below that the tables count on: 500 pearls, strength 10,
        // defense 4, a maximum of 20 hit points and 15 fights. It comes first so that the
        // assignments after it stand.
        start_at_sea();
        // Half of the maximum, so that a full heal (to 20), a drop to 1 and no change at all give
        // three different results.
        player.hit_points = 10;
        // Pearl finds are multiplied by the level: with level 3 a draw of 100 pays 300 pearls and
        // a draw of 1 pays 3.
        player.level = 3;
        player.gems = 2;
        player.charm = 4;
    }
};

// The expected values are the whole record after the event, not the differences, so a row also
// fails when an event touches a field it should leave alone.
TEST_F(Events, EachOfTheSixChangesTheRecordAsItSays)
{
    // The first draw picks the event and a second, where there is one, sets its size: {2, 3} is
    // the sunken ship with 3 gems, taking gems from 2 to 5. In keys, the last space answers the
    // closing pause; a letter before it answers the king's question.
    struct Case {
        std::vector<int32_t> draws;
        const char* keys;
        std::vector<std::string> lines;
        int16_t hit_points, gems, strength, defense, charm;
        int32_t gold;
    } cases[] = {
        {{1},
         " ",
         {"Some dolphins swim by and one gives you small fish.", "You eat the fish and feel much better!",
          "Your hitpoints are maxed out!"},
         20,
         2,
         10,
         4,
         4,
         500},
        {{2, 3},
         " ",
         {"You find a sunken ship after searching it you find something", "that you remember from the land above.",
          "You found 3 gems!"},
         10,
         5,
         10,
         4,
         4,
         500},
        {{3, 100},
         " ",
         {"You find an oyster bed.", "After searching carefully you find 300 pearls"},
         10,
         2,
         10,
         4,
         4,
         800},
        {{3, 1}, " ", {"After searching carefully you find 3 pearls"}, 10, 2, 10, 4, 4, 503},
        {{4, 7},
         "Y ",
         {"You swim into an underwater cavern and run across a group", "of Water Pixies paying tribute to their king!",
          "They ask you to pay tribute also. Do you? Y/n", "You give away 10 % of your pearls in tribute!",
          "The King of Water Pixies gives you 7 strength"},
         10,
         2,
         17,
         4,
         4,
         450},
        {{4, 3},
         "n ",
         {"The King of Water Pixies waves his hand!", "Bang",
          "You are washed out of the cavern. You don't feel very well"},
         1,
         2,
         10,
         4,
         4,
         500},
        {{5, 4},
         " ",
         {"You spend a few hours playing with some young dolphins.",
          "They attack you and butt you gently with their noses.", "You try to dodge as much as possible.",
          "You improve your defense by 4"},
         10,
         2,
         10,
         8,
         4,
         500},
        {{6},
         " ",
         {"You find the rare Snail of Beauty.", "You carefully break open the Snail's shell.",
          "You rub it's gooie lubricant on you and your charm increases by 1"},
         10,
         2,
         10,
         4,
         5,
         500},
    };
    for (const Case& c : cases) {
        SetUp();
        script_random(c.draws);
        harness_keys(c.keys);
        underwater_event();
        std::string screen = seen();
        EXPECT_TRUE(contains(screen, "An UnderWater Event is Happening"));
        for (const std::string& line : c.lines)
            EXPECT_TRUE(contains(screen, line)) << "event " << c.draws[0] << ": " << line;
        EXPECT_EQ(player.hit_points, c.hit_points) << "event " << c.draws[0];
        EXPECT_EQ(player.gems, c.gems) << "event " << c.draws[0];
        EXPECT_EQ(player.strength, c.strength) << "event " << c.draws[0];
        EXPECT_EQ(player.defense, c.defense) << "event " << c.draws[0];
        EXPECT_EQ(player.charm, c.charm) << "event " << c.draws[0];
        EXPECT_EQ(player.gold, c.gold) << "event " << c.draws[0];
        // Speed has to follow a change of strength or defense at once. Each half is rounded down
        // by itself: after the king's 7 strength it is 4 / 2 + 17 / 2 = 2 + 8 = 10, up from 7.
        EXPECT_EQ(game_state.speed, player.defense / 2 + player.strength / 2) << "event " << c.draws[0];
        // An event doesn't use up one of the day's fights.
        EXPECT_EQ(game_state.fights_left, 15);
    }
}

// The player keeps the rounded share: 15 pearls give 13.5, kept as 14, and 25 give 22.5, kept as
// 23. With 5 pearls, 4.5 rounds back to 5, so nothing is paid. The INT32_MAX row catches a product
// such as gold * 9 computed in 32 bits, which would overflow.
TEST_F(Events, TributeKeepsNineTenthsRoundedHalfUp)
{
    struct Case {
        int32_t gold, after;
    } cases[] = {{0, 0}, {5, 5}, {15, 14}, {25, 23}, {10, 9}, {500, 450}, {INT32_MAX, 1932735282}};
    for (const Case& c : cases) {
        SetUp();
        // Has to follow SetUp, which puts the pearls back to 500.
        player.gold = c.gold;
        script_random({4, 2});
        // Enter counts as yes to the tribute question, just as Y does in the other tests.
        harness_keys("\r ");
        underwater_event();
        EXPECT_EQ(player.gold, c.after) << c.gold;
        // The king gives the drawn 2 strength on top of 10 even when the tribute came to nothing,
        // as with 0 or 5 pearls.
        EXPECT_EQ(player.strength, 12) << c.gold;
    }
}

// Hit points are set to 1, not reduced to it: 20 falls to 1, while 0 and -7 rise to 1. The second
// draw only sets how many times "Bang" is printed. X stands for a key that is neither Y nor Enter
// and counts as a refusal.
TEST_F(Events, RefusingTheKingLeavesOneHitPointWhateverTheyWere)
{
    for (int16_t before : {int16_t(20), int16_t(1), int16_t(0), int16_t(-7)}) {
        for (int32_t bangs : {1, 10}) {
            SetUp();
            player.hit_points = before;
            script_random({4, bangs});
            harness_keys("X ");
            underwater_event();
            std::string screen = seen();
            EXPECT_EQ(count_of(screen, "Bang"), bangs);
            EXPECT_EQ(player.hit_points, 1) << before;
            EXPECT_EQ(player.strength, 10);
        }
    }
}

TEST_F(Events, SixteenBitFieldsSaturateAtTheirLimit)
{
    // 32765 + 10 is 32775, eight past what 16 bits can hold; stored without a limit it would
    // typically wrap to a negative strength.
    player.strength = 32765;
    script_random({4, 10});
    harness_keys("Y ");
    underwater_event();
    EXPECT_EQ(player.strength, 32767);
}

// No keys are queued, since the encounter has to return before it draws its menu or asks for a
// choice.
TEST_F(Events, SharkNeverComesToAPlayerWithoutChildren)
{
    player.kids = 0;
    EXPECT_NO_THROW(shark_attack());
    EXPECT_EQ(seen(), "");
    EXPECT_EQ(player.kids, 0);
}

// H in either case is the one choice that keeps both children. Enter and a key not on the menu
// cost a child just as L and D do.
TEST_F(Events, OnlyHidingSavesTheChild)
{
    struct Case {
        const char* key;
        int16_t kids_after;
    } cases[] = {{"H", 2}, {"h", 2}, {"L", 1}, {"D", 1}, {"\r", 1}, {"x", 1}};
    for (const Case& c : cases) {
        SetUp();
        player.kids = 2;
        harness_keys(std::string(c.key) + " ");
        shark_attack();
        std::string screen = seen();
        for (const char* line :
             {"YOUR INSTINCTS TELL YOU SOMETHING IS WRONG!", "<L> Look around and see what's bothering you.",
              "<D> Don't worry about it.", "<H> Hide!", "State your wish Coral : "})
            EXPECT_TRUE(contains(screen, line)) << line;
        EXPECT_EQ(player.kids, c.kids_after) << c.key;
        if (c.kids_after == 2) {
            EXPECT_TRUE(contains(screen, "You grab your kids and dive into the nearest hiding place."));
            EXPECT_TRUE(contains(screen, "the safety of the hiding place"));
        } else {
            EXPECT_TRUE(contains(screen, "a chance to do anything the shark has swallowed your child and is"));
            // The wording is fixed, so one remaining child is still reported as "1 kids".
            EXPECT_TRUE(contains(screen, "You now have 1 kids."));
            EXPECT_TRUE(contains(screen, "\"I will KILL every SHARK I encounter!\""));
            EXPECT_TRUE(contains(screen, "If only you had thought to put them in the nursery at the Holding House"));
        }
    }
}

TEST_F(Events, LastChildTakenLeavesNone)
{
    // The smallest count at which the shark still comes; the loss has to stop at exactly 0.
    player.kids = 1;
    harness_keys("L ");
    shark_attack();
    EXPECT_TRUE(contains(seen(), "You now have 0 kids."));
    EXPECT_EQ(player.kids, 0);
}

TEST_F(Events, SharkskinBagPaysFromOneToAHundredTimesTheLevel)
{
    for (int32_t draw : {1, 100}) {
        SetUp();
        script_random({draw});
        harness_keys(" ");
        sharkskin_bag();
        std::string screen = seen();
        EXPECT_TRUE(contains(screen, "a sharkskin bag lying on the ocean floor.  You pick up the bag"));
        EXPECT_TRUE(contains(screen, "and open it.  You find " + std::to_string(3 * draw) + " pearls."));
        EXPECT_EQ(player.gold, 500 + 3 * draw);
    }
}

TEST_F(Events, RichPlayersPearlsStayAtTheLimit)
{
    // The bag would pay 3 * 100 = 300 pearls with only 10 left below the limit, so the sum has to
    // be capped instead of overflowing.
    player.gold = INT32_MAX - 10;
    script_random({100});
    harness_keys(" ");
    sharkskin_bag();
    EXPECT_EQ(player.gold, INT32_MAX);
}

TEST_F(Events, GreatDolphinRaisesOnlyTheMaximum)
{
    // Starts at the full 20, so that the maximum moving to 21 while current hit points stay at 20
    // shows the two are not raised together.
    player.hit_points = 20;
    harness_keys(" ");
    great_dolphin_visit();
    std::string screen = seen();
    EXPECT_TRUE(contains(screen, "The Great Dolphin himself swims past.  He glances at you and"));
    EXPECT_TRUE(contains(screen, "You gain 1 permanent Hitpoint!"));
    EXPECT_EQ(player.hit_points, 20);
    EXPECT_EQ(player.max_hit_points, 21);
}

// Compares the raw page with one built from the same drawing calls, so colour codes, line order
// and the closing pause all have to match, which the phrase search above can't show.
TEST_F(Events, EachEventIsSentExactlyAndTakesOnlyItsOwnDraws)
{
    struct Case {
        std::vector<int32_t> draws;
        const char* keys;
        std::vector<std::string> lines;
    } cases[] = {
        {{1},
         " ",
         {"`3Some dolphins swim by and one gives you small fish.", "You eat the fish and feel much better!",
          "Your hitpoints are maxed out!"}},
        {{2, 3},
         " ",
         {"`3You find a sunken ship after searching it you find something", "that you remember from the land above.",
          "You found `!3 `3gems!"}},
        {{3, 100}, " ", {"`3You find an oyster bed.", "After searching carefully you find `!300 `3pearls"}},
        {{4, 7},
         "\r ",
         {"`3You swim into an underwater cavern and run across a group",
          "of Water Pixies paying tribute to their king!", "They ask you to pay tribute also. Do you? Y/n",
          "You give away 10 % of your pearls in tribute!",
          "The `!King `3of `!Water Pixies `3gives you `!7 `3strength"}},
        {{4, 2},
         "n ",
         {"`3You swim into an underwater cavern and run across a group",
          "of Water Pixies paying tribute to their king!", "They ask you to pay tribute also. Do you? Y/n",
          "`3The `!King `3of `!Water Pixies `3waves his hand!", "`3Bang", "`3Bang",
          "You are washed out of the cavern. You don't feel very well"}},
        {{5, 4},
         " ",
         {"`3You spend a few hours playing with some young dolphins.",
          "They attack you and butt you gently with their noses.", "You try to dodge as much as possible.",
          "You improve your defense by `!4"}},
        {{6},
         " ",
         {"You find the rare Snail of Beauty.", "You carefully break open the Snail's shell.",
          "You rub it's gooie lubricant on you and your charm increases by 1"}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::vector<int32_t> draws = c.draws;
        // A marker queued behind the event's own draws. If the event drew once too often it would
        // have taken the marker, and if it drew too seldom the check below would get a leftover
        // draw instead of 4242.
        draws.push_back(4242);
        script_random(draws);
        harness_keys(c.keys);
        underwater_event();
        EXPECT_EQ(random_range(0, 9999), 4242) << "event " << c.draws[0];
        std::vector<std::string> pages = pages_seen();
        // Stops the test here on a wrong count, since pages[0] is indexed next.
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0], page_drawn([&] {
                      show_title("`!An UnderWater Event is Happening");
                      for (const std::string& line : c.lines)
                          write_line(line);
                      paused();
                  }))
            << "event " << c.draws[0];
    }
}

TEST_F(Events, SharkAttackIsSentExactly)
{
    struct Case {
        const char* key;
        std::vector<std::string> lines;
    } cases[] = {
        {"H",
         {"`3You grab your kids and dive into the nearest hiding place.",
          "A striking shark's teeth brushes your tail as you dodge into", "the safety of the hiding place"}},
        {"\r",
         {"`3As you and your kids are swimming along a Shark swoops down",
          "at you. You prepare your Trident for battle but before you have",
          "a chance to do anything the shark has swallowed your child and is", "gone!", " ", "You now have `!0 `3kids.",
          "Your `4hatred `3of `4Sharks `3becomes `4Intense. `3You make a solemn oath",
          "`%\"I will `4KILL `%every `4SHARK `%I encounter!\"", " ",
          "`$If only you had thought to put them in the nursery at the Holding House",
          "this would never have happened!"}},
    };
    for (const Case& c : cases) {
        SetUp();
        // One child, so that the Enter row ends with "0 kids" in the expected text.
        player.kids = 1;
        harness_keys(std::string(c.key) + " ");
        shark_attack();
        std::vector<std::string> pages = pages_seen();
        // The menu is one page and the outcome another, because the screen is cleared again once
        // the choice is made.
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0], page_drawn([] {
                      clear_screen();
                      lines({"`!YOUR INSTINCTS TELL YOU SOMETHING IS WRONG!", " "});
                      show_choice('L', " `!L`3ook around and see what's bothering you.");
                      show_choice('D', " `!D`3on't worry about it.");
                      show_choice('H', " `!H`3ide!");
                      lines({"`3State your wish `!Coral : "});
                  }));
        EXPECT_EQ(pages[1], page_drawn([&] {
                      clear_screen();
                      for (const std::string& line : c.lines)
                          write_line(line);
                      write_line(" ");
                      paused();
                  }))
            << c.key;
    }
}

TEST_F(Events, SharkskinBagAndGreatDolphinAreSentExactly)
{
    // 40 times level 3 gives the 120 pearls expected below; 4242 is again the marker for an extra
    // or missing draw.
    script_random({40, 4242});
    harness_keys(" ");
    sharkskin_bag();
    EXPECT_EQ(random_range(0, 9999), 4242);
    std::vector<std::string> pages = pages_seen();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], page_drawn([] {
                  clear_screen();
                  lines({"`3You are just swimming along calmly when suddenly you see",
                         "a sharkskin bag lying on the ocean floor.  You pick up the bag",
                         "and open it.  You find `!120 `3pearls.", " "});
                  paused();
              }));

    harness_keys(" ");
    great_dolphin_visit();
    // Holds only the dolphin's page: the bag's page was already taken by the earlier call, hence a
    // count of one again.
    pages = pages_seen();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], page_drawn([] {
                  clear_screen();
                  lines({"`3The Great Dolphin himself swims past.  He glances at you and",
                         "smiles then he hits you once with his tail.", "You gain 1 permanent Hitpoint!", " "});
                  paused();
              }));
}
