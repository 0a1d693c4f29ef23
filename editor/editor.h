// oquaedit: the sysop's editor of the monster roster "Monster.dat" in the
// current directory, the module directory from which the game reads it.
#pragma once

#include <cstdio>
#include <string>

#include "ocean/monster_file.h"

constexpr char monster_file_name[] = "Monster.dat";   // in the current directory, the module directory

// The editor's run: its one open file and its one record.
struct EditorState {
    FILE* monster_file = nullptr;   // "Monster.dat", open from start-up to the end of the run
    MonsterRecord monster;          // the one record that every operation fills, shows and saves
};
extern EditorState editor_state;

// editor.cpp
void editor_reset();        // no file open, the record blank: a second run in one process starts as the first
bool open_monster_file();   // open "Monster.dat", or create it empty: true then
void close_monster_file();
std::string current_directory();   // the working directory with its ending '/', for messages
void editor_menu();                // until Q
void add_monster();                // typed, shown, saved at the end of the file on Enter or Y
void edit_monster();               // one record by its number on screen, from 1
void list_monsters();              // every record, a screen each
void show_monster();               // the editor's record as seven lines

// roster_text.cpp
//
// The roster as plain text, one monster a line: name, weapon, strength,
// pearls, experience, hit points, death statement, between tabs. Messages
// go to standard error; the exit code is 0 when done, 1 when a file could
// not be opened, read or written, 2 for a command line not understood, 3
// when a monster or a line was refused and nothing was written.
int roster_text_command(int argc, char** argv);   // --export [--utf8] FILE|- or --import [--replace] [--utf8] FILE

// roster_lines.cpp
const char* unfit_character(const std::string& text);   // a tab, CR or LF that a line cannot hold, in words; or nullptr
std::string monster_line(const MonsterRecord& m);       // the seven fields between tabs, texts as cells
bool parse_monster_line(const std::string& line, MonsterRecord& m,
                        std::string& problem);   // false with the problem in words when it is no monster
