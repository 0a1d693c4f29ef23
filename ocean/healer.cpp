/* The healers sell hit points at 5 pearls per level per hit point, and once
 * a visit an injured player may have a Wild Time with one of them. The menu
 * handles one choice and goes back to whichever menu called it. */

#include "ocean/ocean.h"

#include <cstdint>
#include <string>

#include "post/post.h"

/* The player's health and the healers' price, as both the menu and the partial healing show them. */
static void show_health_and_price()
{
    write_text("`3You are at `!" + std::to_string(player.hit_points) + " `3of `!");
    write_line(std::to_string(player.max_hit_points) + " `3hitpoints");
    write_line("`3Cost is `!5 `3per `!Level `3per `!Hitpoint");
    write_line("`3You have `!" + format_thousands(player.gold) + " `3pearls");
}

/* The healers want more than the price: exactly the price is not enough. They never buy hit points
 * back: a negative amount (typed, or from hit points above the maximum) heals nothing and costs nothing. */
static void sell_healing(int32_t amount)
{
    if (amount < 0)
        amount = 0;
    int32_t price = saturate_int32(static_cast<int64_t>(amount) * player.level * 5);
    if (player.gold > price) {
        player.gold = saturate_int32(static_cast<int64_t>(player.gold) - price);
        player.hit_points = saturate_int16(player.hit_points + amount);
        write_line("`3We have healed `!" + std::to_string(amount) + " `3hitpoints.");
    } else {
        write_line("`!You don't have the money!");
    }
    press_any_key();
}

/* Under the choices: the player's health and the price. */
static void show_healer_terms()
{
    write_line(" ");
    show_health_and_price();
}

// W, the Wild Time, is offered on no line of the menu; Q is no more a choice than any other key.
static const MenuChoice healer_choices[] = {
    {'H', " `!H`3eal all", heal_all},
    {'S', " `!S`3ome healing", heal_some},
    {'Q', " `!Q`3uit", nullptr},
    {'W', nullptr, wild_time},
};
static const Menu healer_choices_menu = make_menu(healer_choices, 0, show_healer_terms);

/* One choice, then back to whichever menu called. */
void healer_menu()
{
    new_mail_notice();
    show_title("`!Healer's Menu");
    menu_pass(healer_choices_menu);
}

/* Everything missing, at the healers' price. */
void heal_all()
{
    show_title("`!Heal Completely");
    sell_healing(player.max_hit_points - player.hit_points);
}

/* The amount is not limited to what is missing: the player may end above the maximum. */
void heal_some()
{
    show_title("`!Heal Some");
    show_health_and_price();
    write_line("`3How many do you want healed?");
    sell_healing(read_integer());
}

/* She lays the eggs. */
static void spawn_as_male(bool hatched)
{
    write_line("She grabs you and pulls you close and soon you and she are involved");
    write_line("in Spawning.  After she lays her eggs you fertilize them.");
    if (hatched)
        write_line("An egg has hatched! You are a daddy!");
    else
        write_line("Sorry No children. You must have spawned at the wrong time.");
}

/* Any sex byte other than 0 is a female player here. */
static void spawn_as_female(bool hatched)
{
    write_line("He grabs you and pulls you close and soon you and he are involved");
    write_line("in Spawning.  After you lay your eggs he fertilizes them.");
    if (hatched)
        write_line("An egg has hatched! You are a mommy!");
    else
        write_line("Sorry you must have spawned at the wrong time.");
}

/* Only for the injured, never in clean mode, and once a visit; one spawning in ten hatches a child. */
void wild_time()
{
    if (player.hit_points >= player.max_hit_points)
        return;
    if (game_state.wild_time_used) {
        write_line("The healer isn't in the mood. Try again tomorrow");
        press_any_key();
        return;
    }
    if (drop_info.clean_mode)
        return;
    clear_screen();
    write_line("`3You have pressed W for Wild Time");
    press_any_key();
    write_line("`3The healer suddenly moves in close to you and begins swimming");
    write_line("slowly and seductively around you.  Then the healer moves in close");
    write_line("and begins to kiss you very passionately.");
    bool hatched = random_range(1, 10) == 5;
    if (player.sex == 0)
        spawn_as_male(hatched);
    else
        spawn_as_female(hatched);
    player.times_spawned = saturate_int16(player.times_spawned + 1);
    if (hatched) {
        player.kids = saturate_int16(player.kids + 1);
        append_news("`!" + drop_info.handle + " has spawned a child!");
    }
    press_any_key();
    game_state.wild_time_used = true;
}
