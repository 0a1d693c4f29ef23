/* The ocean's small happenings: the six underwater events that a search
 * finds instead of a monster, and the three encounters that the main menu
 * throws at the player. They change only the record in memory and write no
 * news. */

#include "ocean/ocean.h"

#include <cstdint>
#include <string>

/* Back to full health, however low the player was. */
static void dolphins_fish()
{
    write_line("`3Some dolphins swim by and one gives you small fish.");
    write_line("You eat the fish and feel much better!");
    write_line("Your hitpoints are maxed out!");
    player.hit_points = player.max_hit_points;
}

/* Gems are kept in 16 bits: a full pouch stays full. */
static void sunken_ship()
{
    int32_t gems = random_range(1, 3);
    write_line("`3You find a sunken ship after searching it you find something");
    write_line("that you remember from the land above.");
    write_line("You found `!" + std::to_string(gems) + " `3gems!");
    player.gems = saturate_int16(player.gems + gems);
}

/* A higher level finds more: 1 to 100 pearls for each level. */
static void oyster_bed()
{
    int32_t pearls = random_range(1, 100) * player.level;
    write_line("`3You find an oyster bed.");
    write_line("After searching carefully you find `!" + format_thousands(pearls) + " `3pearls");
    player.gold = saturating_add(player.gold, pearls);
}

/* Paying keeps nine tenths of the pearls, rounded half up; the strength is drawn whatever the answer. */
static void water_pixie_king()
{
    write_line("`3You swim into an underwater cavern and run across a group");
    write_line("of Water Pixies paying tribute to their king!");
    write_line("They ask you to pay tribute also. Do you? Y/n");
    char answer = read_menu_key('Y');
    int32_t gift = random_range(1, 10);
    if (answer == 'Y') {
        write_line("You give away 10 % of your pearls in tribute!");
        player.gold = static_cast<int32_t>(tenth_rounded(9 * static_cast<int64_t>(player.gold)));
        write_line("The `!King `3of `!Water Pixies `3gives you `!" + std::to_string(gift) + " `3strength");
        player.strength = saturate_int16(player.strength + gift);
        update_speed();
        return;
    }
    write_line("`3The `!King `3of `!Water Pixies `3waves his hand!");
    for (int32_t bang = 0; bang < gift; bang++)
        write_line("`3Bang");
    write_line("You are washed out of the cavern. You don't feel very well");
    player.hit_points = 1;
}

/* Defense feeds speed, so speed follows at once. */
static void young_dolphins()
{
    int32_t gain = random_range(1, 10);
    write_line("`3You spend a few hours playing with some young dolphins.");
    write_line("They attack you and butt you gently with their noses.");
    write_line("You try to dodge as much as possible.");
    write_line("You improve your defense by `!" + std::to_string(gain));
    player.defense = saturate_int16(player.defense + gain);
    update_speed();
}

/* One search in 120 ends here: a sixth of the 5 in 100 that find an event. */
static void snail_of_beauty()
{
    write_line("You find the rare Snail of Beauty.");
    write_line("You carefully break open the Snail's shell.");
    write_line("You rub it's gooie lubricant on you and your charm increases by 1");
    player.charm = saturate_int16(player.charm + 1);
}

/* One of six, each as likely; none of them uses a fight. */
void underwater_event()
{
    show_title("`!An UnderWater Event is Happening");
    switch (random_range(1, 6)) {
    case 1: dolphins_fish(); break;
    case 2: sunken_ship(); break;
    case 3: oyster_bed(); break;
    case 4: water_pixie_king(); break;
    case 5: young_dolphins(); break;
    default: snail_of_beauty(); break;
    }
    press_any_key();
}

/* The family is safe; nothing changes. */
static void hide_from_shark()
{
    write_line("`3You grab your kids and dive into the nearest hiding place.");
    write_line("A striking shark's teeth brushes your tail as you dodge into");
    write_line("the safety of the hiding place");
}

/* The child count goes down before it is shown, so the last child taken shows 0. */
static void shark_takes_child()
{
    write_line("`3As you and your kids are swimming along a Shark swoops down");
    write_line("at you. You prepare your Trident for battle but before you have");
    write_line("a chance to do anything the shark has swallowed your child and is");
    write_line("gone!");
    player.kids = static_cast<int16_t>(player.kids - 1);
    write_line(" ");
    write_line("You now have `!" + std::to_string(player.kids) + " `3kids.");
    write_line("Your `4hatred `3of `4Sharks `3becomes `4Intense. `3You make a solemn oath");
    write_line("`%\"I will `4KILL `%every `4SHARK `%I encounter!\"");
    write_line(" ");
    write_line("`$If only you had thought to put them in the nursery at the Holding House");
    write_line("this would never have happened!");
}

/* Only hiding saves the child; any other key, Enter included, is too slow. */
void shark_attack()
{
    if (player.kids < 1)
        return;
    clear_screen();
    write_line("`!YOUR INSTINCTS TELL YOU SOMETHING IS WRONG!");
    write_line(" ");
    show_choice('L', " `!L`3ook around and see what's bothering you.");
    show_choice('D', " `!D`3on't worry about it.");
    show_choice('H', " `!H`3ide!");
    write_line("`3State your wish `!" + drop_info.handle + " : ");
    char key = read_menu_key(0);
    clear_screen();
    if (key == 'H')
        hide_from_shark();
    else
        shark_takes_child();
    write_line(" ");
    press_any_key();
}

/* Found between two visits to the main menu: 1 to 100 pearls per level. */
void sharkskin_bag()
{
    int32_t pearls = random_range(1, 100) * player.level;
    player.gold = saturating_add(player.gold, pearls);
    clear_screen();
    write_line("`3You are just swimming along calmly when suddenly you see");
    write_line("a sharkskin bag lying on the ocean floor.  You pick up the bag");
    write_line("and open it.  You find `!" + std::to_string(pearls) + " `3pearls.");
    write_line(" ");
    press_any_key();
}

/* The gift raises only the maximum; the current hit points stay as they are. */
void great_dolphin_visit()
{
    clear_screen();
    write_line("`3The Great Dolphin himself swims past.  He glances at you and");
    write_line("smiles then he hits you once with his tail.");
    write_line("You gain 1 permanent Hitpoint!");
    player.max_hit_points = saturate_int16(player.max_hit_points + 1);
    write_line(" ");
    press_any_key();
}
