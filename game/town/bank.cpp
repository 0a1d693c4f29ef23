/* The bank: a teller in a rowboat on the surface who moves pearls between
 * the purse (gold) and the bank (bank_gold), and a rowboat that can be
 * shaken once a visit for a tip.
 *
 * Typing 1 always means everything, so a single pearl never moves on its
 * own. A deposit of 0 is refused like a negative one, a withdrawal of 0 is
 * thanked; an amount beyond what is carried or banked is ignored without a
 * word. Sums that would leave the 32-bit range stay at the limit. */

#include "game/town/town.h"

#include <cstdint>
#include <string>

#include "post/post.h"

/* The teller greets the player once, before the first menu. */
static void bank_arrival()
{
    clear_screen();
    write_line("`3You swim to the surface and find a bank teller sitting in a Row boat");
    write_line("`2He says `$\"I will change pearls to gold and deposit it for you\"");
    write_line(" ");
    press_any_key();
}

/* Every way out of the bank, the tip included, ends on this screen. */
static void bank_departure()
{
    clear_screen();
    write_line("`3You dive back down to the deep waters");
    write_line("with the knowledge that your money is safe!");
    press_any_key();
}

/* Typing 1 stands for everything there is to move; nothing typed, or no number, reads as 0. */
static int32_t ask_amount(const std::string& question, int32_t everything)
{
    write_line(question);
    int32_t amount = read_long();
    return amount == 1 ? everything : amount;
}

/* An amount of 0 is refused like a negative one. */
static void deposit()
{
    int32_t amount = ask_amount("`2How much would you like to deposit? (1 for All)", player.gold);
    if (amount <= 0) {
        write_line("`$You can't deposit a negative amount");
        press_any_key();
        return;
    }
    if (player.gold < amount)
        return;
    player.bank_gold = saturating_add(player.bank_gold, amount);
    player.gold -= amount;
    write_line("`2Thanks for depositing `%" + format_thousands(amount) + " `2gold!");
    press_any_key();
}

/* Unlike a deposit, a withdrawal of 0 goes through and is thanked. */
static void withdraw()
{
    int32_t amount = ask_amount("`2How much would you like to withdraw? (1 for All)", player.bank_gold);
    if (amount < 0) {
        write_line("`$You can't withdraw a negative amount!");
        press_any_key();
        return;
    }
    if (amount > player.bank_gold)
        return;
    player.bank_gold -= amount;
    player.gold = saturating_add(player.gold, amount);
    write_line("`2You have withdrawn `%" + format_thousands(amount) + " `2gold!");
    write_line("`2Thanks for your business!");
    press_any_key();
}

/* Level times 3 times strength, saturated at 32 bits whatever the record holds. */
static int32_t rowboat_tip()
{
    return saturate_int32(static_cast<int64_t>(player.level) * 3 * player.strength);
}

/* Once a visit; the boat shaken sends the player back down. */
static void shake_rowboat()
{
    if (game_state.bank_tip_taken)
        return;
    int32_t tip = rowboat_tip();
    write_line("`3You have Pressed T for Tip");
    write_line("You grab the bottom of the boat and shake it as hard");
    write_line("as you can. Some pearls fall out.  You grab them and");
    write_line("leave quickly. You count your ill gotten gain and find `!");
    write_line(format_thousands(tip) + " `3pearls.");
    player.gold = saturating_add(player.gold, tip);
    game_state.bank_tip_taken = true;
    press_any_key();
    leave_menu();
}

// The tip key is not among the choices shown.
static const MenuChoice bank_choices[] = {
    {'D', " `2Deposit", deposit},
    {'W', " `2WithDraw", withdraw},
    {'Q', " `2Quit", leave_menu},
    {'T', nullptr, shake_rowboat},
};
// The bank's own markers are magenta and light green.
static const Menu bank_choices_menu = make_menu(bank_choices, 'Q', nullptr, 5, 10);

/* One pass; false when the player leaves the bank, by Quit or by a tip. */
static bool bank_pass()
{
    new_mail_notice();
    show_title("`2Ye Old LORD Bank from a RowBoat Menu");
    write_line("`2You have `%" + format_thousands(player.bank_gold) + " `2Gold in the bank.");
    write_line("`2You are carrying `%" + format_thousands(player.gold) + " `2Pearls on you.");
    return menu_pass(bank_choices_menu);
}

/* The greeting comes once; the menu comes round until Quit or a tip. */
void bank_menu()
{
    bank_arrival();
    while (bank_pass()) {
    }
    bank_departure();
}
