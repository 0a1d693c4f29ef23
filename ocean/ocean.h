// The ocean: the monster roster's working copy, the ocean menu with the
// day's fights, battles, underwater events and encounters, the healer and
// the bartender of the Dolphin's Rest.
#pragma once

#include <cstdint>
#include <string>

#include "game/game.h"
#include "ocean/monster_file.h"

// monster_copy.cpp
bool open_monster_copy();                                   // false when "Monster.dat" is missing or holds no record
std::string roster_read_problem(const std::string& path);   // this user may not read it, in words; empty if it may
void pick_monster(MonsterRecord& monster);
void close_monster_copy();   // closed and deleted; nothing when none is open

// ocean_menu.cpp
void ocean_menu();   // with the roster's copy open; until Q or the player's death

// combat.cpp
int64_t tenth_rounded(int64_t value);   // value / 10 to the nearest, a half rounding up
const char* instinct_message(int16_t attack_power, int32_t monster_strength);
void battle();   // against a monster of the open working copy

// events.cpp
void underwater_event();      // one of six, found instead of a monster
void shark_attack();          // a child lost unless the player hides
void sharkskin_bag();         // 1 to 100 pearls per level
void great_dolphin_visit();   // one more maximum hit point

// healer.cpp
void healer_menu();   // one choice, then back to the menu that called it
void heal_all();      // everything missing, at the healers' price
void heal_some();     // as many hit points as typed
void wild_time();     // once a visit, for the injured, never in clean mode

// bartender.cpp
void bartender_menu();   // until Q
void tip_bartender();    // a hint by the size of the tip
