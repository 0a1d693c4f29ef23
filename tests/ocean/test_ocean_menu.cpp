// The ocean menu: its screen, the day's fights, and the working copy's lifetime.

#include <cstdio>

#include "tests/ocean/ocean_fixture.h"

class OceanMenu : public ::testing::Test {
  protected:
    void SetUp() override
    {
        start_at_sea();
        // A single record means a scripted monster pick is 0, and 1000 hitpoints keep the crab
        // alive through the attacks made here.
        write_file(roster_path(), roster_bytes({sea_monster("Angry Crab", 10, 1000)}));
    }
    void TearDown() override { close_monster_copy(); }
};

TEST_F(OceanMenu, ShowsTheChoicesAndThePlayersStandingAndLeavesNoCopyBehind)
{
    player.gold = 1234567;
    game_state.fights_left = 9;
    harness_keys("Q");
    ocean_menu();
    std::string screen = seen();
    for (const char* line :
         {"Ocean Menu", "<L> Look for a fight", "<H> Healers", "<Q> Quit", "You have 20 of 20 hitpoints",
          "You are carrying 1,234,567 pearls!", "You have 9 fights left!", "State your wish Coral : <L>"})
        EXPECT_TRUE(contains(screen, line)) << line;
    EXPECT_FALSE(file_exists(copy_path()));
}

// The menu may not open without a roster: the notice and its pause are all the player gets, and
// the day's fights stay untouched.
TEST_F(OceanMenu, MissingRosterKeepsThePlayerOutOfTheOcean)
{
    std::remove(roster_path().c_str());
    harness_keys(" ");
    ocean_menu();
    std::string screen = seen();
    EXPECT_TRUE(contains(screen, "Notify sysop " + roster_path() + " is missing!"));
    EXPECT_FALSE(contains(screen, "Ocean Menu"));
    EXPECT_EQ(game_state.fights_left, 15);
    EXPECT_FALSE(file_exists(copy_path()));
}

// Draws of 1 to 5 bring an event, and 6 and above a battle, so 5 and 6 are tried as the two sides
// of the border. Enter does the same as L, the default choice. An event leaves the fights at 15,
// and so does a battle that the player leaves without attacking.
TEST_F(OceanMenu, SearchStartsABattleOrNowAndThenAnEventThatCostsNoFight)
{
    struct Case {
        const char* key;
        int32_t draw;
        bool event;
    } cases[] = {{"L", 1, true}, {"l", 5, true}, {"\r", 5, true}, {"L", 6, false}, {"\r", 100, false}};
    for (const Case& c : cases) {
        SetUp();
        // The event is the Snail of Beauty; the battle is left at once.
        script_random({c.draw, c.event ? 6 : 0});
        // The event needs a space for its pause, the battle an S to swim away; then Q leaves the
        // ocean.
        harness_keys(std::string(c.key) + (c.event ? " " : "S") + "Q");
        ocean_menu();
        std::string screen = seen();
        EXPECT_TRUE(contains_when(screen, "An UnderWater Event is Happening", c.event)) << c.draw;
        EXPECT_TRUE(contains_when(screen, "Battle Menu", !c.event)) << c.draw;
        EXPECT_EQ(player.charm, c.event ? 1 : 0);
        EXPECT_EQ(game_state.fights_left, 15);
        player.charm = 0;
    }
}

// With no fights left, L must stop at the message, before an event or a battle can begin, and the
// count must not fall below 0.
TEST_F(OceanMenu, FightsExhaustedOnlyShowTheMessage)
{
    game_state.fights_left = 0;
    harness_keys("L Q");
    ocean_menu();
    std::string screen = seen();
    EXPECT_TRUE(contains(screen, "You have fought all you can today come again tomorrow"));
    EXPECT_FALSE(contains(screen, "Battle Menu"));
    EXPECT_FALSE(contains(screen, "UnderWater"));
    EXPECT_EQ(game_state.fights_left, 0);
}

// Each battle shows its menu twice, before the attack and before the swim away, which makes 4. An
// attack makes the battle count, so two of them take the fights from 2 to 0, and the third L gets
// the message.
TEST_F(OceanMenu, EachBattleFoughtCountsUntilNoneAreLeft)
{
    game_state.fights_left = 2;
    // Two searches, each an attack that the crab misses, then a swim away.
    script_random({50, 0, 0, 50, 5, 0, 50, 0, 0, 50, 5, 0});
    harness_keys("LA SLA SL Q");
    ocean_menu();
    std::string screen = seen();
    EXPECT_EQ(count_of(screen, "Battle Menu"), 4);
    EXPECT_TRUE(contains(screen, "You have fought all you can today come again tomorrow"));
    EXPECT_EQ(game_state.fights_left, 0);
}

// With 0 hitpoints, the battle ends in death although the player swims away. The keys hold no Q:
// ocean_menu has to return by itself, without drawing the menu again, and still delete the copy.
TEST_F(OceanMenu, DeathEndsTheMenuAtOnceAndDeletesTheCopy)
{
    player.hit_points = 0;
    script_random({50, 0});
    harness_keys("LS ");
    ocean_menu();
    std::string screen = seen();
    EXPECT_EQ(player.dead, 5);
    EXPECT_EQ(count_of(screen, "Ocean Menu"), 1);
    EXPECT_FALSE(file_exists(copy_path()));
}

// X, Z, 9 and the space are all unknown keys. The menu is drawn once for each of the five keys
// read, Q included.
TEST_F(OceanMenu, OtherKeysRedrawTheMenuAndChangeNothing)
{
    harness_keys("XZ9 Q");
    ocean_menu();
    std::string screen = seen();
    EXPECT_EQ(count_of(screen, "Ocean Menu"), 5);
    EXPECT_EQ(game_state.fights_left, 15);
    EXPECT_EQ(player.gold, 500);
}

// The first Q leaves the healers and the second the ocean, so the ocean menu is drawn before and
// after the visit.
TEST_F(OceanMenu, HealersAreOneVisitAwayAndTheMenuComesBack)
{
    harness_keys("HQQ");
    ocean_menu();
    std::string screen = seen();
    EXPECT_EQ(count_of(screen, "Healer's Menu"), 1);
    EXPECT_EQ(count_of(screen, "Ocean Menu"), 2);
}

// The roster is changed between two entries. Meeting the Sea Serpent shows that the second entry
// copied the roster again and did not reuse the crab from the first.
TEST_F(OceanMenu, EachEntryTakesAFreshCopy)
{
    harness_keys("Q");
    ocean_menu();
    write_file(roster_path(), roster_bytes({sea_monster("Sea Serpent", 10, 1000)}));
    script_random({50, 0});
    harness_keys("LSQ");
    ocean_menu();
    EXPECT_TRUE(contains(seen(), "You are face to face with Sea Serpent"));
}

TEST_F(OceanMenu, ScreenIsSentExactlyAndSpentFightsLeaveTheMessageOnIt)
{
    player.hit_points = 12;
    player.gold = 1234567;
    game_state.fights_left = 0;
    harness_keys("L Q");
    ocean_menu();
    std::vector<std::string> pages = pages_seen();
    // Kept as a lambda because both pages need it: the first has the message below the menu, and
    // the second is the plain menu drawn again after the pause.
    auto menu = [] {
        show_title("`!Ocean Menu");
        show_choice('L', " `!L`3ook for a fight");
        show_choice('H', " `!H`3ealers");
        show_choice('Q', " `!Q`3uit");
        write_line(" ");
        lines({"`3You have `!12 `3of `!20 `3hitpoints", "`3You are carrying `!1,234,567 `3pearls!",
               "`3You have `!0 `3fights left!"});
        show_menu_prompt('L');
    };
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], page_drawn([&] {
                  menu();
                  lines({"`3You have fought all you can today come again tomorrow"});
                  paused();
              }));
    EXPECT_EQ(pages[1], page_drawn(menu));
}

TEST_F(OceanMenu, MissingRosterNoticeIsSentExactly)
{
    std::remove(roster_path().c_str());
    harness_keys(" ");
    // Begins a page before the call, as the expected page does, because the notice is printed onto
    // the current screen.
    clear_screen();
    ocean_menu();
    std::vector<std::string> pages = pages_seen();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], page_drawn([] {
                  clear_screen();
                  lines({"`%Notify sysop " + roster_path() + " is missing!", " "});
                  paused();
              }));
}

TEST_F(OceanMenu, SearchDrawsOnlyItsOwnNumberBeforeTheBattle)
{
    // The search's draw, the monster's pick, then nothing: the player swims away at once.
    script_random({50, 0, 4242});
    harness_keys("LSQ");
    ocean_menu();
    // Getting the marker back shows that the search took one draw and the pick another, and that
    // leaving at once took none.
    EXPECT_EQ(random_range(0, 9999), 4242);
}

TEST_F(OceanMenu, WaitingMailIsToldAtEveryPassEveryBattleRoundAndAtTheHealers)
{
    write_file(door_state.module_dir + "0.1", "a letter\r\n");
    script_random({50, 0});
    // Menu: L. Round: X. Round: S. Menu: H. Healers: Q. Menu: Q. Each after the notice's pause.
    harness_keys(" L X S H Q Q");
    ocean_menu();
    std::string screen = seen();
    // Three passes of the ocean menu, two battle rounds and one visit to the healers make 6. The
    // unknown key X is what brings the second round, so the notice is seen to repeat within one
    // battle.
    EXPECT_EQ(count_of(screen, "You have new Mail.  Check in at the post office."), 6) << screen;
    EXPECT_EQ(count_of(screen, "Battle Menu"), 2);
    EXPECT_EQ(count_of(screen, "Healer's Menu"), 1);
}
