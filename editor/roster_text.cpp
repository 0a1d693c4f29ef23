/* The roster as plain text, for the sysop's backups, for sharing rosters
 * between boards and for reviewing them: one monster a line, its seven
 * fields in the order name, weapon, strength, pearls, experience, hit points,
 * death statement, between tabs, the texts as the code-page-437 bytes that
 * Monster.dat stores (or the same characters in UTF-8), the lines ended by
 * CR LF; a cell between double quotes is a spreadsheet's. An export refuses
 * a roster with a text that could not stand in a line as it is; an import
 * reads its file whole and checks every line before it adds any. Either
 * writes its file anew beside the old one and puts it in the old one's place
 * in one step, so a failure leaves the old file as it was. */

#include "editor/editor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"

constexpr int exit_done = 0;
constexpr int exit_file_error = 1;          // a file could not be opened, read or written
constexpr int exit_usage = 2;               // the command line is not understood
constexpr int exit_refused = 3;             // a monster that the text form cannot carry, or a line that is no monster
constexpr size_t longest_text = 64 << 20;   // bytes of a text to import: far beyond any roster
constexpr char utf8_byte_order_mark[] = "\xEF\xBB\xBF";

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
    // A name of this process's own: a second oquaedit at the same time never writes into it.
    std::string part = path + "." + std::to_string(getpid()) + ".oquaedit-part";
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

/* A line of code page 437 as UTF-8: the ASCII half as it is, each byte above it as the PC showed it. */
static std::string utf8_of_cp437(const std::string& line)
{
    std::string out;
    for (char c : line) {
        if (static_cast<uint8_t>(c) < 0x80)
            out += c;
        else
            append_cp437_utf8(out, static_cast<uint8_t>(c));
    }
    return out;
}

/* The export's whole text: a line a monster, in UTF-8 after its byte-order mark when asked. */
static std::string roster_text(const std::vector<MonsterRecord>& monsters, bool utf8)
{
    std::string text = utf8 ? utf8_byte_order_mark : "";
    for (const MonsterRecord& m : monsters)
        text += (utf8 ? utf8_of_cp437(monster_line(m)) : monster_line(m)) + "\r\n";
    return text;
}

/* What an existing export target is when it is no regular file (a link, a FIFO, a device); empty otherwise.
 * Renaming over it would put a file where the sysop or the system keeps something else. */
static std::string unfit_target(const std::string& path)
{
    struct stat st;
    std::string real = resolve_dos_name(path);
    if (lstat(real.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return "";
    return S_ISLNK(st.st_mode) ? "a symbolic link" : file_kind_text(real);
}

/* All of text on standard output, for --export -; false + errno. */
static bool write_standard_output(const std::string& text)
{
    return fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0;
}

/* True when path and the roster are one file, which an export would overwrite. */
static bool is_the_roster(const std::string& path)
{
    struct stat target, roster;
    return stat(resolve_dos_name(path).c_str(), &target) == 0 &&
           stat(resolve_dos_name(monster_file_name).c_str(), &roster) == 0 && target.st_dev == roster.st_dev &&
           target.st_ino == roster.st_ino;
}

/* --export: every monster of the roster as a line of path (standard output for "-"); nothing is written when a
 * text cannot stand in a line or the target is no regular file. */
static int export_roster(const std::string& path, bool utf8)
{
    bool to_stdout = path == "-";
    std::string kind = to_stdout ? "" : unfit_target(path);
    if (!kind.empty()) {
        complain(path + " is " + kind + ": --export writes a regular file, or standard output for -; nothing was" +
                 " written");
        return exit_refused;
    }
    if (!to_stdout && is_the_roster(path)) {
        complain(path + " is the roster " + monster_file_name + " itself: export it to another file");
        return exit_usage;
    }
    FILE* roster = open_dos_file(monster_file_name, "rb");
    if (!roster && errno == ENOENT) {
        complain(std::string("there is no ") + monster_file_name + " in " + current_directory() +
                 ": run oquaedit --export in the module directory");
        return exit_file_error;
    }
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
    std::string text = roster_text(monsters, utf8);
    if (to_stdout)
        return write_standard_output(text) ? exit_done : file_failed(errno, "write", "standard output");
    int code =
        write_whole_file(path, [&text](FILE* f) { return fwrite(text.data(), 1, text.size(), f) == text.size(); });
    if (code == exit_done)
        printf("%zu monsters exported from %s to %s\n", monsters.size(), monster_file_name, path.c_str());
    return code;
}

/* A character that a message may show as itself: not one of the C1 controls, which would steer the sysop's
 * terminal, nor one of the marks that change the direction or flow of the text around them. */
static bool shows_as_itself(uint32_t code_point)
{
    return !(code_point >= 0x80 && code_point < 0xA0) && !(code_point >= 0x2000 && code_point < 0x2070) &&
           code_point != 0xFEFF && code_point < 0xFFF0;
}

/* A UTF-8 line as code page 437; false with the problem in words when a byte is no UTF-8 or a character
 * has no code page 437 form. */
static bool cp437_of_utf8_line(const std::string& line, std::string& cp437, std::string& problem)
{
    cp437.clear();
    for (size_t i = 0; i < line.size();) {
        size_t length = utf8_length_at(line, i);
        char shown[16];
        if (length == 0) {
            snprintf(shown, sizeof shown, "0x%02X", static_cast<uint8_t>(line[i]));
            problem = "byte " + std::to_string(i + 1) + " (" + shown + ") is not UTF-8";
            return false;
        }
        std::string character = line.substr(i, length);
        uint8_t byte = length == 1 ? static_cast<uint8_t>(line[i]) : cp437_of_utf8(character, length);
        if (byte == 0 && length > 1) {
            uint32_t code_point = utf8_code_point(line, i, length);
            snprintf(shown, sizeof shown, "U+%04X", code_point);
            problem = std::string("the character ") + shown +
                      (shows_as_itself(code_point) ? " (" + character + ")" : "") + " has no form in code page 437";
            return false;
        }
        cp437 += static_cast<char>(byte);
        i += length;
    }
    return true;
}

/* The text's lines: each ends at LF, a CR before it dropped; the last one needs no LF. */
static std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

/* Every line of the text as a monster, blank lines skipped; each line that is none is named. */
static bool read_monster_lines(const std::string& text, bool utf8, const std::string& path,
                               std::vector<MonsterRecord>& monsters)
{
    bool all_monsters = true;
    long number = 0;
    for (const std::string& read : text_lines(text)) {
        number++;
        std::string line = read, problem;
        if (line.empty())
            continue;
        MonsterRecord m;
        if ((!utf8 || cp437_of_utf8_line(read, line, problem)) && parse_monster_line(line, m, problem)) {
            monsters.push_back(m);
        } else {
            complain(path + " line " + std::to_string(number) + ": " + problem);
            all_monsters = false;
        }
    }
    return all_monsters;
}

/* The whole file, up to a bound far beyond any roster; false + errno (EFBIG past the bound). */
static bool read_whole_text(const std::string& path, std::string& text)
{
    FILE* f = open_dos_file(path, "rb");
    if (!f)
        return false;
    char block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, f)) > 0 && text.size() <= longest_text)
        text.append(block, got);
    bool failed = ferror(f);
    int error = failed ? errno : EFBIG;
    fclose(f);
    errno = error;
    return !failed && text.size() <= longest_text;
}

/* True when the text would read as UTF-8 too, with a character beyond ASCII: most likely it is UTF-8. */
static bool reads_as_utf8(const std::string& text)
{
    bool beyond_ascii = false;
    for (size_t i = 0, length; i < text.size(); i += length) {
        length = utf8_length_at(text, i);
        if (length == 0)
            return false;
        beyond_ascii = beyond_ascii || length > 1;
    }
    return beyond_ascii;
}

/* How the text is to be read: UTF-16 is refused; UTF-8 after its byte-order mark (taken off) or when asked;
 * otherwise code page 437, with a hint when it would read as UTF-8 too. false when it is refused. */
static bool choose_encoding(std::string& text, const std::string& path, bool& utf8)
{
    bool utf16 = text.rfind("\xFF\xFE", 0) == 0 || text.rfind("\xFE\xFF", 0) == 0;
    if (utf16 || text.find('\0') != std::string::npos) {
        complain(path + (utf16 ? " begins as UTF-16 does" : " holds a NUL byte, as UTF-16 does") +
                 ", which --import does not read: save it as UTF-8 or as code page 437 text; nothing was changed");
        return false;
    }
    if (text.rfind(utf8_byte_order_mark, 0) == 0) {
        text.erase(0, strlen(utf8_byte_order_mark));
        utf8 = true;
    }
    if (!utf8 && reads_as_utf8(text))
        complain(path + " is read as code page 437: import it with --utf8 if it is UTF-8");
    return true;
}

/* The roster's own monsters, none when there is no roster yet; the exit code. */
static int read_roster_monsters(std::vector<MonsterRecord>& monsters)
{
    FILE* roster = open_dos_file(monster_file_name, "rb");
    if (!roster)
        return errno == ENOENT ? exit_done : file_failed(errno, "open", monster_file_name);
    bool read = read_all_monsters(roster, monsters);
    int error = errno;
    fclose(roster);
    return read ? exit_done : file_failed(error, "read", monster_file_name);
}

/* The monsters added after the roster's own, or in their place, the roster written anew; a roster made
 * when there is none. */
static int add_to_roster(const std::string& path, const std::vector<MonsterRecord>& added, bool replace)
{
    std::vector<MonsterRecord> monsters;
    int read = replace ? exit_done : read_roster_monsters(monsters);
    if (read != exit_done)
        return read;
    monsters.insert(monsters.end(), added.begin(), added.end());
    int code = write_whole_file(monster_file_name, [&monsters](FILE* f) {
        for (size_t i = 0; i < monsters.size(); i++)
            if (!write_monster(f, static_cast<long>(i), monsters[i]))
                return false;
        return true;
    });
    if (code == exit_done && replace)
        printf("%zu monsters imported from %s to %s in place of its own\n", added.size(), path.c_str(),
               monster_file_name);
    else if (code == exit_done)
        printf("%zu monsters imported from %s to %s, which now holds %zu\n", added.size(), path.c_str(),
               monster_file_name, monsters.size());
    return code;
}

/* --import: the monsters of path's lines added after the roster's own (or in its place with --replace), a
 * roster made when there is none; nothing is changed when a line is not a monster. The roster's
 * read-modify-write holds its directory's lock, so a second import at once loses nothing. */
static int import_roster(const std::string& path, bool replace, bool utf8)
{
    std::string text;
    if (!read_whole_text(path, text))
        return file_failed(errno, errno == EFBIG ? "read" : "open", path);
    if (!choose_encoding(text, path, utf8))
        return exit_refused;
    std::vector<MonsterRecord> added;
    if (!read_monster_lines(text, utf8, path, added)) {
        complain(std::string("nothing was ") + (replace ? "changed in " : "added to ") + monster_file_name);
        return exit_refused;
    }
    if (replace && added.empty()) {
        complain(path + " holds no monster, and --replace would empty the ocean; nothing was changed in " +
                 monster_file_name);
        return exit_refused;
    }
    int lock = lock_directory("");
    if (lock < 0)
        return file_failed(errno, "lock", "OQUA.lck");
    int code = add_to_roster(path, added, replace);
    unlock_directory(lock);
    return code;
}

// What the command line asks for.
struct RosterCommand {
    bool to_text = false;   // --export; else --import
    bool replace = false;   // --replace: the file's monsters in place of the roster's
    bool utf8 = false;      // --utf8: the text is UTF-8
    std::string path;       // FILE; "-" for standard output
};

/* The options after --export or --import, then FILE; the problem in words when they make no sense. */
static std::string read_roster_command(int argc, char** argv, RosterCommand& command)
{
    std::string option = argv[1];
    command.to_text = option == "--export";
    if (!command.to_text && option != "--import")
        return argc > 2 ? "too many arguments" : "unknown argument " + option;
    int i = 2;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i++) {
        std::string given = argv[i];
        if (given == "--utf8" && !command.utf8)
            command.utf8 = true;
        else if (given == "--replace" && !command.to_text && !command.replace)
            command.replace = true;
        else
            return option + " does not take " + given + (given == "--utf8" || given == "--replace" ? " here" : "");
    }
    if (i >= argc || argv[i][0] == '\0')
        return option + " needs a FILE";
    if (i + 1 < argc)
        return "too many arguments";
    command.path = argv[i];
    return "";
}

/* oquaedit --export [--utf8] FILE or --import [--replace] [--utf8] FILE, the roster in the current directory;
 * anything else is the usage line. */
int roster_text_command(int argc, char** argv)
{
    RosterCommand command;
    std::string problem = read_roster_command(argc, argv, command);
    if (!problem.empty())
        return usage_error("oquaedit", problem);
    if (command.to_text)
        return export_roster(command.path, command.utf8);
    return import_roster(command.path, command.replace, command.utf8);
}
