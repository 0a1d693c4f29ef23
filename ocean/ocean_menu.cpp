/* The ocean menu, where the day's fights are spent. Each search is a battle,
 * or now and then an underwater event that costs no fight. The monster
 * roster's working copy lives exactly as long as the player stays here. */

#include "ocean/ocean.h"

#include <string>

#include "post/post.h"

/* Under the choices: the player's hit points, pearls and fights left. */
static void show_ocean_standing()
{
    write_line(" ");
    write_text("`3You have `!" + std::to_string(player.hit_points) + " `3of `!");
    write_line(std::to_string(player.max_hit_points) + " `3hitpoints");
    write_line("`3You are carrying `!" + format_thousands(player.gold) + " `3pearls!");
    write_line("`3You have `!" + std::to_string(game_state.fights_left) + " `3fights left!");
}

/* Five searches in a hundred find an event instead of a monster. */
static void search_the_ocean()
{
    if (game_state.fights_left <= 0) {
        write_line("`3You have fought all you can today come again tomorrow");
        press_any_key();
        return;
    }
    if (random_range(1, 100) <= 5)
        underwater_event();
    else
        battle();
}

static const MenuChoice ocean_choices[] = {
    {'L', " `!L`3ook for a fight", search_the_ocean},
    {'H', " `!H`3ealers", healer_menu},
    {'Q', " `!Q`3uit", leave_menu},
};
// The prompt shows L, the search, as the key that Enter stands for.
static const Menu ocean_choices_menu = make_menu(ocean_choices, 'L', show_ocean_standing);

/* One pass; false when the player leaves, by Quit or by dying in a battle. */
static bool ocean_menu_pass()
{
    new_mail_notice();
    show_title("`!Ocean Menu");
    return menu_pass(ocean_choices_menu) && player.dead != killed_in_ocean;
}

/* Without a roster the notice has been shown and the player stays in the main menu. */
void ocean_menu()
{
    if (!open_monster_copy())
        return;
    while (ocean_menu_pass()) {
    }
    close_monster_copy();
}
