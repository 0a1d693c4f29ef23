/* The bartender of the Dolphin's Rest: three questions answered with fixed
 * words, and hints sold for tips. The bigger the tip, the more useful the
 * hint; nothing is remembered between tips. */

#include "ocean/ocean.h"

#include <cstdint>
#include <string>

/* The answers stand below the menu, which stays on the screen. */
static void finish_answer()
{
    write_line(" ");
    press_any_key();
}

/* Points the player to the once-a-visit gift of the Great Dolphin. */
static void answer_great_dolphin()
{
    write_line("`3The Great Dolphin is the greatest warrior in the Deep.");
    write_line("He has killed literally thousands of sharks!");
    write_line("Visit him daily he can help you.");
    finish_answer();
}

/* A warning only; the hint of how to meet a shark is sold for a tip. */
static void answer_sharks()
{
    write_line("`%SHARK WHERE!  `3Oh you want to know about sharks.");
    write_line("Sharks are the worst enemy we have they will even attack us");
    write_line("here.  `%BEWARE `3of `%SHARKS!");
    finish_answer();
}

/* Tells, in the octopus's words, that a shell needs LORD 3.5. */
static void answer_renting_a_shell()
{
    write_line("`3When you rent a shell you are perfectly safe from sharks");
    write_line("and those that live on land.  There is something about it though,");
    write_line("some sort of magic is needed I think the old octopus said `%LORD35.");
    write_line("`3Don't really know what that means but that's what he said.");
    finish_answer();
}

static const MenuChoice bartender_choices[] = {
    {'G', " `!G`3reat Dolphin", answer_great_dolphin},
    {'S', " `!S`3harks", answer_sharks},
    {'R', " `!R`3enting a shell", answer_renting_a_shell},
    {'T', " `!T`3ip the bartender", tip_bartender},
    {'Q', " `!Q`3uit", leave_menu},
};
static const Menu bartender_choices_menu = make_menu(bartender_choices, 'Q');

/* One pass; false when the player leaves the bartender. The menu stays on the screen below the answers. */
static bool bartender_pass()
{
    show_title("`!Asking the Bartender");
    return menu_pass(bartender_choices_menu);
}

/* The bartender does not look for new mail. */
void bartender_menu()
{
    while (bartender_pass()) {
    }
}

/* Thresholds are inclusive at the bottom; a clean board hears no word of the Wild Time. */
static void tip_answer(int32_t tip)
{
    if (tip >= 1000)
        write_line("`3When a shark attacks you in town `%HIDE!");
    else if (tip >= 500)
        write_line("`3I hear tell that rowboats can be Tipped.");
    else if (tip >= 100 && !drop_info.clean_mode) {
        write_line("`3The healers are rather promiscous but only with injured people!");
        write_line("So next time you are hurt look for a Wild Time!");
    } else
        write_line("`3Oh boy a whole `!" + std::to_string(tip) + " `3pearls. That might even buy me `%ONE Drink!");
}

/* A negative tip would take pearls from the bartender, so it counts as none. */
void tip_bartender()
{
    clear_screen();
    write_line("`3You have `!" + std::to_string(player.gold) + " `3pearls on you.");
    write_text("How much will you tip? ");
    int32_t tip = read_long();
    if (tip < 0)
        tip = 0;
    if (player.gold < tip)
        write_line("`%You don't have that much!");
    else {
        player.gold -= tip;
        tip_answer(tip);
    }
    write_line(" ");
    press_any_key();
}
