/* The roster as plain text, for the sysop's backups, for sharing rosters
 * between boards and for reviewing them: one monster a line, its seven
 * fields in the order name, weapon, strength, pearls, experience, hit points,
 * death statement, between tabs, the texts as the code-page-437 bytes that
 * Monster.dat stores, the lines ended by CR LF. An export refuses a roster
 * with a text that could not stand in a line as it is; an import checks
 * every line before it adds any. Either writes its file anew beside the old
 * one and puts it in the old one's place in one step, so a failure leaves
 * the old file as it was. */

#include "editor/editor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

constexpr int exit_done = 0;
constexpr int exit_file_error = 1;      // a file could not be opened, read or written
constexpr int exit_usage = 2;           // the command line is not understood
constexpr int exit_refused = 3;         // a monster that the text form cannot carry, or a line that is no monster
constexpr size_t longest_line = 1024;   // far beyond the longest monster's line, so a line cut here is refused
constexpr int fields_per_line = 7;

struct TextField {
    const char* label;
    std::string MonsterRecord::*text;
};

static const TextField text_fields[] = {
    {"name", &MonsterRecord::name},
    {"weapon", &MonsterRecord::weapon},
    {"death statement", &MonsterRecord::death_statement},
};

/* One line for the sysop, on standard error. */
static void complain(const std::string& text)
{
    fprintf(stderr, "oquaedit: %s\n", text.c_str());
}

/* The run-time error report of a failed file operation, and the exit code that goes with it. */
static int file_failed(int error_number, const char* action, const std::string& path)
{
    complain(runtime_error_text(error_number, action, path));
    return exit_file_error;
}

/* Every whole record of an open roster, in file order; false + errno. */
static bool read_all_monsters(FILE* roster, std::vector<MonsterRecord>& monsters)
{
    long count = monster_count(roster);
    if (count < 0)
        return false;
    monsters.resize(static_cast<size_t>(count));
    for (long i = 0; i < count; i++)
        if (!read_monster(roster, i, monsters[static_cast<size_t>(i)]))
            return false;
    return true;
}

/* The file written anew beside path, then renamed over it in one step; on failure path is left as it was. */
static int write_whole_file(const std::string& path, const std::function<bool(FILE*)>& write_contents)
{
    std::string part = path + ".oquaedit-part";
    FILE* f = create_new_file(part);
    if (!f)
        return file_failed(errno, "write", path);
    if (!write_contents(f)) {
        int error = errno;
        unlink(part.c_str());
        fclose(f);
        return file_failed(error, "write", path);
    }
    Replacement notes;
    if (!replace_file(f, part, path, notes))
        return file_failed(errno, "write", path);
    for (const std::string& note : replacement_notes(notes, path))
        complain(note);
    if (notes.directory_error)
        complain(unflushed_directory_note(path, "replaced", notes.directory_error));
    return exit_done;
}

/* The character that keeps a text from standing in a line as it is; nullptr when there is none. */
static const char* unfit_character(const std::string& text)
{
    for (char c : text) {
        if (c == '\t')
            return "a tab";
        if (c == '\r')
            return "a carriage return (CR)";
        if (c == '\n')
            return "a line feed (LF)";
    }
    return nullptr;
}

/* A name as a message can show it: tab, CR and LF written \t, \r and \n. */
static std::string shown_text(const std::string& text)
{
    std::string shown;
    for (char c : text) {
        if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else
            shown += c;
    }
    return shown;
}

/* Each text of each record that cannot stand in a line is named; true when there is none. */
static bool texts_fit_lines(const std::vector<MonsterRecord>& monsters)
{
    bool fit = true;
    for (size_t i = 0; i < monsters.size(); i++) {
        for (const TextField& field : text_fields) {
            const char* unfit = unfit_character(monsters[i].*field.text);
            if (!unfit)
                continue;
            complain("record " + std::to_string(i + 1) + " (" + shown_text(monsters[i].name) +
                     ") is not exported: its " + field.label + " holds " + unfit);
            fit = false;
        }
    }
    return fit;
}

/* The seven fields of a monster, between tabs. */
static std::string monster_line(const MonsterRecord& m)
{
    return m.name + '\t' + m.weapon + '\t' + std::to_string(m.strength) + '\t' + std::to_string(m.pearls) + '\t' +
           std::to_string(m.experience) + '\t' + std::to_string(m.hit_points) + '\t' + m.death_statement;
}

/* True when path and the roster are one file, which an export would overwrite. */
static bool is_the_roster(const std::string& path)
{
    struct stat target, roster;
    return stat(resolve_dos_name(path).c_str(), &target) == 0 &&
           stat(resolve_dos_name(monster_file_name).c_str(), &roster) == 0 && target.st_dev == roster.st_dev &&
           target.st_ino == roster.st_ino;
}

/* --export: every monster of the roster as a line of path; nothing is written when a text cannot stand in a line. */
static int export_roster(const std::string& path)
{
    if (is_the_roster(path)) {
        complain(path + " is the roster " + monster_file_name + " itself: export it to another file");
        return exit_usage;
    }
    FILE* roster = open_dos_file(monster_file_name, "rb");
    if (!roster)
        return file_failed(errno, "open", monster_file_name);
    std::vector<MonsterRecord> monsters;
    bool read = read_all_monsters(roster, monsters);
    int error = errno;
    fclose(roster);
    if (!read)
        return file_failed(error, "read", monster_file_name);
    if (!texts_fit_lines(monsters))
        return exit_refused;
    int code = write_whole_file(path, [&monsters](FILE* f) {
        for (const MonsterRecord& m : monsters)
            if (!write_text_line(f, monster_line(m)))
                return false;
        return true;
    });
    if (code == exit_done)
        printf("%zu monsters exported from %s to %s\n", monsters.size(), monster_file_name, path.c_str());
    return code;
}

/* A line's fields between its tabs. */
static std::vector<std::string> split_fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '\t')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    return fields;
}

/* A whole number of 32 bits written out in full: digits, with a minus sign before them at most. */
static bool parse_field_number(const std::string& text, int32_t& number)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end;
}

/* A number field into its place; the problem in words when it is no number. */
static bool take_number(const std::string& text, const char* label, int32_t& number, std::string& problem)
{
    if (parse_field_number(text, number))
        return true;
    problem = std::string("the ") + label + " \"" + text + "\" is not a whole number of 32 bits";
    return false;
}

/* The three numbers that the strength gives when they are left empty, else all three as written. */
static bool take_paid_values(const std::vector<std::string>& fields, MonsterRecord& m, std::string& problem)
{
    int empty = fields[3].empty() + fields[4].empty() + fields[5].empty();
    if (empty == 3) {
        derive_monster_values(m);
        return true;
    }
    if (empty > 0) {
        problem = "give the pearls, experience and hit points all three, or leave all three empty to have them "
                  "follow from the strength";
        return false;
    }
    return take_number(fields[3], "pearls", m.pearls, problem) &&
           take_number(fields[4], "experience", m.experience, problem) &&
           take_number(fields[5], "hit points", m.hit_points, problem);
}

/* A text into its field, refused when longer than the field holds (nothing is cut away) or when it holds a CR. */
static bool take_text(const std::string& text, const char* label, size_t capacity, std::string& field,
                      std::string& problem)
{
    if (const char* unfit = unfit_character(text)) {
        problem = std::string("the ") + label + " holds " + unfit;
        return false;
    }
    if (text.size() > capacity) {
        problem = std::string("the ") + label + " is " + std::to_string(text.size()) +
                  " characters long, more than the " + std::to_string(capacity) + " it can hold";
        return false;
    }
    field = text;
    return true;
}

/* A line read as a monster; false with the problem in words when it is none. */
static bool parse_monster_line(const std::string& line, MonsterRecord& m, std::string& problem)
{
    std::vector<std::string> fields = split_fields(line);
    if (fields.size() != fields_per_line) {
        problem = "it has " + std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                  ", not the 7 of a monster (name, weapon, strength, pearls, experience, hit points, death statement, "
                  "between tabs)";
        return false;
    }
    return take_text(fields[0], "name", monster_name_capacity, m.name, problem) &&
           take_text(fields[1], "weapon", monster_name_capacity, m.weapon, problem) &&
           take_text(fields[6], "death statement", death_statement_capacity, m.death_statement, problem) &&
           take_number(fields[2], "strength", m.strength, problem) && take_paid_values(fields, m, problem);
}

/* Every line of an open text file as a monster, blank lines skipped; each line that is none is named. */
static bool read_monster_lines(FILE* text, const std::string& path, std::vector<MonsterRecord>& monsters)
{
    bool all_monsters = true;
    std::string line;
    for (long number = 1; read_text_line(text, line, longest_line); number++) {
        if (line.empty())
            continue;
        MonsterRecord m;
        std::string problem;
        if (parse_monster_line(line, m, problem)) {
            monsters.push_back(m);
        } else {
            complain(path + " line " + std::to_string(number) + ": " + problem);
            all_monsters = false;
        }
    }
    return all_monsters;
}

/* --import: the monsters of path's lines added after the roster's own, a roster made when there is none;
 * nothing is added when a line is not a monster. */
static int import_roster(const std::string& path)
{
    FILE* text = open_dos_file(path, "rb");
    if (!text)
        return file_failed(errno, "open", path);
    std::vector<MonsterRecord> added;
    bool all_monsters = read_monster_lines(text, path, added);
    bool read_failed = ferror(text);
    int error = errno;
    fclose(text);
    if (read_failed)
        return file_failed(error, "read", path);
    if (!all_monsters) {
        complain(std::string("nothing was added to ") + monster_file_name);
        return exit_refused;
    }
    std::vector<MonsterRecord> monsters;
    if (FILE* roster = open_dos_file(monster_file_name, "rb")) {
        bool read = read_all_monsters(roster, monsters);
        error = errno;
        fclose(roster);
        if (!read)
            return file_failed(error, "read", monster_file_name);
    } else if (errno != ENOENT) {
        return file_failed(errno, "open", monster_file_name);
    }
    monsters.insert(monsters.end(), added.begin(), added.end());
    int code = write_whole_file(monster_file_name, [&monsters](FILE* f) {
        for (size_t i = 0; i < monsters.size(); i++)
            if (!write_monster(f, static_cast<long>(i), monsters[i]))
                return false;
        return true;
    });
    if (code == exit_done)
        printf("%zu monsters imported from %s to %s, which now holds %zu\n", added.size(), path.c_str(),
               monster_file_name, monsters.size());
    return code;
}

/* oquaedit --export FILE or --import FILE, the roster in the current directory; anything else is the usage line. */
int roster_text_command(int argc, char** argv)
{
    std::string option = argc > 1 ? argv[1] : "";
    bool has_file = argc == 3 && argv[2][0] != '\0';
    if (has_file && option == "--export")
        return export_roster(argv[2]);
    if (has_file && option == "--import")
        return import_roster(argv[2]);
    bool roster_option = option == "--export" || option == "--import";
    if (argc > 3 || (argc == 3 && !roster_option))
        return usage_error("oquaedit", "too many arguments");
    return usage_error("oquaedit", roster_option ? option + " needs a FILE" : "unknown argument " + option);
}
