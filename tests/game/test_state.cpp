// The visit's derived speed, saturated money sums and the random source.

#include <gtest/gtest.h>

#include <set>

#include "game/game.h"
#include "tests/support/harness.h"

// Sets globals or the random seed directly and checks the arithmetic that follows from them.
// seed_random makes a run of draws repeatable, while script_random puts chosen values ahead of the
// generator until they are used up.
TEST(UpdateSpeed, HalvesDefenseAndStrengthEachOnItsOwn)
{
    struct Case {
        int16_t defense, strength, speed;
    };
    // Each half is rounded toward zero before adding: 5 and 5 give 2 + 2 = 4, not 5, and -3 and 0
    // give -1.
    const Case cases[] = {
        {5, 5, 4}, {-3, 0, -1}, {0, 0, 0}, {10, 21, 15}, {-5, -5, -4}, {32767, 32767, 32766},
    };
    for (const Case& c : cases) {
        player.defense = c.defense;
        player.strength = c.strength;
        update_speed();
        EXPECT_EQ(game_state.speed, c.speed) << c.defense << " " << c.strength;
    }
}

TEST(SaturatingAdd, SaturatesSumsAtTheThirtyTwoBitLimits)
{
    EXPECT_EQ(saturating_add(2, 3), 5);
    EXPECT_EQ(saturating_add(2147483647, 1), 2147483647);
    EXPECT_EQ(saturating_add(2000000000, 2000000000), 2147483647);
    EXPECT_EQ(saturating_add(-2147483647 - 1, -1), -2147483647 - 1);
    // Limits of opposite sign add up to -1, which fits and must not be clamped.
    EXPECT_EQ(saturating_add(2147483647, -2147483647 - 1), -1);
}

TEST(RandomRange, StaysWithinBothEndsAndReachesThem)
{
    seed_random(12345);
    std::set<int32_t> seen;
    for (int i = 0; i < 2000; i++) {
        int32_t draw = random_range(0, 9);
        ASSERT_GE(draw, 0);
        ASSERT_LE(draw, 9);
        seen.insert(draw);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(random_range(4, 4), 4);
}

TEST(RandomRange, TheSameSeedReplaysTheSameDraws)
{
    seed_random(77);
    std::vector<int32_t> first;
    for (int i = 0; i < 20; i++)
        first.push_back(random_range(1, 100));
    seed_random(77);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(random_range(1, 100), first[static_cast<size_t>(i)]);
}

TEST(ScriptRandom, HandsOutTheValuesInOrderThenTheGeneratorAgain)
{
    seed_random(5);
    script_random({3, 99, 0});
    EXPECT_EQ(random_range(0, 99), 3);
    EXPECT_EQ(random_range(0, 99), 99);
    // Scripted values are not fitted to the range, as the 0 for a range of 1 to 6 shows, so a
    // script must supply values its caller can handle.
    EXPECT_EQ(random_range(1, 6), 0);
    for (int i = 0; i < 50; i++) {
        int32_t draw = random_range(1, 6);
        EXPECT_GE(draw, 1);
        EXPECT_LE(draw, 6);
    }
}
