/* The Dolphin's Rest: the Great Dolphin, who may strengthen the player once
 * a visit, the way to the bartender, the Water Pixie stand, and the shell
 * renter, whose shell ends the visit and tells the host game that the
 * player is staying here for the night (LORD 3.5 or later only). */

#include "game/town/town.h"

#include <cstdint>
#include <string>

#include "ocean/ocean.h"
#include "post/post.h"

/* Shells need a host that knows about players staying out; the sysop declares it. */
static void rent_shell_if_allowed()
{
    if (game_state.lord35_mode) {
        shell_renter();
        return;
    }
    write_line("`3Your sysop says you are not using LORD 3.5.");
    write_line("This option is only available in LORD 3.5 or later.");
    press_any_key();
}

// The shell is offered even without LORD 3.5; choosing it then says why it cannot be had.
static const MenuChoice dolphins_rest_choices[] = {
    {'V', " `!V`3isit the Great Dolphin", visit_great_dolphin},
    {'T', " `!T`3alk to bartender", bartender_menu},
    {'W', " `!W`3ater Pixie Stand", water_pixie_stand},
    {'G', " `!G`3et a shell to curl up in", rent_shell_if_allowed},
    {'Q', " `!Q`3uit to Main Menu", leave_menu},
};
static const Menu dolphins_rest_choices_menu = make_menu(dolphins_rest_choices, 'Q');

/* One pass; false when the player goes back to the main menu. */
static bool dolphins_rest_pass()
{
    new_mail_notice();
    show_title("`!Dolphin's Rest Menu");
    return menu_pass(dolphins_rest_choices_menu);
}

/* Comes round until the player goes back to the main menu. */
void dolphins_rest_menu()
{
    while (dolphins_rest_pass()) {
    }
}

/* An even chance of 1 to level points of strength or of defense, each as likely; neither passes its 16-bit limit. */
static void great_dolphin_help()
{
    if (random_range(1, 100) > 50) {
        write_line("I can not help you today. Try again tomorrow!");
        return;
    }
    write_line("`3I shall help you out somewhat in your quest for adventure!");
    int32_t pick = random_range(0, 1);
    int32_t gain = random_range(1, player.level);
    if (pick == 1) {
        player.strength = saturate_int16(player.strength + gain);
        write_line("`3I shall improve your strength by `!" + std::to_string(gain));
    } else {
        player.defense = saturate_int16(player.defense + gain);
        write_line("`3I shall improve your defense by `!" + std::to_string(gain));
    }
    update_speed();
}

/* Once a visit, whether or not he helped; a second try is refused below the menu. */
void visit_great_dolphin()
{
    if (game_state.seen_great_dolphin) {
        write_line("You have already seen the Great Dolphin today!");
        press_any_key();
        return;
    }
    show_title("`!Visiting the Great Dolphin");
    write_line("`3You can be a powerful ally to us as you are to the upper world.");
    write_line("Here you can gain many things and fight many new foes.");
    write_line("Remember to always keep a Water Pixie with you. They can save your Life!");
    write_line("You are in the ocean now so you can run up against some very bad creatures!");
    write_line("Many creatures down here are far more powerful than you are");
    write_line("so don't be ashamed of swimming away and hiding.  Trust Your `!Instincts!");
    write_line("`3Always beware the shark.  They are powerful foes.");
    great_dolphin_help();
    write_line(" ");
    press_any_key();
    game_state.seen_great_dolphin = true;
}

static const MenuChoice water_pixie_choices[] = {
    {'B', " `!B`3uy a Water Pixie", buy_water_pixie},
    {'Q', " `!Q`3uit back to the Dolphin's Rest", leave_menu},
};
static const Menu water_pixie_menu = make_menu(water_pixie_choices, 'Q');

/* The stand does not look for new mail. */
static bool water_pixie_pass()
{
    show_title("`!Water Pixie Stand");
    return menu_pass(water_pixie_menu);
}

/* Comes round until the player goes back to the Dolphin's Rest. */
void water_pixie_stand()
{
    while (water_pixie_pass()) {
    }
}

/* The caller keeps the stand's menu on screen; only the sysop's console is cleared. */
void buy_water_pixie()
{
    clear_local_screen();
    if (drop_info.has_fairy) {
        write_line("`$You already have a Water Pixie with you!");
        press_any_key();
        return;
    }
    int32_t price = player.level * 100;
    write_line("`3I have Water Pixie's for sale here.");
    write_line("They are only `!100 Pearls `3per `!Level.");
    write_line("`3For you one Water Pixie will only cost `!" + std::to_string(price) + " `3Pearls.");
    write_line("`3Would you like to buy one?");
    write_line("Y/n");
    if (read_menu_key('Y') != 'Y')
        write_line("Ok but they can save your life in battle!");
    else if (player.gold < price)
        write_line("You can't afford a Water Pixie");
    else {
        player.gold = saturating_add(player.gold, -price);
        drop_info.has_fairy = true;
        write_line("Thanks for the business!");
    }
    press_any_key();
}

/* A paid shell ends the visit here: saved and handed back, but not counted as played today. */
void shell_renter()
{
    show_title("`!Shell Renter's Menu");
    write_line("`3An old Octopus comes over and says \"Howdy, I guess you want to");
    write_line("rent a shell to stay in for the night. You know my shells are");
    write_line("completely safe from the surface dwellers and those down here");
    write_line("can't get you either");
    int32_t price = player.level * 1000;
    write_line("For you it will only cost `!" + std::to_string(price) + " `3pearls!");
    write_line("Pretty cheap for total safety!");
    write_line("So you want one? Y/n");
    if (read_menu_key('Y') != 'Y') {
        write_line("`!\"Hmmmff\" `3says the old Octopus as he swims away.");
        press_any_key();
        return;
    }
    if (player.gold < price) {
        write_line("You don't have the money!");
        press_any_key();
        return;
    }
    player.gold = saturating_add(player.gold, -price);
    mark_staying_out();
    write_line("You find a nice shell to sleep in!");
    write_line("The knowledge that you are SAFE helps you rest!");
    press_any_key();
    end_program(0);
}
