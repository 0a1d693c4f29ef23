// Battles: the instinct, blows both ways, the Water Pixie, swimming away and death.

#include "tests/ocean/ocean_fixture.h"

// Checks the small rules of combat first, then plays whole battles with scripted keys and random
// draws. The fixture puts one monster in the roster, opens the player's copy of it and runs
// battle(), with a draw for the monster's pick in front and a sentinel behind. The outcome is read
// from the player's record, from the plain text, or page by page as exact bytes against pages
// drawn by the test. Tests that loop set up the visit again and close the copy in each round, so
// no case inherits damage or files from the one before.
TEST(Instinct, ComparesAttackPowerWithTheMonstersFullStrength)
{
    // Power above strength gives confidence, and strength above power but below twice the power
    // gives the MAYBE. Equal values fall to the warning, as does strength from twice the power on:
    // for power 10 that is 10 and 20, but not 15 or 19. The last rows use the limits of both
    // types, where doubling in too few bits would go wrong.
    struct Case {
        int16_t power;
        int32_t strength;
        const char* message;
    } cases[] = {
        {10, 9, "You can do it!"},
        {10, 10, "You better get the heck out of here =F=A=S=T!"},
        {10, 15, "Well MAYBE you can do it."},
        {10, 19, "Well MAYBE you can do it."},
        {10, 20, "You better get the heck out of here =F=A=S=T!"},
        {0, 0, "You better get the heck out of here =F=A=S=T!"},
        {-5, -6, "You can do it!"},
        {32767, INT32_MAX, "You better get the heck out of here =F=A=S=T!"},
        {-32768, INT32_MIN, "You can do it!"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(instinct_message(c.power, c.strength), c.message) << c.power << " against " << c.strength;
}

// Halves go up, towards the larger number, also below zero: 1.5 becomes 2, but -1.5 becomes -1,
// and only -1.6 reaches -2.
TEST(OceanArithmetic, TenthRoundsHalfUp)
{
    struct Case {
        int64_t value, tenth;
    } cases[] = {{15, 2}, {14, 1}, {5, 1}, {4, 0}, {0, 0}, {-15, -1}, {-16, -2}, {135, 14}, {225, 23}, {45, 5}};
    for (const Case& c : cases)
        EXPECT_EQ(tenth_rounded(c.value), c.tenth) << c.value;
}

// Values outside the 16-bit range stop at the nearest limit instead of wrapping, so 32768 gives
// 32767 and not -32768.
TEST(OceanArithmetic, SixteenBitFieldsSaturateAtTheirLimits)
{
    EXPECT_EQ(saturate_int16(32768), 32767);
    EXPECT_EQ(saturate_int16(-40000), -32768);
    EXPECT_EQ(saturate_int16(-5), -5);
}

// The player starts each battle at 20 of 20 with strength 10 and defense 4:
// speed 7, attack power 17, guard 11.
class Battles : public ::testing::Test {
  protected:
    void SetUp() override { start_at_sea(); }
    // Runs even when a test stops early at a failed assertion. Loops that have closed the copy
    // themselves come here again, so a second close has to be harmless.
    void TearDown() override { close_monster_copy(); }

    void at_sea_with(const MonsterRecord& monster)
    {
        write_file(roster_path(), roster_bytes({monster}));
        // The roster must be on disk by now. A failed ASSERT inside a helper leaves just the
        // helper, so the calling test would still go on.
        ASSERT_TRUE(open_monster_copy());
    }

    /* One battle with these keys and draws (the monster's pick comes first), then a sentinel draw. */
    void run(const std::string& keys, std::vector<int32_t> draws)
    {
        // The roster holds a single monster, so the pick in front is 0. Callers list only the
        // draws made after it.
        draws.insert(draws.begin(), 0);
        draws.push_back(sentinel);
        script_random(draws);
        harness_keys(keys);
        battle();
    }

    /* The same, and what the caller saw. */
    std::string fight(const std::string& keys, std::vector<int32_t> draws)
    {
        run(keys, std::move(draws));
        return seen();
    }

    /* True when the battle took every draw it was given and no more. */
    bool draws_used_up() { return random_range(0, 9999) == sentinel; }

    // It must lie within the 0 to 9999 that draws_used_up asks for, and differ from the scripted
    // draws so that a leftover one cannot pass for it.
    static constexpr int32_t sentinel = 4242;
};

// The plain course of a won battle. The blow of 5 takes all 5 hit points, and the roll of 50 is
// far above level 1, so it is no critical blow. The monster does not strike back once it is dead.
TEST_F(Battles, KillingTheMonsterPaysItsPearlsAndExperienceAndCostsOneFight)
{
    at_sea_with(sea_monster("Angry Crab", 10, 5));
    std::string screen = fight("A ", {5, 50});
    EXPECT_TRUE(contains(screen, "Battle Menu"));
    EXPECT_TRUE(contains(screen, "You are face to face with Angry Crab"));
    EXPECT_TRUE(contains(screen, "Angry Crab  has 5 hitpoints"));
    EXPECT_TRUE(contains(screen, "You have 20 of 20 hitpoints"));
    // Attack power 17 is above the monster's strength of 10.
    EXPECT_TRUE(contains(screen, "Your instinct tells you You can do it!"));
    EXPECT_TRUE(contains(screen, "<A> Attack"));
    EXPECT_TRUE(contains(screen, "<U> Use Water Pixie"));
    EXPECT_TRUE(contains(screen, "<S> Swim quickly away and hide!"));
    EXPECT_TRUE(contains(screen, "State your wish Coral : <A>"));
    EXPECT_FALSE(contains(screen, "You have a Water Pixie with you"));
    EXPECT_TRUE(contains(screen, "You hit Angry Crab for 5 hitpoints of damage!"));
    EXPECT_TRUE(contains(screen, "You have bested the monster!"));
    // The death statement belongs to a critical kill; an ordinary one leaves it out.
    EXPECT_FALSE(contains(screen, "It sinks to the bottom."));
    EXPECT_TRUE(contains(screen, "You find 200 pearls and recieve 20 experience"));
    // A monster made from strength 10 carries 200 pearls and 20 experience: 500 + 200 = 700 and
    // 100 + 20 = 120.
    EXPECT_EQ(player.gold, 700);
    EXPECT_EQ(player.experience, 120);
    EXPECT_EQ(player.hit_points, 20);
    EXPECT_EQ(game_state.fights_left, 14);
}

TEST_F(Battles, EnterAndLowerCaseAttack)
{
    // Enter takes the default shown in the prompt, which is A.
    for (const char* key : {"\r", "a"}) {
        start_at_sea();
        at_sea_with(sea_monster("Angry Crab", 10, 5));
        fight(std::string(key) + " ", {5, 50});
        EXPECT_EQ(player.gold, 700) << key;
        close_monster_copy();
    }
}

// The same blow of 5 is played with different rolls. At the level or below it is quadrupled to 20,
// exactly the eel's hit points; above it the eel keeps 15 and the battle goes on. At level 0 even
// a roll of 1 is not critical.
TEST_F(Battles, CriticalBlowComesOnARollOfTheLevelOrLess)
{
    struct Case {
        int16_t level;
        int32_t roll;
        bool critical;
    } cases[] = {{12, 1, true}, {12, 12, true}, {12, 13, false}, {1, 1, true}, {1, 2, false}, {0, 1, false}};
    for (const Case& c : cases) {
        start_at_sea();
        player.level = c.level;
        at_sea_with(sea_monster("Moray Eel", 10, 20));
        // The space answers the pause. The last two draws, which make the monster miss, and the S
        // to swim away serve the rounds in which it survives; a kill ends before them.
        std::string screen = fight("A S", {5, c.roll, 1, 0});
        if (c.critical) {
            EXPECT_TRUE(contains(screen, "You have bested the monster!")) << c.level << "/" << c.roll;
            EXPECT_TRUE(contains(screen, "You hit Moray Eel for 20 hitpoints of damage!"));
            EXPECT_TRUE(contains(screen, "***It sinks to the bottom.***"));
        } else {
            EXPECT_TRUE(contains(screen, "You hit Moray Eel for 5 hitpoints of damage!")) << c.level << "/" << c.roll;
            EXPECT_FALSE(contains(screen, "bested"));
        }
        close_monster_copy();
    }
}

TEST_F(Battles, CriticalBlowThatDoesNotKillShowsNoDeathStatement)
{
    // A roll of 3 is critical at level 12, while 100 hit points are enough to outlast the
    // quadrupled blow.
    player.level = 12;
    at_sea_with(sea_monster("Moray Eel", 10, 100));
    // blow 5 quadrupled; the monster (H 5, guard 11) then draws 3 and misses.
    std::string screen = fight("A S", {5, 3, 3, 0});
    EXPECT_TRUE(contains(screen, "You hit Moray Eel for 20 hitpoints of damage!"));
    EXPECT_TRUE(contains(screen, "Moray Eel  missed you completely!"));
    // The new count, 100 - 20, shows on the second menu, before the S leaves.
    EXPECT_TRUE(contains(screen, "Moray Eel  has 80 hitpoints"));
    EXPECT_FALSE(contains(screen, "It sinks"));
}

// H is half the monster's strength with the fraction dropped, and G is the guard. When 2 G is
// below H the monster hits straight away. Otherwise its own blow is drawn and thrown away, an even
// chance c decides, and on c = 1 a new draw below the player's maximum gives the damage. With H at
// 0 there is no draw for the blow.
TEST_F(Battles, MonsterStrikesBackAccordingToTheDefenceTest)
{
    struct Case {
        int32_t monster_strength;
        int16_t defense;              // with strength 10: the guard is defense + speed
        std::vector<int32_t> draws;   // after the player's blow and roll
        int16_t hit_points_after;
        bool missed;
    } cases[] = {
        // H 0: no draw for the blow; a guard of 0 or more is missed on c = 0, hit for 0 to max - 1 on c = 1.
        {0, 4, {0}, 20, true},
        {1, 4, {1, 19}, 1, false},
        {1, 4, {1, 0}, 20, false},
        // H 0 against a negative guard (defense -20: speed -5, guard -25): a hit of exactly 1, no other draw.
        {1, -20, {}, 19, false},
        // H 30 against guard 11: 2 G < H, the monster hits for its draw of 1 to H.
        {60, 4, {7}, 13, false},
        // H 22 against guard 11: 2 G = H, the defence test holds; a hit takes up to max - 1.
        {44, 4, {9, 1, 12}, 8, false},
        {44, 4, {9, 0}, 20, true},
    };
    for (const Case& c : cases) {
        start_at_sea();
        player.defense = c.defense;
        // The guard includes the speed, which does not follow a change of defense by itself.
        update_speed();
        at_sea_with(sea_monster("Shark", c.monster_strength, 1000));
        // A blow of 0 and a roll of 50 make the player's half of the round harmless, so the rest
        // of the draws belong to the monster.
        std::vector<int32_t> draws = {0, 50};
        draws.insert(draws.end(), c.draws.begin(), c.draws.end());
        std::string screen = fight("A S", draws);
        EXPECT_EQ(player.hit_points, c.hit_points_after) << "strength " << c.monster_strength << "\n" << screen;
        EXPECT_TRUE(contains_when(screen, "Shark  missed you completely!", c.missed));
        if (!c.missed) {
            // The damage follows from the hit points lost. In the row that ends at 20 without a
            // miss, a hit for 0 must still be reported as a hit.
            std::string hit = "Shark hit you for " + std::to_string(20 - c.hit_points_after) + " with it's Claws";
            EXPECT_TRUE(contains(screen, hit));
        }
        EXPECT_EQ(player.dead, 0);
        close_monster_copy();
    }
}

TEST_F(Battles, HalfStrengthKeepsSixteenBits)
{
    // 131072 / 2 is 65536, which is 0 in 16 bits: the defence test holds and the monster misses on c = 0.
    at_sea_with(sea_monster("Leviathan", 131072, 1000));
    // The draws are the player's blow, his roll and the even chance; none is needed for the
    // monster's blow at H 0. Kept in 32 bits, H would far exceed twice the guard and the monster
    // would hit.
    std::string screen = fight("A S", {0, 50, 0});
    EXPECT_TRUE(contains(screen, "Leviathan  missed you completely!"));
    EXPECT_EQ(player.hit_points, 20);
}

TEST_F(Battles, OddStoredNumbersAreUsedAsTheyAre)
{
    // The record breaks three expectations at once: hit points below zero, pearls at the 32-bit
    // limit and negative experience.
    MonsterRecord m = sea_monster("Ghost", 10, -50);
    m.pearls = INT32_MAX;
    m.experience = -30;
    player.gold = 100;
    at_sea_with(m);
    // A blow of 0 is enough, as the check for death needs only hit points that are not above zero.
    std::string screen = fight("A ", {0, 50});
    EXPECT_TRUE(contains(screen, "Ghost  has -50 hitpoints"));
    EXPECT_TRUE(contains(screen, "You have bested the monster!"));
    EXPECT_TRUE(contains(screen, "You find 2,147,483,647 pearls and recieve -30 experience"));
    // 100 pearls plus the largest 32-bit number would overflow, so the sum stops at the limit.
    // Experience simply falls, 100 - 30 = 70.
    EXPECT_EQ(player.gold, INT32_MAX);
    EXPECT_EQ(player.experience, 70);
}

TEST_F(Battles, MonsterWithTheLowestHitPointsStillDies)
{
    at_sea_with(sea_monster("Abyss", 10, INT32_MIN));
    // The roll of 1 quadruples the blow of 16 to 64. Taken from the lowest 32-bit number this must
    // not wrap round to a large positive one, or the monster would live on.
    fight("A ", {16, 1});
    EXPECT_EQ(player.gold, 700);
}

TEST_F(Battles, DeathTakesATenthOfTheExperienceRoundedAndAllPearls)
{
    struct Case {
        // The loss is the rounded tenth: 15 - 2 = 13, and 14 - 1 = 13 as well. For the largest
        // value it is 2147483647 - 214748365, and adding the 5 for rounding would already overflow
        // 32 bits.
        int32_t experience, after;
    } cases[] = {{15, 13}, {14, 13}, {5, 4}, {0, 0}, {100, 90}, {INT32_MAX, 1932735282}};
    for (const Case& c : cases) {
        start_at_sea();
        player.experience = c.experience;
        player.bank_gold = 1000;
        at_sea_with(sea_monster("Shark", 60, 1000));
        // H 30 against guard 11: hit for 25 from 20 hit points.
        std::string screen = fight("A  ", {0, 50, 25});
        EXPECT_EQ(player.experience, c.after) << c.experience;
        EXPECT_TRUE(contains(screen, "Shark has killed you!"));
        EXPECT_TRUE(contains(screen, "You lose 10% of your experience"));
        EXPECT_TRUE(contains(screen, "You lose all the pearls you were carrying"));
        EXPECT_EQ(player.dead, 5);
        EXPECT_EQ(player.gold, 0);
        // Only the pearls carried are lost; the bank is left alone.
        EXPECT_EQ(player.bank_gold, 1000);
        // 20 - 25 stays at -5 and is not raised to 0.
        EXPECT_EQ(player.hit_points, -5);
        EXPECT_EQ(game_state.fights_left, 14);
        close_monster_copy();
    }
}

// None of these keys is an attack, yet a player who enters the battle at 0 hit points dies after
// the first of them. Since nobody attacked, no fight is used up, and there is just the one pause
// for the death itself.
TEST_F(Battles, DeathTestRunsAfterEveryKey)
{
    for (const char* key : {"S", "U", "X"}) {
        start_at_sea();
        player.hit_points = 0;
        // The line about lost pearls is shown even when there are none to lose.
        player.gold = 0;
        at_sea_with(sea_monster("Shark", 60, 1000));
        std::string screen = fight(std::string(key) + " ", {});
        EXPECT_EQ(player.dead, 5) << key;
        EXPECT_TRUE(contains(screen, "Shark has killed you!")) << key;
        EXPECT_TRUE(contains(screen, "You lose all the pearls you were carrying"));
        EXPECT_EQ(player.experience, 90);
        EXPECT_EQ(game_state.fights_left, 15) << key;
        close_monster_copy();
    }
}

TEST_F(Battles, HitPointsFarBelowZeroDoNotWrapBackToLife)
{
    player.hit_points = -32000;
    // This gives speed -5 and a guard of -25, so the Kraken, with H 10000, hits without an even
    // chance.
    player.defense = -20;
    update_speed();
    at_sea_with(sea_monster("Kraken", 20000, 1000));
    // -32000 - 5000 is -37000, below the 16-bit range. Wrapping would give 28536 and a living
    // player, so the result has to stop at -32768.
    fight("A  ", {0, 50, 5000});
    EXPECT_EQ(player.hit_points, -32768);
    EXPECT_EQ(player.dead, 5);
}

// A fight is charged for fighting, not for meeting a monster: leaving on the first menu is free,
// leaving after one exchange of blows is not.
TEST_F(Battles, SwimmingAwayAtOnceCostsNoFightAndAfterAnAttackCostsOne)
{
    at_sea_with(sea_monster("Crab", 10, 1000));
    std::string screen = fight("S", {});
    EXPECT_EQ(game_state.fights_left, 15);
    EXPECT_EQ(count_of(screen, "Battle Menu"), 1);
    EXPECT_FALSE(contains(screen, "Press any key"));

    // A second battle in the same visit. The player hits for 0, and the monster draws 1 for its
    // blow and then misses on the even chance of 0.
    fight("A S", {0, 50, 1, 0});
    EXPECT_EQ(game_state.fights_left, 14);
    EXPECT_EQ(player.gold, 500);
}

TEST_F(Battles, OtherKeysDoNothing)
{
    at_sea_with(sea_monster("Crab", 10, 1000));
    // Each of the three unknown keys, the last being Escape, draws the menu again, which makes
    // four showings with the first. The hex escape ends before the S because S is no hex digit.
    std::string screen = fight("XZ\x1bS", {});
    EXPECT_EQ(count_of(screen, "Battle Menu"), 4);
    EXPECT_EQ(game_state.fights_left, 15);
    EXPECT_EQ(player.hit_points, 20);
}

TEST_F(Battles, WaterPixieIsRefusedWithoutOne)
{
    at_sea_with(sea_monster("Crab", 10, 1000));
    // The refusal comes without a pause, so the S goes straight to the second menu. A pause would
    // have taken it.
    std::string screen = fight("US", {});
    EXPECT_TRUE(contains(screen, "You don't have a Water Pixie"));
    EXPECT_FALSE(contains(screen, "Press any key"));
    EXPECT_EQ(count_of(screen, "Battle Menu"), 2);
    EXPECT_EQ(game_state.fights_left, 15);
}

TEST_F(Battles, WaterPixieEndsTheBattleFourWaysAndIsGone)
{
    // One entry for each draw from 1 to 4. The second ending is written as two lines, so its parts
    // are looked for one by one. The name hides the fixture's lines function within this test.
    std::vector<std::vector<std::string>> lines = {
        {"The Water Pixie somehow causes you to be far away from Giant Squid"},
        {"The Water Pixie creates a whirlpool effect causing ", "Giant Squid to be swept away"},
        {"The Water Pixie has somehow caused the death of Giant Squid"},
        {"Giant Squid seems confused and slowly turns and swims away"},
    };
    for (int w = 1; w <= 4; w++) {
        start_at_sea();
        drop_info.has_fairy = true;
        at_sea_with(sea_monster("Giant Squid", 10, 1000));
        std::string screen = fight("U ", {w});
        EXPECT_TRUE(contains(screen, "You have a Water Pixie with you"));
        for (const std::string& line : lines[w - 1])
            EXPECT_TRUE(contains(screen, line)) << w;
        EXPECT_FALSE(drop_info.has_fairy);
        // Using the pixie costs a fight like an attack does, but brings no pearls or experience,
        // not even in the third ending, where the monster dies.
        EXPECT_EQ(game_state.fights_left, 14);
        EXPECT_EQ(player.gold, 500);
        EXPECT_EQ(player.experience, 100);
        close_monster_copy();
    }
}

/* The battle menu as the caller must be sent it, down to its prompt. */
static void battle_menu_drawn(const std::string& name, int32_t monster_hit_points, int16_t hit_points,
                              const std::string& instinct, bool pixie)
{
    // The expected page goes out through the same writing functions as the game's own, so both
    // pass through the same colour handling. It is meant to be called inside page_drawn, which
    // captures the bytes.
    show_title("`!Battle Menu");
    lines({"`3You are face to face with `!" + name,
           name + " `3 has `!" + std::to_string(monster_hit_points) + " `3hitpoints",
           "`3You have `!" + std::to_string(hit_points) + " `3of `!20 `3hitpoints", " ",
           "`3Your instinct tells you `!" + instinct, " "});
    show_choice('A', " `!A`3ttack");
    show_choice('U', " `!U`3se Water Pixie");
    show_choice('S', " `!S`3wim quickly away and hide!");
    write_line(" ");
    if (pixie)
        write_line("`3You have a Water Pixie with you");
    show_menu_prompt('A');
}

TEST_F(Battles, BlowsBothWaysAreSentExactlyAndDrawnInTheirOrder)
{
    // H 22 against guard 11: the defence test holds. Round one: blow 5, no critical, the
    // monster's blow of 9 gives way to its even chance, which hits for 12. Round two: blow 3,
    // the monster draws 4 and misses. Round three: away.
    at_sea_with(sea_monster("Moray Eel", 44, 1000));
    // The first five draws belong to round one and the next four to round two; the S draws
    // nothing.
    run("A A S", {5, 50, 9, 1, 12, 3, 50, 4, 0});
    EXPECT_TRUE(draws_used_up());
    // The game's pages must be taken before the first page_drawn, because that call empties the
    // captured output before it draws.
    std::vector<std::string> pages = pages_seen();
    // Strength 44 is more than twice the attack power of 17.
    const char* instinct = "You better get the heck out of here =F=A=S=T!";
    // The pages are reached by index below, so the test must stop if there are not three.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], page_drawn([&] {
                  battle_menu_drawn("Moray Eel", 1000, 20, instinct, false);
                  lines({"`3You hit `!Moray Eel `3for `!5 `3hitpoints of damage!",
                         "`!Moray Eel `3hit you for `!12 `3with it's `!Claws"});
                  paused();
              }));
    EXPECT_EQ(
        pages[1], page_drawn([&] {
            // Round one has taken its toll: 1000 - 5 = 995 for the eel and 20 - 12 = 8 for the
            // player.
            battle_menu_drawn("Moray Eel", 995, 8, instinct, false);
            lines({"`3You hit `!Moray Eel `3for `!3 `3hitpoints of damage!", "`!Moray Eel `3 missed you completely!"});
            paused();
        }));
    // The last page ends at the prompt, since swimming away writes nothing and does not pause. The
    // eel is at 995 - 3 = 992.
    EXPECT_EQ(pages[2], page_drawn([&] { battle_menu_drawn("Moray Eel", 992, 8, instinct, false); }));
}

TEST_F(Battles, CriticalKillingBlowIsSentExactly)
{
    player.level = 12;
    MonsterRecord crab = sea_monster("Angry Crab", 10, 5);
    // Both rewards are above 999 so that the commas in the reward line are covered.
    crab.pearls = 12345;
    crab.experience = 1234;
    at_sea_with(crab);
    // A blow of 2, quadrupled on the roll of 12.
    run("A ", {2, 12});
    EXPECT_TRUE(draws_used_up());
    std::vector<std::string> pages = pages_seen();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], page_drawn([] {
                  battle_menu_drawn("Angry Crab", 5, 20, "You can do it!", false);
                  // The full blow of 2 x 4 = 8 is reported, though the crab had just 5 hit points
                  // left.
                  lines({"`3You hit `!Angry Crab `3for `!8 `3hitpoints of damage!", "You have bested the monster!",
                         "`%***`@It sinks to the bottom.`%***",
                         "`3You find `!12,345 `3pearls and recieve `!1,234 `3experience"});
                  paused();
              }));
}

TEST_F(Battles, DeathIsSentExactlyOnTheRoundThatKills)
{
    // H 30 against guard 11: the monster hits for its draw of 25, no even chance.
    at_sea_with(sea_monster("Shark", 60, 1000));
    run("A  ", {0, 50, 25});
    EXPECT_TRUE(draws_used_up());
    std::vector<std::string> pages = pages_seen();
    ASSERT_EQ(pages.size(), 1u);
    // The death lines follow on the same page after the first pause, with no clear screen in
    // between, and end in a pause of their own.
    EXPECT_EQ(pages[0], page_drawn([] {
                  battle_menu_drawn("Shark", 1000, 20, "You better get the heck out of here =F=A=S=T!", false);
                  lines({"`3You hit `!Shark `3for `!0 `3hitpoints of damage!",
                         "`!Shark `3hit you for `!25 `3with it's `!Claws"});
                  paused();
                  lines({"`!Shark `4has killed you!", "You lose 10% of your experience",
                         "You lose all the pearls you were carrying"});
                  paused();
              }));
}

TEST_F(Battles, WaterPixieIsSentExactlyAndIsAskedForInVainWithoutOne)
{
    drop_info.has_fairy = true;
    at_sea_with(sea_monster("Giant Squid", 10, 1000));
    // The draw of 2 chooses the whirlpool, the ending that is split over two lines.
    run("U ", {2});
    EXPECT_TRUE(draws_used_up());
    std::vector<std::string> pages = pages_seen();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], page_drawn([] {
                  battle_menu_drawn("Giant Squid", 1000, 20, "You can do it!", true);
                  lines({"`3The Water Pixie creates a whirlpool effect causing `!", "Giant Squid `3to be swept away"});
                  paused();
              }));

    // The pixie went with the first battle, so the same visit now shows a menu without her line
    // and a refusal. With no attack made, the only draw is the pick of the monster.
    run("US", {});
    EXPECT_TRUE(draws_used_up());
    pages = pages_seen();
    ASSERT_EQ(pages.size(), 2u);
    // No pause is drawn here: the page ends with the refusal, and the second page is simply the
    // menu again.
    EXPECT_EQ(pages[0], page_drawn([] {
                  battle_menu_drawn("Giant Squid", 1000, 20, "You can do it!", false);
                  lines({"You don't have a Water Pixie"});
              }));
}
