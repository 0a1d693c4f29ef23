/* The monster editor's menu and its operations. The sysop types a monster's
   name, strength, weapon and death statement; the pearls, experience and hit
   points always follow from the strength typed. Every save goes straight to
   the file; a failed file operation ends the program with the run-time error
   report. */

#include "editor/editor.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

#include "platform/platform.h"

EditorState editor_state;   // the editor's one run

/* Tests: the state of a run not yet begun; a file left open by the last run is not the next run's. */
void editor_reset()
{
    editor_state = EditorState{};
}

/* A first run starts the roster empty, in a file made anew (never through a link left under its name);
 * any other failure to open it is the run-time error. Every save goes to the one file opened here. */
bool open_monster_file()
{
    editor_state.monster_file = open_dos_file(monster_file_name, "r+b");
    bool created = !editor_state.monster_file && errno == ENOENT;
    if (created)
        editor_state.monster_file = create_new_file(monster_file_name);
    if (!editor_state.monster_file)
        term_file_error(errno, "open", monster_file_name);
    return created;
}

/* The current directory as a message names it, with its ending '/'. */
std::string current_directory()
{
    char cwd[4096];
    return getcwd(cwd, sizeof cwd) ? dir_with_slash(cwd) : "the current directory";
}

/* A write still buffered can fail here, so the close is tested too. */
void close_monster_file()
{
    close_file_checked(editor_state.monster_file, monster_file_name);
    editor_state.monster_file = nullptr;
}

/* Whole records only: a trailing piece shorter than a record is not counted. */
static long count_or_fail()
{
    long count = monster_count(editor_state.monster_file);
    if (count < 0)
        term_file_error(errno, "seek", monster_file_name);
    return count;
}

/* Every operation fills the record in memory completely before it shows it. */
static void read_or_fail(long index)
{
    if (!read_monster(editor_state.monster_file, index, editor_state.monster))
        term_file_error(errno, "read", monster_file_name);
}

/* The closing pause of the editor's screens; false once the input has ended and no key will come. */
static bool press_any_key()
{
    term_write_line("Press any key to continue");
    return term_read_key() != -1;
}

/* The whole number that starts a typed line; false when the first word is not one (or leaves 32 bits). */
static bool parse_whole_number(const std::string& line, int32_t& number)
{
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos)
        return false;
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos)
        end = line.size();
    if (line[start] == '+' && end - start > 1 && line[start + 1] != '-')
        start++;
    const char* last = line.data() + end;
    auto [stop, error] = std::from_chars(line.data() + start, last, number);
    return error == std::errc() && stop == last;
}

/* Ask until the sysop types a whole number; 0 once the input has ended, with nothing left to ask. */
static int32_t ask_whole_number(const char* prompt)
{
    for (;;) {
        term_write(prompt);
        int32_t number;
        if (parse_whole_number(term_read_line(), number))
            return number;
        if (term_input_ended())
            return 0;
        term_write_line("Please type a whole number.");
    }
}

/* A typed text cut to the field's capacity; when editing, an empty answer keeps the old text. */
static void take_text(std::string& field, const std::string& typed, size_t capacity, bool keep_when_empty)
{
    if (typed.empty() && keep_when_empty)
        return;
    field = typed.substr(0, capacity);
}

/* The four questions, in the order of a new monster; the strength sets the three derived values. */
static void ask_monster_fields(bool keep_when_empty)
{
    MonsterRecord& monster = editor_state.monster;
    term_write("Enter Monster Name : ");
    take_text(monster.name, term_read_line(), monster_name_capacity, keep_when_empty);
    monster.strength = ask_whole_number("Enter Strength (Number only) : ");
    term_write("Name of Weapon : ");
    take_text(monster.weapon, term_read_line(), monster_name_capacity, keep_when_empty);
    derive_monster_values(monster);
    term_write_line("What is said when the monster dies?");
    take_text(monster.death_statement, term_read_line(), death_statement_capacity, keep_when_empty);
}

/* The answer to the save question: Enter or Y writes the record in memory at index. */
static void save_on_yes(long index)
{
    int key = term_read_upper_key();
    if (key == 13 || key == 'Y') {
        if (!write_monster(editor_state.monster_file, index, editor_state.monster))
            term_file_error(errno, "write", monster_file_name);
        term_write_line("Record saved!");
    } else {
        term_write_line("Record not saved.");
    }
    press_any_key();
}

/* Each pass of the menu wipes whatever the last operation left on screen. */
static void show_editor_menu()
{
    term_clear();
    term_write_line(std::string("Working with file ") + monster_file_name);
    term_write_line("1.  Add a Monster");
    term_write_line("2.  Edit a Monster");
    term_write_line("3.  List Monsters in file");
    term_write_line("Q.  Quit");
}

/* Until Q, or until the input ends; a key that is no choice shows the menu again. */
void editor_menu()
{
    for (;;) {
        show_editor_menu();
        int key = term_read_upper_key();
        if (key == 'Q' || key == -1)
            return;
        if (key == '1')
            add_monster();
        else if (key == '2')
            edit_monster();
        else if (key == '3')
            list_monsters();
    }
}

/* Numbers in plain digits, as the sysop types them. */
void show_monster()
{
    const MonsterRecord& monster = editor_state.monster;
    term_write_line("Monster name : " + monster.name);
    term_write_line("Monster strength : " + std::to_string(monster.strength));
    term_write_line("Pearls Monster has : " + std::to_string(monster.pearls));
    term_write_line("Weapon Monster has : " + monster.weapon);
    term_write_line("Exp for kill : " + std::to_string(monster.experience));
    term_write_line("Hitpoints of Monster : " + std::to_string(monster.hit_points));
    term_write_line("Death statement : " + monster.death_statement);
}

/* The new record's place is the end of the file, fixed before the questions. */
void add_monster()
{
    long index = count_or_fail();
    term_clear();
    ask_monster_fields(false);
    term_clear();
    show_monster();
    term_write("Save this record? Y\\n");
    save_on_yes(index);
}

/* Records are numbered from 1 on screen; a number that names no record goes back to the menu. */
void edit_monster()
{
    long count = count_or_fail();
    term_clear();
    term_write_line("There are " + std::to_string(count) + " records in file");
    int32_t number = ask_whole_number("Which will you edit? (# only) ");
    if (number < 1 || number > count) {
        term_write_line("There is no record " + std::to_string(number) + " in file");
        press_any_key();
        return;
    }
    read_or_fail(number - 1);
    term_clear();
    show_monster();
    term_write_line("Do you wish to Edit this record? Y/n");
    int key = term_read_upper_key();
    if (key == 13 || key == 'Y')
        ask_monster_fields(true);
    term_clear();
    show_monster();
    term_write_line("Save this record? Y\\n");
    save_on_yes(number - 1);
}

/* A screen per record; the end of the input ends the list. */
void list_monsters()
{
    long count = count_or_fail();
    for (long number = 1; number <= count; number++) {
        read_or_fail(number - 1);
        term_clear();
        term_write_line("Record # is " + std::to_string(number));
        show_monster();
        if (!press_any_key())
            return;
    }
}
