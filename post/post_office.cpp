/* The post office menu, the list of the host game's players, the Mystic
 * Dolphin who throws players out of their inn, and the notice of waiting
 * mail that the other menus show.
 *
 * Other players are read from the visit's working copy of the host's player
 * file, so the list shows everyone as they stood when the visit began. */

#include "post/post.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

/* The first letter of the player's mailbox; the series is read from 1 upward. */
static std::string first_mail_path()
{
    return door_state.module_dir + player_number_text() + ".1";
}

/* Mail paces itself, as "<More>" would break into the editor's screen; the pause is on again afterwards. */
static void without_page_pause(void (*mail_action)())
{
    door_state.page_pause = false;
    mail_action();
    door_state.page_pause = true;
}

/* The list first, so the writer can pick the number of the player to write to. */
static void list_and_write()
{
    list_players();
    without_page_pause(write_mail);
}

/* The letters waiting, one after the other. */
static void read_waiting_mail()
{
    without_page_pause(read_mail);
}

static const MenuChoice post_office_choices[] = {
    {'L', " `!L`3ist Lord Players", list_players},
    {'W', " `!W`3rite mail", list_and_write},
    {'R', " `!R`3ead mail", read_waiting_mail},
    {'V', " `!V`3isit Mystic Dolphin", mystic_dolphin},
    {'Q', " `!Q`3uit", leave_menu},
};
// Enter stands for Q, the way back to where the player came from.
static const Menu post_office_menu = make_menu(post_office_choices, 'Q');

/* One pass of the post office; false once the player leaves it. */
static bool post_office_pass()
{
    show_title("`!OQUA Post Office");
    return menu_pass(post_office_menu);
}

/* Entered from the main menu and from the question at the start of the visit. */
void post_office()
{
    while (post_office_pass()) {
    }
}

/* Append text at out; the end of what was appended. */
static char* append_text(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// Room for a line of the list: its codes and words, a record number and a name.
constexpr size_t player_line_room = 64 + player_name_capacity;

/* One player's line of the list, made in place; its length. */
static size_t make_player_line(char* text, long number, const PlayerSummary& other)
{
    char* end = append_text(text, "`$");
    end = std::to_chars(end, text + 24, number).ptr;
    end = append_text(end, other.sex == 5 ? " `#Mermaid `2" : " `9Merman  `2");
    end = append_text(end, std::string_view(other.name, other.name_length));
    if (other.online != 0)
        end = append_text(end, "   `@On");
    return static_cast<size_t>(end - text);
}

/* Records whose name is shorter than two characters are empty slots; their numbers are skipped, not reused. */
void list_players()
{
    clear_screen();
    long count = player_copy_count();
    PlayerSummary other;
    char line[player_line_room];
    for (long number = 0; number < count; number++) {
        if (!read_player_summary(number, other) || other.name_length < 2)
            continue;
        write_line(std::string_view(line, make_player_line(line, number, other)));
    }
    press_any_key();
}

/* Level squared times a thousand; a level too high for 32 bits is held at the limit rather than wrapping to a gift. */
static int32_t throw_out_price()
{
    int64_t level = player.level;
    return saturate_int32(level * level * 1000);
}

enum class DolphinOutcome { menu_again, leave };

/* Test and delete are two steps; when another node removes the marker between them, the price goes back. */
static void throw_out(int16_t target, int32_t price)
{
    std::string marker = door_state.host_dir + "Out." + std::to_string(target);
    bool removed = false;
    if (file_is_present(marker)) {
        player.gold -= price;
        removed = remove_dos_file(marker);
        if (!removed && errno != ENOENT)
            fatal_file_error(errno, "delete", marker);
        if (!removed)
            player.gold += price;
    }
    if (removed)
        write_line("`3The Coward has been removed from hiding just for you!");
    else
        write_line("That character is NOT away at an INN");
    press_any_key();
}

/* The price, the question, the money and the choice of a player; Q at the question leaves the Dolphin. */
static DolphinOutcome hire_dolphin()
{
    clear_screen();
    int32_t price = throw_out_price();
    write_line("`3So you want someone thrown out of an INN!");
    write_line("`3It will cost you `!" + format_thousands(price) + " `3pearls for this task.");
    write_line("Will You Pay? Y/n");
    char key = read_menu_key('Y');
    if (key == 'Q')
        return DolphinOutcome::leave;
    if (key != 'Y')
        return DolphinOutcome::menu_again;
    if (player.gold < price) {
        write_line("You don't have the money!");
        press_any_key();
        return DolphinOutcome::leave;
    }
    list_players();
    write_line("Make your Choice");
    int16_t target = read_integer();
    if (target == drop_info.player_number) {
        write_line("Don't waste my time by picking yourself!");
        press_any_key();
        return DolphinOutcome::leave;
    }
    throw_out(target, price);
    return DolphinOutcome::menu_again;
}

/* The Dolphin hired, or the player gone from him. */
static void hire_chosen()
{
    if (hire_dolphin() == DolphinOutcome::leave)
        leave_menu();
}

static const MenuChoice mystic_dolphin_choices[] = {
    {'H', " `!H`3ave someone thrown out of an INN!", hire_chosen},
    {'Q', " `!Q`3uit", leave_menu},
};
static const Menu mystic_dolphin_menu = make_menu(mystic_dolphin_choices, 'Q');

/* One pass of the Dolphin's menu; false once the player leaves it. */
static bool mystic_dolphin_pass()
{
    show_title("`!Mystic Dolphin");
    return menu_pass(mystic_dolphin_menu);
}

/* Comes round after every throw-out tried, until the player leaves. */
void mystic_dolphin()
{
    while (mystic_dolphin_pass()) {
    }
}

/* Only letter 1 is looked for: a mailbox whose series starts later is not read until a letter takes number 1. */
void new_mail_notice()
{
    if (!file_is_present(first_mail_path()))
        return;
    clear_screen();
    write_line("`3You have new `!Mail.  `3Check in at the post office.");
    press_any_key();
}
