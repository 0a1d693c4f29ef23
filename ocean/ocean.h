// The ocean: the monster roster's working copy, the ocean menu with the
// day's fights, battles, underwater events and encounters, the healer and
// the bartender of the Dolphin's Rest.
#pragma once

#include <cstdint>
#include <string>

#include "game/game.h"
#include "ocean/monster_file.h"

// monster_copy.cpp
bool open_monster_copy();                             // false when "Monster.dat" is missing or holds no record
void pick_monster(MonsterRecord& monster);
void close_monster_copy();                            // closed and deleted; nothing when none is open

// ocean_menu.cpp
void ocean_menu();

// combat.cpp
int64_t tenth_rounded(int64_t value);                 // value / 10 to the nearest, a half rounding up
const char* instinct_message(int16_t attack_power, int32_t monster_strength);
void battle();                                        // against a monster of the open working copy

// events.cpp
void underwater_event();
void shark_attack();
void sharkskin_bag();
void great_dolphin_visit();

// healer.cpp
void healer_menu();
void heal_all();
void heal_some();
void wild_time();

// bartender.cpp
void bartender_menu();
void tip_bartender();
