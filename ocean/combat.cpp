/* A battle against one monster drawn from the working copy: the instinct,
 * rounds of attack and strike back, the Water Pixie, swimming away, and the
 * death test after every round. Monster numbers are used as stored, however
 * odd. The half strength, attack power and guard are 16-bit values, cut to
 * that width as the host game's arithmetic cuts them; the damage dealt and
 * the monster's hit points are 32-bit. */

#include "ocean/ocean.h"

#include <cstdint>
#include <string>

#include "post/post.h"

struct Battle {
    MonsterRecord monster;            // the battle's monster, as read from the copy
    int32_t monster_hit_points = 0;   // counted down from the record's hit points
    int16_t half_strength = 0;        // H: the monster's strength / 2; its damage and the defence test
    int16_t attack_power = 0;         // P: strength + speed; the player's damage
    int16_t guard = 0;                // G: defense + speed; the defence test
    const char* instinct = "";        // fixed for the whole battle
    bool fought = false;              // attacked or used the Water Pixie: the fight counts
    bool done = false;                // won, swum away, the pixie used or the player dead: no more rounds
};

static Battle fight;   // the battle being fought; its menu's choices act on it

/* A tenth rounded to the nearest whole number, a half rounding up, negative values included. */
int64_t tenth_rounded(int64_t value)
{
    int64_t shifted = value + 5;
    int64_t quotient = shifted / 10;
    return shifted % 10 < 0 ? quotient - 1 : quotient;
}

/* An even match is no reason for hope: only a stronger player hears "You can do it!". */
const char* instinct_message(int16_t attack_power, int32_t monster_strength)
{
    int32_t power = attack_power;
    if (power > monster_strength)
        return "You can do it!";
    if (power < monster_strength && 2 * power > monster_strength)
        return "Well MAYBE you can do it.";
    return "You better get the heck out of here =F=A=S=T!";
}

/* Battles use the speed as it stands; it is not recomputed here. */
static void start_battle(Battle& b)
{
    pick_monster(b.monster);
    b.monster_hit_points = b.monster.hit_points;
    b.half_strength = static_cast<int16_t>(b.monster.strength / 2);
    b.attack_power = static_cast<int16_t>(player.strength + game_state.speed);
    b.guard = static_cast<int16_t>(player.defense + game_state.speed);
    b.instinct = instinct_message(b.attack_power, b.monster.strength);
}

/* Drawn afresh every round, with the monster's hit points as they now stand. */
static void draw_battle_heading(const Battle& b)
{
    new_mail_notice();
    show_title("`!Battle Menu");
    write_line("`3You are face to face with `!" + b.monster.name);
    write_line(b.monster.name + " `3 has `!" + std::to_string(b.monster_hit_points) + " `3hitpoints");
    write_text("`3You have `!" + std::to_string(player.hit_points) + " `3of `!");
    write_line(std::to_string(player.max_hit_points) + " `3hitpoints");
    write_line(" ");
    write_line(std::string("`3Your instinct tells you `!") + b.instinct);
    write_line(" ");
}

/* Under the choices: whether the Water Pixie is there to use. */
static void show_water_pixie_at_hand()
{
    write_line(" ");
    if (drop_info.has_fairy)
        write_line("`3You have a Water Pixie with you");
}

/* A player with a high enough guard is missed half the time, but a hit can then take almost everything. */
static void monster_strikes_back(const Battle& b)
{
    int32_t blow = b.half_strength > 0 ? random_range(1, b.half_strength) : 1;
    if (2 * b.guard >= b.half_strength) {
        if (random_range(0, 1) == 0) {
            write_line("`!" + b.monster.name + " `3 missed you completely!");
            return;
        }
        blow = player.max_hit_points > 0 ? random_range(0, player.max_hit_points - 1) : 0;
    }
    player.hit_points = saturate_int16(player.hit_points - blow);
    write_line("`!" + b.monster.name + " `3hit you for `!" + std::to_string(blow) + " `3with it's `!" +
               b.monster.weapon);
}

/* Only a killing blow on a critical roll shows the monster's dying words. */
static void player_wins(Battle& b, bool critical)
{
    write_line("You have bested the monster!");
    if (critical)
        write_line("`%***`@" + b.monster.death_statement + "`%***");
    player.experience = saturating_add(player.experience, b.monster.experience);
    player.gold = saturating_add(player.gold, b.monster.pearls);
    write_text("`3You find `!" + format_thousands(b.monster.pearls) + " `3pearls and recieve `!");
    write_line(format_thousands(b.monster.experience) + " `3experience");
    b.done = true;
}

/* A roll of the player's level or less quadruples the blow, and no message says so. */
static void attack(Battle& b)
{
    b.fought = true;
    int32_t damage = b.attack_power > 0 ? random_range(0, b.attack_power - 1) : 0;
    bool critical = random_range(1, 100) <= player.level;
    if (critical)
        damage *= 4;
    b.monster_hit_points = saturating_add(b.monster_hit_points, -damage);
    write_line("`3You hit `!" + b.monster.name + " `3for `!" + std::to_string(damage) + " `3hitpoints of damage!");
    if (b.monster_hit_points > 0)
        monster_strikes_back(b);
    else
        player_wins(b, critical);
    press_any_key();
}

/* Whatever the Water Pixie does, the monster is gone and so is the pixie; nothing is won. */
static void use_water_pixie(Battle& b)
{
    if (!drop_info.has_fairy) {
        write_line("You don't have a Water Pixie");
        return;
    }
    switch (random_range(1, 4)) {
    case 1: write_line("`3The Water Pixie somehow causes you to be far away from `!" + b.monster.name); break;
    case 2:
        write_line("`3The Water Pixie creates a whirlpool effect causing `!");
        write_line(b.monster.name + " `3to be swept away");
        break;
    case 3: write_line("`3The Water Pixie has somehow caused the death of `!" + b.monster.name); break;
    default: write_line("`!" + b.monster.name + " `3seems confused and slowly turns and swims away"); break;
    }
    b.fought = true;
    drop_info.has_fairy = false;
    press_any_key();
    b.done = true;
}

/* Runs after every round, whatever the key: a player below 1 hit point dies here. */
static void death_test(Battle& b)
{
    if (player.hit_points >= 1)
        return;
    b.done = true;
    write_line("`!" + b.monster.name + " `4has killed you!");
    write_line("You lose 10% of your experience");
    write_line("You lose all the pearls you were carrying");
    player.dead = killed_in_ocean;
    player.experience = static_cast<int32_t>(player.experience - tenth_rounded(player.experience));
    player.gold = 0;
    press_any_key();
}

/* The choices of a round, on the battle being fought. */
static void attack_chosen()
{
    attack(fight);
}

static void water_pixie_chosen()
{
    use_water_pixie(fight);
}

static void swim_away_chosen()
{
    fight.done = true;
}

static const MenuChoice battle_choices[] = {
    {'A', " `!A`3ttack", attack_chosen},
    {'U', " `!U`3se Water Pixie", water_pixie_chosen},
    {'S', " `!S`3wim quickly away and hide!", swim_away_chosen},
};
// Enter attacks; keys that are no choice let the round pass.
static const Menu battle_menu = make_menu(battle_choices, 'A', show_water_pixie_at_hand);

/* One round; whatever the key, the death test runs after it. */
static void battle_round(Battle& b)
{
    draw_battle_heading(b);
    menu_pass(battle_menu);
    death_test(b);
}

/* The day's fight is spent only when the player attacked or let the Water Pixie act. */
void battle()
{
    fight = Battle{};
    start_battle(fight);
    while (!fight.done)
        battle_round(fight);
    if (fight.fought)
        game_state.fights_left = static_cast<int16_t>(game_state.fights_left - 1);
}
