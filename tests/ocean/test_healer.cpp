// The healers: their menu, full and partial healing, and the Wild Time.

#include "tests/ocean/ocean_fixture.h"

// Every case starts from the same patient: 10 hitpoints, and from start_at_sea the values the
// tests count on, namely a maximum of 20, 500 pearls and a price of 5 pearls per hitpoint. Tests
// that loop over cases call SetUp again by hand, since gtest runs it once per test and not once
// per case.
class Healer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        start_at_sea();
        player.hit_points = 10;
    }

    // The news log as written so far. A log that does not exist yet reads as empty text, so a test
    // can check that no news was written without first asking whether the file is there.
    std::string news()
    {
        std::string path = door_state.host_dir + "LogNow.txt";
        return file_exists(path) ? read_file(path) : "";
    }
};

// H picks the full healing and the space ends its pause. The menu title must appear once, because
// healer_menu handles a single choice and then returns to its caller instead of drawing itself
// again.
TEST_F(Healer, MenuShowsTheChoicesAndThePriceAndHandlesOneChoice)
{
    player.gold = 12345;
    harness_keys("H ");
    healer_menu();
    std::string screen = seen();
    for (const char* line :
         {"Healer's Menu", "<H> Heal all", "<S> Some healing", "<Q> Quit", "You are at 10 of 20 hitpoints",
          "Cost is 5 per Level per Hitpoint", "You have 12,345 pearls", "State your wish Coral : ", "Heal Completely"})
        EXPECT_TRUE(contains(screen, line)) << line;
    EXPECT_EQ(count_of(screen, "Healer's Menu"), 1);
    EXPECT_EQ(player.hit_points, 20);
}

TEST_F(Healer, QuitEnterAndOtherKeysDoNothing)
{
    // Enter is tried as well because this menu has no default choice: it must act like Q or an
    // unknown key and leave health and pearls alone.
    for (const char* key : {"Q", "\r", "x"}) {
        SetUp();
        harness_keys(key);
        healer_menu();
        EXPECT_EQ(player.hit_points, 10) << key;
        EXPECT_EQ(player.gold, 500) << key;
    }
}

// The price is missing hitpoints times level times 5, and the player must own more than that, not
// just as much. At level 2 with 10 missing it is 100: 100 pearls are refused, 101 heal and leave
// 1. At full health the price is 0, yet 0 pearls are still refused while 1 pearl is enough and is
// kept. At level 12 with 600 missing it is 36000, which does not fit in 16 bits, so the sum has to
// be done in a wider type.
TEST_F(Healer, HealingAllNeedsMoreThanThePrice)
{
    struct Case {
        int16_t level, hit_points, max_hit_points;
        int32_t gold;
        bool healed;
        int32_t gold_after;
    } cases[] = {
        {2, 10, 20, 100, false, 100}, {2, 10, 20, 101, true, 1},           {1, 20, 20, 1, true, 1},
        {1, 20, 20, 0, false, 0},     {12, 100, 700, 36000, false, 36000}, {12, 100, 700, 36001, true, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        player.level = c.level;
        player.hit_points = c.hit_points;
        player.max_hit_points = c.max_hit_points;
        player.gold = c.gold;
        harness_keys(" ");
        heal_all();
        std::string screen = seen();
        EXPECT_TRUE(contains(screen, "Heal Completely"));
        // The expected sentence is built for refused cases too, where it must be absent;
        // contains_when is given the flag that says which way the check goes.
        std::string healed = "We have healed " + std::to_string(c.max_hit_points - c.hit_points) + " hitpoints.";
        EXPECT_TRUE(contains_when(screen, healed, c.healed)) << c.gold;
        EXPECT_TRUE(contains_when(screen, "You don't have the money!", !c.healed)) << c.gold;
        EXPECT_EQ(player.gold, c.gold_after);
        EXPECT_EQ(player.hit_points, c.healed ? c.max_hit_points : c.hit_points);
    }
}

// The typed number is taken without a look at the maximum: 15 on top of 10 gives 25 of 20
// hitpoints, for 75 of the 500 pearls. Text that is not a number, an empty line and a negative
// number all count as 0, which still passes the price check and reports 0 hitpoints healed. A
// leading blank is skipped, so " 2" buys 2 for 10 pearls.
TEST_F(Healer, SomeHealingTakesTheNumberAsTyped)
{
    struct Case {
        const char* typed;
        int32_t healed;
        int16_t hit_points_after;
        int32_t gold_after;
    } cases[] = {
        {"4\r", 4, 14, 480}, {"15\r", 15, 25, 425}, {"abc\r", 0, 10, 500},
        {"\r", 0, 10, 500},  {" 2\r", 2, 12, 490},  {"-5\r", 0, 10, 500},
    };
    for (const Case& c : cases) {
        SetUp();
        // The extra space after the typed line ends the pause that follows the answer.
        harness_keys(std::string(c.typed) + " ");
        heal_some();
        std::string screen = seen();
        for (const char* line : {"Heal Some", "You are at 10 of 20 hitpoints", "Cost is 5 per Level per Hitpoint",
                                 "You have 500 pearls", "How many do you want healed?"})
            EXPECT_TRUE(contains(screen, line)) << line;
        EXPECT_TRUE(contains(screen, "We have healed " + std::to_string(c.healed) + " hitpoints.")) << c.typed;
        EXPECT_EQ(player.hit_points, c.hit_points_after) << c.typed;
        EXPECT_EQ(player.gold, c.gold_after) << c.typed;
    }
}

// At 30 of 20 the missing amount would be -10. It has to be held at 0, or heal_all would take 10
// hitpoints away and pay the player 50 pearls for them.
TEST_F(Healer, HitPointsAboveTheMaximumAreNotBoughtBack)
{
    player.hit_points = 30;
    harness_keys(" ");
    heal_all();
    EXPECT_TRUE(contains(seen(), "We have healed 0 hitpoints."));
    EXPECT_EQ(player.hit_points, 30);
    EXPECT_EQ(player.gold, 500);
}

// At level 2, 10 hitpoints cost 10 * 2 * 5 = 100 pearls, exactly what the player has. The rule is
// the same as in heal_all: an equal amount is refused and nothing changes.
TEST_F(Healer, SomeHealingRefusedWithoutMoreThanThePrice)
{
    player.level = 2;
    player.gold = 100;
    harness_keys("10\r ");
    heal_some();
    EXPECT_TRUE(contains(seen(), "You don't have the money!"));
    EXPECT_EQ(player.gold, 100);
    EXPECT_EQ(player.hit_points, 10);
}

// 32000 + 32767 = 64767 does not fit in an int16_t and would wrap to a negative number, so the
// total stops at 32767. The price is still that of the full number typed, 32767 * 5 = 163835
// pearls, although just 767 hitpoints were gained.
TEST_F(Healer, HitPointsSaturateAtTheSixteenBitLimit)
{
    player.hit_points = 32000;
    player.max_hit_points = 32000;
    player.gold = INT32_MAX;
    harness_keys("32767\r ");
    heal_some();
    EXPECT_EQ(player.hit_points, 32767);
    EXPECT_EQ(player.gold, INT32_MAX - 32767 * 5);
}

// W needs a wounded player and clean mode off. A refused W must print nothing, wait for no key and
// leave wild_time_used unset, so that the player can still have the visit later.
TEST_F(Healer, WildTimeAtFullHealthOrInCleanModeShowsNothingAndStaysAvailable)
{
    for (bool clean : {false, true}) {
        SetUp();
        // The two reasons are tested apart: full health with clean mode off, then clean mode on
        // with the player still at 10 of 20.
        if (!clean)
            player.hit_points = 20;
        drop_info.clean_mode = clean;
        harness_keys("W");
        healer_menu();
        std::string screen = seen();
        EXPECT_FALSE(contains(screen, "Wild Time")) << clean;
        EXPECT_FALSE(contains(screen, "Press any key")) << clean;
        EXPECT_FALSE(game_state.wild_time_used) << clean;
        EXPECT_EQ(player.times_spawned, 0);
    }
}

// A draw of 5 hatches the egg; 4 and 10 do not. Sex 0 gets the text with a female healer, while 1
// and 5 both get the male one, so any value but 0 must be handled the same way. The child adds one
// to kids and a line to the news, but times_spawned rises either way, and neither health nor
// pearls change.
TEST_F(Healer, WildTimeMayHatchAChildOnceAVisit)
{
    struct Case {
        uint8_t sex;
        int32_t draw;
        std::vector<std::string> lines;
        bool child;
    } cases[] = {
        {0,
         5,
         {"She grabs you and pulls you close and soon you and she are involved",
          "in Spawning.  After she lays her eggs you fertilize them.", "An egg has hatched! You are a daddy!"},
         true},
        {0, 4, {"Sorry No children. You must have spawned at the wrong time."}, false},
        {5,
         5,
         {"He grabs you and pulls you close and soon you and he are involved",
          "in Spawning.  After you lay your eggs he fertilizes them.", "An egg has hatched! You are a mommy!"},
         true},
        {1, 10, {"He grabs you", "Sorry you must have spawned at the wrong time."}, false},
    };
    for (const Case& c : cases) {
        SetUp();
        player.sex = c.sex;
        player.kids = 1;
        script_random({c.draw});
        // One space ends the pause after the opening line, the other the pause after the outcome.
        harness_keys("W  ");
        healer_menu();
        std::string screen = seen();
        for (const std::string& line :
             {std::string("You have pressed W for Wild Time"),
              std::string("The healer suddenly moves in close to you and begins swimming"),
              std::string("slowly and seductively around you.  Then the healer moves in close"),
              std::string("and begins to kiss you very passionately.")})
            EXPECT_TRUE(contains(screen, line)) << line;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(contains(screen, line)) << line;
        EXPECT_EQ(player.kids, c.child ? 2 : 1);
        EXPECT_EQ(player.times_spawned, 1);
        EXPECT_EQ(player.hit_points, 10);
        EXPECT_EQ(player.gold, 500);
        EXPECT_TRUE(game_state.wild_time_used);
        EXPECT_TRUE(contains_when(news(), "`!Coral has spawned a child!", c.child));

        // The player is still wounded, so it is wild_time_used that turns this second W away. No
        // draw is scripted for it, and times_spawned must stay at 1.
        harness_keys("W ");
        healer_menu();
        screen = seen();
        EXPECT_TRUE(contains(screen, "The healer isn't in the mood. Try again tomorrow"));
        EXPECT_EQ(player.times_spawned, 1);
    }
}

/* The healer's menu as the caller must be sent it, down to its prompt. */
static void healer_menu_drawn(const std::string& gold)
{
    // The health and the price are fixed in the text, so this page matches only a player at 10 of
    // 20; the pearls vary between the tests and come in already grouped with commas. It ends at
    // the prompt with no key echoed, because the menu's choice is not shown on the screen.
    show_title("`!Healer's Menu");
    show_choice('H', " `!H`3eal all");
    show_choice('S', " `!S`3ome healing");
    show_choice('Q', " `!Q`3uit");
    write_line(" ");
    lines({"`3You are at `!10 `3of `!20 `3hitpoints", "`3Cost is `!5 `3per `!Level `3per `!Hitpoint",
           "`3You have `!" + gold + " `3pearls", " "});
    write_text("`3State your wish `!Coral : ");
}

TEST_F(Healer, MenuAndSomeHealingAreSentExactly)
{
    player.gold = 12345;
    // S picks the menu entry, 4 and Enter answer the question, and the space ends the pause.
    harness_keys("S4\r ");
    healer_menu();
    std::vector<std::string> pages = pages_seen();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], page_drawn([] { healer_menu_drawn("12,345"); }));
    EXPECT_EQ(pages[1], page_drawn([] {
                  show_title("`!Heal Some");
                  lines({"`3You are at `!10 `3of `!20 `3hitpoints", "`3Cost is `!5 `3per `!Level `3per `!Hitpoint",
                         "`3You have `!12,345 `3pearls", "`3How many do you want healed?"});
                  // Unlike the menu key, the typed number is echoed, and Enter moves to a new line
                  // before the answer is printed.
                  write_text("4");
                  write_line("");
                  lines({"`3We have healed `!4 `3hitpoints."});
                  paused();
              }));
}

// Healing 10 hitpoints costs 50 pearls at level 1, so 500 are enough and 50 are refused for being
// equal to the price. Both answers stand on the same page under the same title.
TEST_F(Healer, HealingAllAndTheRefusalAreSentExactly)
{
    struct Case {
        int32_t gold;
        const char* answer;
    } cases[] = {{500, "`3We have healed `!10 `3hitpoints."}, {50, "`!You don't have the money!"}};
    for (const Case& c : cases) {
        SetUp();
        player.gold = c.gold;
        harness_keys("H ");
        healer_menu();
        std::vector<std::string> pages = pages_seen();
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[1], page_drawn([&] {
                      show_title("`!Heal Completely");
                      lines({c.answer});
                      paused();
                  }))
            << c.gold;
    }
}

TEST_F(Healer, WildTimeIsSentExactlyAndTakesOneDraw)
{
    player.sex = 5;
    // 5 hatches the egg and 4242 is a marker. Reading the marker back after the visit shows that
    // the visit took exactly one draw.
    script_random({5, 4242});
    harness_keys("W  ");
    healer_menu();
    EXPECT_EQ(random_range(0, 9999), 4242);
    std::vector<std::string> pages = pages_seen();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1], page_drawn([] {
                  clear_screen();
                  lines({"`3You have pressed W for Wild Time"});
                  paused();
                  lines({"`3The healer suddenly moves in close to you and begins swimming",
                         "slowly and seductively around you.  Then the healer moves in close",
                         "and begins to kiss you very passionately.",
                         "He grabs you and pulls you close and soon you and he are involved",
                         "in Spawning.  After you lay your eggs he fertilizes them.",
                         "An egg has hatched! You are a mommy!"});
                  paused();
              }));

    // The refusal is printed below the menu without clearing the screen, so this visit is a single
    // page, where the first one had two.
    harness_keys("W ");
    healer_menu();
    pages = pages_seen();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], page_drawn([] {
                  healer_menu_drawn("500");
                  lines({"The healer isn't in the mood. Try again tomorrow"});
                  paused();
              }));
}
