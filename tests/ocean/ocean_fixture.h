// Small fixtures for the ocean's tests: a module directory with a roster,
// a player of known numbers, and what the caller saw as plain text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "ocean/ocean.h"
#include "tests/support/harness.h"

/* A monster as the editor would make it from a strength, under a name. */
inline MonsterRecord sea_monster(const std::string& name, int32_t strength, int32_t hit_points)
{
    MonsterRecord m;
    m.name = name;
    m.strength = strength;
    derive_monster_values(m);
    m.hit_points = hit_points;
    m.weapon = "Claws";
    m.death_statement = "It sinks to the bottom.";
    return m;
}

/* The bytes of a roster file holding these monsters, in order. */
inline std::string roster_bytes(const std::vector<MonsterRecord>& monsters)
{
    std::string bytes;
    for (const MonsterRecord& m : monsters) {
        uint8_t record[monster_record_size];
        encode_monster_record(m, record);
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    return bytes;
}

/* A fresh visit: a caller on the line, empty module and host directories, a level-1 player at 20 of 20. */
inline void start_at_sea()
{
    harness_reset();
    door_state.module_dir = make_temp_dir();
    door_state.host_dir = make_temp_dir();
    drop_info.player_number = 0;
    drop_info.handle = "Coral";
    drop_info.has_fairy = false;
    drop_info.clean_mode = false;
    player.hit_points = 20;
    player.max_hit_points = 20;
    player.gold = 500;
    player.level = 1;
    player.strength = 10;
    player.defense = 4;
    player.experience = 100;
    player.dead = 0;
    player.kids = 0;
    player.sex = 0;
    player.times_spawned = 0;
    update_speed();
    game_state.fights_left = 15;
    game_state.wild_time_used = false;
}

inline std::string roster_path()
{
    return door_state.module_dir + "Monster.dat";
}

inline std::string copy_path()
{
    return door_state.module_dir + "Monster." + std::to_string(drop_info.player_number);
}

/* What the caller has seen since the last look, without colours or cursor moves. */
inline std::string seen()
{
    return harness_plain(harness_output());
}

/* The pages the caller was sent since the last look, each from its form feed on, colours and all. */
inline std::vector<std::string> pages_seen()
{
    std::vector<std::string> pages;
    for (char c : harness_output()) {
        if (c == '\x0c' || pages.empty())
            pages.emplace_back();
        pages.back().push_back(c);
    }
    return pages;
}

/* The bytes of a page drawn by these steps, which begin by clearing the screen: what the caller must be sent. */
inline std::string page_drawn(const std::function<void()>& steps)
{
    harness_output();
    steps();
    return harness_output();
}

/* Whole lines, each with its line end. */
inline void lines(std::initializer_list<std::string> texts)
{
    for (const std::string& text : texts)
        write_line(text);
}

/* The pause, answered with a space. */
inline void paused()
{
    harness_keys(" ");
    press_any_key();
}
