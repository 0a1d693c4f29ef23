// The demo world's own roster against its level-1 visitor: a newcomer's days
// at sea, fought by the real combat code with the real random source, one
// seed a day, so the figures hold for the demo as it is played.

#include "tests/ocean/ocean_fixture.h"
#include "tools/world.h"

struct SeaDay {
    int wins = 0;                   // monsters bested
    bool hurt = false;              // hit at least once
    int heals = 0;                  // the healer sold hit points
    bool short_of_pearls = false;   // the healer asked more than the player carried
    bool died = false;
};

struct SeaDays {
    int days = 0;
    int several_wins = 0;   // days with three or more monsters bested
    int hurt = 0;
    int healed = 0;
    int short_of_pearls = 0;
    int deaths = 0;
};

class DemoRoster : public ::testing::Test {
  protected:
    void SetUp() override
    {
        harness_reset();
        door_state.host_dir = make_temp_dir();
        door_state.module_dir = make_temp_dir();
        door_state.player_file_path = door_state.host_dir + "PLAYER.DAT";
        WorldOptions options;
        options.demo_roster = true;
        ASSERT_TRUE(make_world(door_state.host_dir, door_state.module_dir, options));
        ASSERT_TRUE(open_monster_copy());
    }

    void TearDown() override { close_monster_copy(); }

    /* Fifteen fights of the demo visitor, who attacks at every round and, below heal_below hit points,
     * has the healer heal everything. */
    static SeaDay newcomer_day(uint32_t seed, int16_t heal_below)
    {
        load_player_record();
        update_speed();
        seed_random(seed);
        SeaDay day;
        for (int fight = 0; fight < 15 && player.dead != killed_in_ocean; fight++) {
            int32_t experience = player.experience;
            harness_keys(std::string(64, 'A'));   // A at every round, and at every pause
            battle();
            day.wins += player.experience > experience;
            day.hurt = day.hurt || player.hit_points < player.max_hit_points;
            if (player.dead != killed_in_ocean && player.hit_points < heal_below) {
                harness_output();
                heal_all();
                std::string healer = seen();
                day.heals += healer.find("We have healed") != std::string::npos;
                day.short_of_pearls =
                    day.short_of_pearls || healer.find("You don't have the money!") != std::string::npos;
            }
            harness_output();
        }
        day.died = player.dead == killed_in_ocean;
        return day;
    }

    /* A day for each seed from 1 to days, counted up. */
    static SeaDays newcomer_days(int days, int16_t heal_below)
    {
        SeaDays all;
        for (int seed = 1; seed <= days; seed++) {
            SeaDay day = newcomer_day(static_cast<uint32_t>(seed), heal_below);
            all.days++;
            all.several_wins += day.wins >= 3;
            all.hurt += day.hurt;
            all.healed += day.heals > 0;
            all.short_of_pearls += day.short_of_pearls;
            all.deaths += day.died;
        }
        return all;
    }
};

TEST_F(DemoRoster, IsWrittenAsTheEditorWouldForTheLevelOneVisitor)
{
    load_player_record();
    EXPECT_EQ(player.level, 1);
    EXPECT_EQ(player.hit_points, 20);
    std::string roster = read_file(roster_path());
    ASSERT_EQ(roster.size() % monster_record_size, 0u);
    for (size_t at = 0; at < roster.size(); at += monster_record_size) {
        MonsterRecord monster;
        decode_monster_record(reinterpret_cast<const uint8_t*>(roster.data()) + at, monster);
        EXPECT_EQ(monster.pearls, monster.strength * 20) << monster.name;
        EXPECT_EQ(monster.hit_points, monster.strength / 2) << monster.name;
        EXPECT_FALSE(monster.weapon.empty() || monster.death_statement.empty()) << monster.name;
    }
}

// Over 300 days: the newcomer wins several fights nearly every day, is hurt on most, can always pay the
// healer, and dies on some days but not on most; more often without the healer.
TEST_F(DemoRoster, ANewcomerWinsFightsIsHurtHealsAndNowAndThenDies)
{
    struct Case {
        const char* newcomer;
        int16_t heal_below;
        double fewest_deaths, most_deaths;
    } cases[] = {
        {"heals after every hit", 20, 0.03, 0.20},
        {"heals below half", 10, 0.08, 0.35},
        {"never heals", 0, 0.25, 0.65},
    };
    for (const Case& c : cases) {
        SeaDays days = newcomer_days(300, c.heal_below);
        double deaths = static_cast<double>(days.deaths) / days.days;
        SCOPED_TRACE(std::string(c.newcomer) + ": " + std::to_string(days.several_wins) + " days of 3 wins or more, " +
                     std::to_string(days.hurt) + " hurt, " + std::to_string(days.healed) + " healed, " +
                     std::to_string(days.deaths) + " deaths in " + std::to_string(days.days));
        EXPECT_GE(days.several_wins, days.days * 9 / 10);
        EXPECT_GE(days.hurt, days.days * 3 / 4);
        EXPECT_GE(deaths, c.fewest_deaths);
        EXPECT_LE(deaths, c.most_deaths);
        EXPECT_EQ(days.short_of_pearls, 0);
        if (c.heal_below > 0) {
            EXPECT_GE(days.healed, days.days / 2);
        }
    }
}
