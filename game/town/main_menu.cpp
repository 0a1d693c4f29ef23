/* The main menu, the hub of a visit, with its information screen and the
 * character view. */

#include "game/town/town.h"

#include <string>

#include "ocean/ocean.h"
#include "post/post.h"

/* The main menu ends in its own prompt: no default key, Enter does nothing. */
static void draw_main_menu()
{
    show_title("`!OQUA Main Menu");
    show_choice('I', " `!I`3nformation and Credits");
    show_choice('V', " `!V`3iew Character");
    show_choice('Y', " `!Y`3e Old LORD Bank");
    show_choice('H', " `!H`3ealer");
    show_choice('G', " `!G`3o to Dolphin's Rest");
    show_choice('S', " `!S`3earch the Ocean for Monsters");
    show_choice('P', " `!P`3ost Office");
    show_choice('Q', " `!Q`3uit");
    show_wish_prompt();
}

/* Keys that are no choice, Enter among them, do nothing: the menu comes round again. */
static void run_main_choice(char key)
{
    switch (key) {
    case 'I': information_screen(); break;
    case 'V': character_view(); break;
    case 'Y': bank_menu(); break;
    case 'H': healer_menu(); break;
    case 'G': dolphins_rest_menu(); break;
    case 'S': ocean_menu(); break;
    case 'P': post_office(); break;
    default: break;
    }
}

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
    draw_main_menu();
    char key = read_menu_key(0);
    run_main_choice(key);
    return key != 'Q' && player.dead != killed_in_ocean;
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
