// The town: the program body with its one visit a day, the main menu and
// the town's places, the bank and the Dolphin's Rest. It calls down into the
// ocean and the post office; nothing below calls up into it.
#pragma once

#include <string>

#include "game/game.h"

// startup.cpp
int game_main(int argc, char** argv);                  // the program body of oqua
void intro_story();                                    // three screens: the beach, the dream, the warning
void post_office_question();                           // the post office first, before the day's check
std::string date_text(int year, int month, int day);   // 1995731 for 31 July 1995
bool is_new_day();            // the date file rewritten on a new day; the caller holds the lock
bool has_played_today();      // a new day empties the registry first
void record_played_today();   // this player's line added to the registry
void wake_up();               // on the beach: the fairy, the death news
void end_of_visit_save();     // the game's exit hook

// check.cpp
int check_main(int argc, char** argv);   // oqua --check NODE LORD_DIR: a line a check; 0 all ok, 1 not, 2 usage

// main_menu.cpp
void main_menu();            // until Q or the player's death
void information_screen();   // the credits and the hints
void character_view();       // the record's figures and the Water Pixie

// bank.cpp
void bank_menu();   // the teller, until Q or the tip

// dolphins_rest.cpp
void dolphins_rest_menu();    // until Q
void visit_great_dolphin();   // once a visit; may add strength or defense
void water_pixie_stand();     // until Q
void buy_water_pixie();       // 100 pearls per level
void shell_renter();          // a paid shell ends the visit
