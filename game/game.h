// The game's base, which the ocean, the post office and the town build on:
// the visit's state, its random draws, the screen conventions of every menu,
// the files shared between nodes and the sweep of ended visits' files.
// Every operation works on the one current player record (door.h: player),
// the drop file's values (drop_info) and the one GameState.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "door/door.h"
#include "platform/platform.h"

constexpr size_t text_line_length =
    dos_string_length;   // characters of a line of a text file that are kept: a DOS string

struct GameState {
    int16_t fights_left = 0;           // = 15 at start-up // water fights left in this visit
    int16_t speed = 0;                 // defense / 2 + strength / 2, each halved on its own
    bool seen_great_dolphin = false;   // the Great Dolphin was visited in this visit
    bool lord35_mode = false;          // "LORD35.YES" in the module directory: shells can be rented
    bool bank_tip_taken = false;       // the rowboat was shaken in this visit
    bool wild_time_used = false;       // the healer's once-per-visit Wild Time was had
};

// state.cpp
extern GameState game_state;                    // the one visit's values; never stored
void update_speed();                            // speed from defense and strength, each halved on its own
int16_t saturate_int16(int32_t value);          // past the 16-bit range: its nearer limit instead of wrapping
int32_t saturate_int32(int64_t value);          // past the 32-bit range: its nearer limit instead of wrapping
int32_t saturating_add(int32_t a, int32_t b);   // a + b, saturated as saturate_int32 does

// random.cpp
//
// Every draw of the game comes from here, one stream of its own. Tests script
// the values drawn and reset the stream (script_random, random_reset, in
// tests/support/entry_points.h).
void seed_random(uint32_t seed);
int32_t random_range(int32_t low, int32_t high);   // uniform, both ends included

// A menu of the game as data: each choice's key, its line and what it does,
// so a key is written once. A pass draws the choices and the prompt, reads
// one key and runs its choice; a key that is no choice does nothing.
struct MenuChoice {
    char key;           // upper case, as read_menu_key gives it
    const char* text;   // the line after the key's marker; nullptr: a key the menu does not show
    void (*action)();   // what the key does; leave_menu among it when the menu is left
};
struct Menu {
    const MenuChoice* choices;
    size_t count;
    char enter_key;                      // what Enter stands for, shown in the prompt; 0: the bare wish prompt
    void (*before_prompt)() = nullptr;   // the lines between the choices and the prompt
    int bracket_colour = 12;             // the choices' markers
    int key_colour = 11;
};

// screens.cpp
void print_separator();
void print_centred(const std::string& title);
std::string format_thousands(int32_t value);
void show_title(const std::string& title);   // clear_screen, print_centred, print_separator, " "
void show_wish_prompt();                     // " ", then "State your wish" + handle, no line end
void show_menu_prompt(char default_key);
void show_choice(char key, const std::string& text);   // marker in 12 and 11, then the text
char read_menu_key(char enter_key);                    // get_key upper-cased; Enter gives enter_key (0: none)
template <size_t count>
constexpr Menu make_menu(const MenuChoice (&choices)[count], char enter_key, void (*before_prompt)() = nullptr,
                         int bracket_colour = 12, int key_colour = 11)   // a menu of these choices
{
    return Menu{choices, count, enter_key, before_prompt, bracket_colour, key_colour};
}
void show_menu_choices(const Menu& menu);   // the marker and line of each choice shown
bool menu_pass(const Menu& menu);           // choices, prompt, a key and its choice; false once the menu is left
void leave_menu();                          // a choice's action: the pass that runs it leaves its menu

// shared_files.cpp
//
// The game's other files are opened, read and closed through the platform's
// checked operations (platform/platform.h), which end the visit through
// fatal_file_error; a line of a file written for the other nodes goes through
// write_shared_line, which also removes the file when it fails.
std::string player_number_text();   // names per-player files: decimal, no leading zeros
int copy_whole_file(const std::string& source, const std::string& destination);   // 0-4
bool file_is_present(const std::string& path);
std::vector<std::string> unshared_board_paths(
    const std::vector<std::string>& paths);   // those another account owns without the group's write right
void warn_unshared_board();   // in the log: the board's directories or player file the group cannot write
void open_player_copy();      // the visit's working copy of the host's player file
void close_player_copy();     // closed and deleted
long player_copy_count();     // whole records in the working copy
bool read_player_copy(long number, PlayerRecord& record);        // false when number is no record
bool read_player_summary(long number, PlayerSummary& summary);   // the player list's fields; false when no record
void mark_staying_out();                                         // "Out." + number in the host directory
void append_news(const std::string& text);                       // one three-line entry in "LogNow.txt"
void copy_shared_file(const std::string& source, const std::string& copy);     // tried for about a second, else fatal
FILE* open_working_copy(const std::string& source, const std::string& copy);   // kept open and locked while used
int try_directory_lock(const std::string& dir);      // "OQUA.lck" held, or -1; a signal that ends the visit acted on
int lock_shared_directory(const std::string& dir);   // "OQUA.lck" held; fatal when it cannot be had
void write_shared_line(FILE* f, const std::string& line, const std::string& path);   // the file removed when it fails
void finish_written_file(FILE* f, const std::string& path);   // on the disk, still open; the file removed when it fails
void replace_shared_file(FILE* rebuilt_file, const std::string& rebuilt,
                         const std::string& shared);   // renamed over, closed
void replace_with_line(const std::string& shared, const std::string& rebuilt,
                       const std::string& line);   // via rebuilt, renamed over shared

// leftovers.cpp
void sweep_leftovers();   // working files of ended visits removed, at start-up
