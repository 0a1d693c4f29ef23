/* The screen conventions shared by every menu and screen of the game. */

#include "game/game.h"

#include <cstdint>
#include <string>

/* The 79-character rule under every title. */
void print_separator()
{
    write_line("-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
}

/* Colour codes count as two characters each, as they stand in the raw text. */
void print_centred(const std::string& title)
{
    int length = static_cast<int>(title.size());
    int pad = length < 80 ? (80 - length) / 2 : 0;
    write_line(std::string(static_cast<size_t>(pad), ' ') + title);
}

/* Commas go between the digits only; a minus sign never gets one after it. */
std::string format_thousands(int32_t value)
{
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    std::string digits = std::to_string(magnitude);
    std::string text = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text.push_back(',');
        text.push_back(digits[i]);
    }
    return text;
}

/* A fresh screen headed by its title over the rule, then a blank line: how every menu begins. */
void show_title(const std::string& title)
{
    clear_screen();
    print_centred(title);
    print_separator();
    write_line(" ");
}

/* The main menu ends on these words alone: it has no default key to show. */
void show_wish_prompt()
{
    write_line(" ");
    write_text("`3State your wish `!" + drop_info.handle + " : ");
}

/* The prompt every menu but the main menu ends with, showing the key Enter stands for. */
void show_menu_prompt(char default_key)
{
    show_wish_prompt();
    show_key_marker(default_key, 12, 11);
    write_line(" ");
}

/* One line of a menu: the key in its marker, then the choice's text. */
void show_choice(char key, const std::string& text)
{
    show_key_marker(key, 12, 11);
    write_line(text);
}

// The menu pass that runs a choice now.
struct MenuRun {
    bool leaving = false;   // the choice asked to leave its menu
};

static MenuRun menu_run;   // the innermost menu pass

/* Every shown choice, in the table's order, each in the menu's marker colours. */
void show_menu_choices(const Menu& menu)
{
    for (size_t i = 0; i < menu.count; i++) {
        const MenuChoice& choice = menu.choices[i];
        if (!choice.text)
            continue;
        show_key_marker(choice.key, menu.bracket_colour, menu.key_colour);
        write_line(choice.text);
    }
}

/* The choice of a key; nullptr when the key is no choice. */
static const MenuChoice* choice_of(const Menu& menu, char key)
{
    for (size_t i = 0; i < menu.count; i++)
        if (menu.choices[i].key == key)
            return &menu.choices[i];
    return nullptr;
}

/* One pass after the menu's own heading: its choices, its prompt, one key and what the key does. A menu
 * entered by a choice has passes of its own, each asked afresh, so a leave asked there stays there. */
bool menu_pass(const Menu& menu)
{
    show_menu_choices(menu);
    if (menu.before_prompt)
        menu.before_prompt();
    if (menu.enter_key)
        show_menu_prompt(menu.enter_key);
    else
        show_wish_prompt();
    const MenuChoice* choice = choice_of(menu, read_menu_key(menu.enter_key));
    menu_run.leaving = false;
    if (choice && choice->action)
        choice->action();
    bool leaving = menu_run.leaving;
    menu_run.leaving = false;
    return !leaving;
}

/* The choice that runs now leaves its menu once it is done. */
void leave_menu()
{
    menu_run.leaving = true;
}

/* Menu keys are taken in upper case; Enter stands for the menu's default key when it has one. */
char read_menu_key(char enter_key)
{
    uint8_t key = get_key();
    if (key == key_enter && enter_key != 0)
        return enter_key;
    if (key >= 'a' && key <= 'z')
        key = static_cast<uint8_t>(key - 'a' + 'A');
    return static_cast<char>(key);
}
