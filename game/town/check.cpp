/* oqua --check NODE LORD_DIR: what a visit of that node would need, looked
 * at from the sysop's shell without starting one. One line a check on
 * standard output, always in the same order: "<what>: ok" (with the fact
 * where the line only informs) or "<what>: <what is wrong>; <how to mend it>".
 * Nothing is created, locked or written, and the caller's serial device is
 * looked at with stat and access only: opening and closing a port can hang
 * up the caller on it. */

#include "game/town/town.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "ocean/ocean.h"
#include "platform/platform.h"

constexpr int exit_all_ok = 0;
constexpr int exit_something_wrong = 1;
constexpr size_t longest_entry_line = 65535;   // a line of 3rdparty.dat, as oquasetup reads it

struct CheckLine {
    const char* what;      // the check's name, first on its line
    std::string problem;   // what is wrong and how to mend it; empty when all is well
    std::string fact;      // what an ok line tells besides
};

struct CheckRun {
    std::string module_dir;    // where the module's files are: argv[0]'s directory, else the entry's
    bool bare_start = false;   // started by a bare name, found on PATH
    bool drop_read = false;    // the drop file was read and drop_info holds it
    bool all_ok = true;        // every line so far said ok
};

static CheckRun check_run;   // this run's findings

/* A line that says all is well, with a fact when there is one to tell. */
static CheckLine ok(const char* what, const std::string& fact = "")
{
    return CheckLine{what, "", fact};
}

/* A line that says what is wrong and how to mend it. */
static CheckLine wrong(const char* what, const std::string& problem)
{
    return CheckLine{what, problem, ""};
}

/* A problem said in a sentence of its own, and how to mend it, as one line's two halves. */
static std::string and_mend(std::string problem, const std::string& how)
{
    if (!problem.empty() && problem.back() == '.')
        problem.pop_back();
    return problem + "; " + how;
}

/* One line on standard output; a wrong one makes the exit code 1. */
static void report(const CheckLine& line)
{
    std::string text = std::string(line.what) + ": ";
    if (!line.problem.empty()) {
        text += line.problem;
        check_run.all_ok = false;
    } else {
        text += line.fact.empty() ? "ok" : "ok; " + line.fact;
    }
    printf("%s\n", text.c_str());
}

/* The command line of the module's entry in LORD's 3rdparty.dat for these directories. */
static std::string entry_for(const std::string& module_dir)
{
    return module_dir + "oqua * " + door_state.host_dir;
}

/* Every line of 3rdparty.dat; false + errno when it cannot be read. */
static bool read_list_lines(std::vector<std::string>& lines)
{
    FILE* list = open_dos_file(door_state.host_dir + "3rdparty.dat", "rb");
    if (!list)
        return false;
    std::string line;
    while (read_text_line(list, line, longest_entry_line))
        lines.push_back(line);
    fclose(list);
    return true;
}

/* For a bare start: the module directory that LORD's entry for this LORD directory names, or empty. */
static std::string module_dir_of_entry()
{
    std::string tail = entry_for("");
    std::vector<std::string> lines;
    read_list_lines(lines);
    for (const std::string& line : lines) {
        size_t dir_length = line.size() - tail.size();
        if (line.size() > tail.size() && line.front() == '/' && line.compare(dir_length, tail.size(), tail) == 0 &&
            line[dir_length - 1] == '/')
            return line.substr(0, dir_length);
    }
    return "";
}

/* The module directory is the one the program was started from, as the entry starts it. */
static CheckLine program_directory_check(const char* argv0)
{
    const char* what = "program directory";
    if (!check_run.bare_start)
        return ok(what, "the module directory is " + check_run.module_dir);
    std::string problem = bare_start_problem(argv0);
    problem[problem.find("directory:") + 9] = ';';
    if (check_run.module_dir.empty())
        return wrong(what, and_mend("oqua " + problem, "3rdparty.dat names no module directory either."));
    return wrong(what, and_mend("oqua " + problem,
                                "the checks below look at " + check_run.module_dir + ", which 3rdparty.dat names."));
}

/* The drop file as the visit would read it; 12 or 13 lines play, with the missing ones empty. */
static CheckLine drop_file_check()
{
    const char* what = "drop file";
    std::string lines[drop_lines], problem;
    int count;
    bool missing;
    if (!read_drop_lines(lines, count, problem, missing))
        return wrong(what, and_mend(problem, missing ? "LORD writes it for each visit: are NODE and LORD_DIR the"
                                                       " ones LORD passes?"
                                                     : "LORD writes it whole for each visit: is another program"
                                                       " writing it?"));
    parse_drop_lines(lines);
    check_run.drop_read = true;
    std::string fact = resolve_dos_name(door_state.drop_file_path) + " names player " +
                       std::to_string(drop_info.player_number) + " (" + drop_info.handle + ")";
    if (count < drop_lines)
        fact += "; it has " + std::to_string(count) + " of its " + std::to_string(drop_lines) +
                " lines, the missing ones read as empty";
    return ok(what, fact);
}

/* What a device or file is and who may use it, for a line that says why it cannot be used. */
static std::string unusable(const std::string& path, const char* needed, const std::string& mend)
{
    return rights_problem_text(path, needed) + "; " + mend;
}

/* A serial device must be there and open to the BBS's user; it is never opened here. */
static CheckLine serial_device_check(const char* what)
{
    std::string path = serial_device_path(drop_info.com_port);
    std::string variable = "OQUA_COM" + std::to_string(drop_info.com_port);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return wrong(what, caller_line_text() + " cannot be used: " + error_words(errno) + "; set " + variable +
                               " to the caller's serial device.");
    if (!S_ISCHR(st.st_mode))
        return wrong(what,
                     caller_line_text() + " is no serial device; set " + variable + " to the caller's serial device.");
    if (access(path.c_str(), R_OK | W_OK) != 0)
        return wrong(what,
                     unusable(path, "read and written", "add the BBS's user to the device's group (often dialout)."));
    return ok(what, caller_line_text() + ", INTERNAL");
}

/* The line the drop file chooses: local, the BBS's line, or a serial device. */
static CheckLine caller_line_check()
{
    const char* what = "caller's line";
    if (!check_run.drop_read)
        return wrong(what, "not known without the drop file; mend the drop file first.");
    int com_port = drop_info.com_port;
    if (com_port > 8)
        return wrong(what, resolve_dos_name(door_state.drop_file_path) + " names COM" + std::to_string(com_port) +
                               " in line 9: the door knows 0 (local) and COM1 to COM8; set LORD's node to one of"
                               " them.");
    if (com_port == 0)
        return ok(what, "a local visit, played at the sysop's console (OQUA_CONSOLE or the terminal oqua runs on)");
    if (drop_info.use_fossil)
        return ok(what, caller_line_text() + ", COM" + std::to_string(com_port) + " FOSSIL");
    return serial_device_check(what);
}

/* The player file: read and written in place at the player's record. */
static CheckLine player_file_check()
{
    const char* what = "PLAYER.DAT";
    std::string path = resolve_dos_name(door_state.player_file_path);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return wrong(what, path + ": " + error_words(errno) + "; is LORD_DIR the directory LORD runs in?");
    if (!S_ISREG(st.st_mode))
        return wrong(what, path + " is " + file_kind_text(path) +
                               ", not a regular file; put LORD's player file"
                               " there.");
    if (access(path.c_str(), R_OK | W_OK) != 0)
        return wrong(what, unusable(path, "read and written", "give it to the BBS's user."));
    long records = static_cast<long>(st.st_size / player_record_size);
    long number = check_run.drop_read ? drop_info.player_number : -1;
    if (number >= records)
        return wrong(what, "record " + std::to_string(number) + " is beyond the " + std::to_string(records) +
                               (records == 1 ? " record of " : " records of ") + path +
                               "; the drop file names a player LORD does not have.");
    std::string fact = path + " holds " + std::to_string(records) + (records == 1 ? " record" : " records");
    long rest = static_cast<long>(st.st_size % player_record_size);
    if (rest > 0)
        fact += " and " + std::to_string(rest) + " bytes past the last whole one, which no visit reads";
    return ok(what, fact);
}

/* The roster of the module directory: there, readable, with a monster in it. */
static CheckLine roster_check()
{
    const char* what = "monster roster";
    if (check_run.module_dir.empty())
        return wrong(what, "not known without the module directory; start oqua by its path.");
    std::string path = resolve_dos_name(check_run.module_dir + "Monster.dat");
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        int error = errno;
        std::string mend = error == EACCES ? "give the module directory to the BBS's user."
                                           : "run oquaedit in " + check_run.module_dir + " to add a monster.";
        return wrong(what, path + ": " + error_words(error) + "; " + mend);
    }
    if (!S_ISREG(st.st_mode))
        return wrong(what, path + " is " + file_kind_text(path) + ", not a regular file; run oquaedit in " +
                               check_run.module_dir + " to make the roster.");
    std::string unreadable = roster_read_problem(path);
    if (!unreadable.empty())
        return wrong(what, unreadable);
    long monsters = static_cast<long>(st.st_size / monster_record_size);
    if (monsters == 0)
        return wrong(what, path + " holds no monster; run oquaedit in " + check_run.module_dir + " to add one.");
    return ok(what, path + " holds " + std::to_string(monsters) + (monsters == 1 ? " monster" : " monsters"));
}

/* A directory where a visit makes and replaces files, its lock file, and the shared files it reads; a visit
 * also lists it, to find its names in any case and to sweep leftovers, so it must be readable too. */
static CheckLine directory_check(const char* what, const std::string& dir, std::initializer_list<const char*> read)
{
    if (dir.empty())
        return wrong(what, "not known; start oqua by its path.");
    if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0 && errno != EACCES)
        return wrong(what, dir + ": " + error_words(errno) + "; give the directory as LORD's entry names it.");
    if (access(dir.c_str(), R_OK | W_OK | X_OK) != 0)
        return wrong(what, unusable(dir, "read and written", "give it to the BBS's user."));
    std::string lock = resolve_dos_name(dir + "OQUA.lck");
    if (!dos_file_missing(lock) && access(lock.c_str(), R_OK | W_OK) != 0)
        return wrong(what, unusable(lock, "read and written", "give it to the BBS's user, or delete it."));
    for (const char* name : read) {
        std::string path = resolve_dos_name(dir + name);
        if (!dos_file_missing(path) && access(path.c_str(), R_OK) != 0)
            return wrong(what, unusable(path, "read", "give it to the BBS's user."));
    }
    return ok(what, "a visit can make and replace its files in " + dir);
}

/* A board that several accounts of one group share: what another account owns must let the group write. */
static CheckLine shared_board_check()
{
    const char* what = "accounts of the board's group";
    DoorState& door = door_state;
    std::vector<std::string> unshared =
        unshared_board_paths({door.host_dir, check_run.module_dir, resolve_dos_name(door.player_file_path)});
    if (unshared.empty())
        return ok(what);
    return wrong(what, unshared[0] + " belongs to another account and lacks the group's write right that a board" +
                           " shared between accounts needs; chmod g+w " + unshared[0] +
                           ", or run every visit as its owner.");
}

/* LORD starts the module only by the entry that names both directories. */
static CheckLine entry_check()
{
    const char* what = "3rdparty.dat";
    std::string path = resolve_dos_name(door_state.host_dir + "3rdparty.dat");
    std::vector<std::string> lines;
    if (!read_list_lines(lines))
        return wrong(what, path + " cannot be read: " + error_words(errno) +
                               "; is LORD_DIR the directory LORD"
                               " runs in?");
    if (check_run.module_dir.empty())
        return wrong(what, path + " names no module directory for " + door_state.host_dir + "; run oquasetup --lord " +
                               door_state.host_dir + " --module DIR install.");
    std::string entry = entry_for(check_run.module_dir);
    if (std::find(lines.begin(), lines.end(), entry) == lines.end())
        return wrong(what, path + " lists no entry " + entry + "; run oquasetup --lord " + door_state.host_dir +
                               " --module " + check_run.module_dir + " install.");
    return ok(what, path + " lists " + entry);
}

/* The marker only informs: either way the game runs. */
static CheckLine lord35_check()
{
    std::string path = check_run.module_dir + "LORD35.YES";
    if (!check_run.module_dir.empty() && file_is_present(path))
        return ok("LORD35.YES", resolve_dos_name(path) + " is there: LORD 3.5 or later, the shell renter is open");
    return ok("LORD35.YES", "not there: LORD before 3.5, the shell renter stays closed");
}

/* The sysop's console terminal, when one is named: looked at, never opened. */
static CheckLine console_check(const char* console)
{
    const char* what = "OQUA_CONSOLE";
    struct stat st;
    if (stat(console, &st) != 0)
        return wrong(what, std::string(console) + ": " + error_words(errno) +
                               "; name the sysop's terminal, for"
                               " example /dev/pts/7, or unset it.");
    if (!S_ISCHR(st.st_mode))
        return wrong(what, std::string(console) + " is no terminal; name the sysop's terminal, for example"
                                                  " /dev/pts/7, or unset it.");
    if (access(console, R_OK | W_OK) != 0)
        return wrong(what, unusable(console, "read and written", "run the visits as the terminal's user."));
    return ok(what, std::string(console) + " shows the sysop's console");
}

/* oqua --check NODE LORD_DIR: 0 when every line says ok, 1 when one does not, 2 for a wrong command line. */
int check_main(int argc, char** argv)
{
    int32_t node;
    if (argc != 4)
        return usage_error("oqua", "--check needs NODE and LORD_DIR: oqua --check NODE LORD_DIR");
    if (!convert_number(argv[2], node) || node < 0 || node > 255)
        return usage_error("oqua", std::string("the node ") + argv[2] + " is not one of 0 to 255");
    DoorState& door = door_state;
    door.node_text = argv[2];
    door.host_dir = dir_with_slash(argv[3]);
    door.player_file_path = door.host_dir + "PLAYER.DAT";
    door.drop_file_path = door.host_dir + "INFO." + door.node_text;
    check_run.module_dir = program_directory(argv[0]);
    check_run.bare_start = check_run.module_dir.empty();
    if (check_run.bare_start)
        check_run.module_dir = module_dir_of_entry();
    report(program_directory_check(argv[0]));
    report(drop_file_check());
    report(caller_line_check());
    report(player_file_check());
    report(roster_check());
    report(directory_check("LORD directory", door.host_dir, {"LogNow.txt"}));
    report(directory_check("module directory", check_run.module_dir, {"OQUADate.fil", "OQUA.log"}));
    report(shared_board_check());
    report(entry_check());
    report(lord35_check());
    if (const char* console = getenv("OQUA_CONSOLE"); console && *console)
        report(console_check(console));
    return check_run.all_ok ? exit_all_ok : exit_something_wrong;
}
