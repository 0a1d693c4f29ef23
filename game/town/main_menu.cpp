/* The main menu, the hub of a visit, with its information screen and the
 * character view. */

#include "game/town/town.h"

#include <string>

#include "ocean/ocean.h"
#include "post/post.h"

static const MenuChoice main_choices[] = {
    {'I', " `!I`3nformation and Credits", information_screen},
    {'V', " `!V`3iew Character", character_view},
    {'Y', " `!Y`3e Old LORD Bank", bank_menu},
    {'H', " `!H`3ealer", healer_menu},
    {'G', " `!G`3o to Dolphin's Rest", dolphins_rest_menu},
    {'S', " `!S`3earch the Ocean for Monsters", ocean_menu},
    {'P', " `!P`3ost Office", post_office},
    {'Q', " `!Q`3uit", leave_menu},
};
// The main menu ends in its own prompt: no default key, and Enter, like every key that is no choice, does nothing.
static const Menu main_choices_menu = make_menu(main_choices, 0);

/* Three separate draws, in this order; one pass can bring two or all three encounters. */
static void run_encounters()
{
    if (random_range(0, 99) < 5)
        shark_attack();
    if (random_range(0, 99) >= 90)
        sharkskin_bag();
    int32_t dolphin = random_range(0, 99);
    if (dolphin >= 51 && dolphin <= 55)
        great_dolphin_visit();
}

/* One pass; false when the visit leaves the menu, by Quit or by the player's death. */
static bool main_menu_pass()
{
    new_mail_notice();
    run_encounters();
    show_title("`!OQUA Main Menu");
    return menu_pass(main_choices_menu) && player.dead != killed_in_ocean;
}

/* Entered once a visit; leaving it ends the visit. */
void main_menu()
{
    while (main_menu_pass()) {
    }
}

/* The credits and the four hints. */
void information_screen()
{
    clear_screen();
    print_centred("            `!OQUA O`3quarine");
    print_centred("`3Copyright (C) 2026 The Oquarine developers");
    print_centred("`3All Rights Reserved");
    print_separator();
    write_line(" ");
    write_line("`3Oquarine was written by the Oquarine developers for the players of LORD.");
    write_line("`3Thanks to Seth Robinson for creating LORD, the Legend of the Red Dragon.");
    write_line("`3Thanks to the makers of the door driver that brings the game to your terminal.");
    write_line(" ");
    write_line("In this game you must `!Trust your Instincts!");
    write_line("Talk to the bartender.  He likes Tips!");
    write_line("Go and Visit The Great Dolphin daily.");
    write_line("`!Good Luck!  `3Remember you can DIE!");
    write_line(" ");
    press_any_key();
}

/* The record's own name heads the view, not the handle the drop file gives. */
void character_view()
{
    update_speed();
    show_title("`!" + player.name + "'s `3Stats...");
    write_line("`3Experience          : `!" + format_thousands(player.experience));
    write_line("`3Level               : `!" + std::to_string(player.level));
    write_line("`3Hitpoints           : `!" + std::to_string(player.hit_points) + " `3of `!" +
               std::to_string(player.max_hit_points));
    write_line("`3Water fights        : `!" + std::to_string(game_state.fights_left));
    write_line("`3Pearls/Gold on Hand : `!" + format_thousands(player.gold));
    write_line("`3Pearls/Gold in Bank : `!" + format_thousands(player.bank_gold));
    write_line("`3Attack Strength     : `!" + std::to_string(player.strength));
    write_line("`3Defensive Strength  : `!" + std::to_string(player.defense));
    write_line("`3Speed               : `!" + std::to_string(game_state.speed));
    write_line(" ");
    if (drop_info.has_fairy)
        write_line("`3You have a `!Water Pixie!");
    write_line(" ");
    press_any_key();
}
