/* The setup program's menu, its four actions and the steps they share with
   the command line. A directory given without its ending '/' gets one.
   Install refuses, before it writes anything, directories that LORD could
   not start the module from. Every file operation is tested; a failure ends
   the program with the run-time error report, and what was already done
   stays done. */

#include "setup/setup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/platform.h"

SetupState setup_state;   // the one run's directories and mode

/* The command line of the module's entry in 3rdparty.dat; uninstall looks for exactly this line. */
std::string entry_line()
{
    return setup_state.module_dir + "oqua * " + setup_state.host_dir;
}

/* A result for the sysop: on the menu's screen, or one line of standard output for a script. */
static void say(const std::string& text)
{
    if (setup_state.from_command_line)
        printf("%s\n", text.c_str());
    else
        term_write_line(text);
}

/* Something a sysop should know though the step worked: a script's log gets it on standard error. */
static void warn(const std::string& text)
{
    if (setup_state.from_command_line)
        fprintf(stderr, "oquasetup: %s\n", text.c_str());
    else
        term_write_line(text);
}

/* The run-time error report, on the screen of the menu, or as a script's one line on standard error. */
[[noreturn]] void setup_file_failure(int error_number, const char* action, const std::string& path)
{
    if (!setup_state.from_command_line)
        term_file_error(error_number, action, path);
    fflush(stdout);
    fprintf(stderr, "oquasetup: %s\n", runtime_error_text(error_number, action, path).c_str());
    exit(1);
}

/* The written file takes the place of the old one in one step, with its mode and group, and reaches
 * the disk before and after; what a sysop should know of it is said. */
static void replace_or_fail(FILE* file, const std::string& written, const std::string& path)
{
    Replacement notes;
    if (!replace_file(file, written, path, notes))
        file_operation_failed(errno, "rename", path);
    for (const std::string& note : replacement_notes(notes, path))
        warn(note);
    if (notes.directory_error)
        warn(unflushed_directory_note(path, "replaced", notes.directory_error));
}

/* The directory's lock, held around a change of its files, so that a second setup at the same time never
 * takes this one's temporary file or loses its change. */
static int lock_or_fail(const std::string& dir)
{
    int lock = lock_directory(dir);
    if (lock < 0)
        file_operation_failed(errno, "lock", dir + "OQUA.lck");
    return lock;
}

/* A marker that is not there is no error: uninstall and the answer N only make sure it is gone. */
static void delete_if_present(const std::string& path)
{
    if (dos_file_exists(path))
        remove_file_checked(path);
}

/* A DOS end-of-file mark (^Z) that ends the list, taken off its last line: an entry added after it would be
 * lost to a reader that stops there. Empty when the list does not end in one. */
static std::string take_end_of_file_mark(std::vector<std::string>& lines)
{
    if (lines.empty() || lines.back().empty() || lines.back().back() != '\x1A')
        return "";
    std::string& last = lines.back();
    size_t marks = last.find_last_not_of('\x1A') + 1;   // 0 when the line is nothing but marks
    std::string mark = last.substr(marks);
    last.resize(marks);
    if (last.empty())
        lines.pop_back();
    return mark;
}

/* Rebuild 3rdparty.dat through a temporary file: its lines in order, without
   the module's entries (each entry line and the line after it) when asked,
   then the module's own entry when asked, before an end-of-file mark. The
   rebuilt file is renamed over the old one, so 3rdparty.dat is never missing
   and a failed step leaves it whole. The whole read-modify-write holds LORD's
   directory's lock, as the door's rebuilds do, so a second setup at the same
   time loses neither's entry. */
static void rewrite_module_list(const char* temporary_name, bool remove_entries, bool add_entry)
{
    std::string list_path = setup_state.host_dir + "3rdparty.dat";
    std::string temporary_path = setup_state.host_dir + temporary_name;
    int lock = lock_or_fail(setup_state.host_dir);
    FILE* list = open_file_checked(list_path, "rb");
    FILE* temporary = create_file_checked(temporary_path);
    std::string entry = entry_line();
    std::string line;
    std::vector<std::string> kept;
    while (read_line_checked(list, line, longest_list_line, list_path)) {
        if (remove_entries && line == entry)
            read_line_checked(list, line, longest_list_line, list_path);   // the entry's title line goes too
        else
            kept.push_back(line);
    }
    std::string end_mark = add_entry ? take_end_of_file_mark(kept) : "";
    for (const std::string& copied : kept)
        write_line_checked(temporary, copied, temporary_path);
    if (add_entry) {
        write_line_checked(temporary, entry, temporary_path);
        write_line_checked(temporary, "`!O`3quarine", temporary_path);
    }
    if (!end_mark.empty())
        write_line_checked(temporary, end_mark, temporary_path);
    close_file_checked(list, list_path);
    replace_or_fail(temporary, temporary_path, list_path);
    unlock_directory(lock);
}

/* Every entry of the module goes, wherever it stands, each with the title line after it; the marker
 * goes with them. */
void remove_module()
{
    rewrite_module_list("OQUA.tmp", true, false);
    delete_if_present(setup_state.module_dir + "LORD35.YES");
    say("Oquarine has been UnInstalled");
}

/* Looked for before a command uninstalls, so that directories mistyped in a script are not taken for done. */
bool module_listed()
{
    std::string list_path = setup_state.host_dir + "3rdparty.dat";
    FILE* list = open_file_checked(list_path, "rb");
    std::string entry = entry_line();
    std::string line;
    bool found = false;
    while (!found && read_line_checked(list, line, longest_list_line, list_path))
        found = line == entry;
    close_file_checked(list, list_path);
    return found;
}

/* OQUA.cfg in dir: the two directories, one a line, written beside it and renamed over it. */
static void write_config(const std::string& dir)
{
    std::string path = dir + "OQUA.cfg";
    std::string written = dir + "OquaCfg.tmp";
    int lock = lock_or_fail(dir);
    FILE* file = create_file_checked(written);
    write_line_checked(file, setup_state.host_dir, written);
    write_line_checked(file, setup_state.module_dir, written);
    replace_or_fail(file, written, path);
    unlock_directory(lock);
}

/* The two directories of an OQUA.cfg; a line it lacks reads as empty. */
static void read_config(const std::string& path, std::string& host, std::string& module)
{
    FILE* file = open_file_checked(path, "rb");
    if (!read_line_checked(file, host, longest_directory, path))
        host.clear();
    if (!read_line_checked(file, module, longest_directory, path))
        module.clear();
    close_file_checked(file, path);
}

/* A copy that records another installation is left alone: it belongs to that one. */
void delete_config_naming_pair(const std::string& dir)
{
    std::string path = dir + "OQUA.cfg";
    int lock = lock_or_fail(dir);
    std::string host, module;
    if (!dos_file_missing(path)) {
        read_config(path, host, module);
        if (host == setup_state.host_dir && module == setup_state.module_dir)
            remove_file_checked(path);
    }
    unlock_directory(lock);
}

/* The closing pause of the menu's actions. */
static void press_a_key()
{
    term_write_line("Press a key");
    term_read_key();
}

/* One pass of the menu: the screen wiped, so whatever an action printed last goes with it. */
static void show_setup_menu()
{
    term_clear();
    term_colour(2);
    term_write_line("Oquarine");
    term_write_line("");
    term_write_line("");
    term_write_line("<C> Configuration Menu (DO THIS FIRST)");
    term_write_line("<I> Install (Installs OQUA to your 3rdParty.dat");
    term_write_line("<U> UnInstall (Removes OQUA from your 3rdparty.dat");
    term_write_line("<L> LORD35 otpion");
    term_write_line("<Q> Quit");
}

/* Until Q, or until the input ends; a key that is no choice shows the menu again. */
void setup_menu()
{
    set_file_failure(setup_file_failure);
    for (;;) {
        show_setup_menu();
        int key = term_read_upper_key();
        if (key == 'Q' || key == -1)
            return;
        if (key == 'C')
            configure_directories();
        else if (key == 'I')
            install();
        else if (key == 'U')
            uninstall();
        else if (key == 'L')
            choose_host_version();
    }
}

/* Only in memory: install and the LORD35 question use what is typed here. */
void configure_directories()
{
    term_clear();
    term_write_line("Enter Path to your LORD Directory \"/home/bbs/lord/\" include ending /");
    setup_state.host_dir = dir_with_slash(term_read_line());
    term_write_line("Enter Path to OQUA directory \"/home/bbs/lord/oqua/\" Include ending /");
    setup_state.module_dir = dir_with_slash(term_read_line());
    term_write_line("Press ENTER/RETURN to Continue");
    int key;
    do
        key = term_read_key();
    while (key != 13 && key != -1);
}

/* An entry LORD cannot start is refused before anything is written; the list is not searched first,
 * so installing twice lists the module twice. */
std::string install_module(const std::string& config_dir)
{
    std::string problem = install_problem();
    if (!problem.empty())
        return problem;
    rewrite_module_list("Oqua.tmp", false, true);
    write_config(setup_state.host_dir);
    write_config(config_dir);
    say("Oquarine has been Installed");
    return "";
}

/* The second copy of OQUA.cfg goes into the current directory, where U looks for it; a refusal is shown
 * until a key. */
void install()
{
    std::string problem = install_module("");
    if (!problem.empty())
        term_write_line(problem);
    press_a_key();
}

/* Without the OQUA.cfg that install left in this directory the entry cannot be found: the sysop is told where to go. */
static bool config_is_here()
{
    if (!dos_file_missing("OQUA.cfg"))
        return true;
    term_write_line("There is no OQUA.cfg here: configure the module (C) and install it (I),");
    term_write_line("or run UnInstall in the directory where the module was installed.");
    press_a_key();
    return false;
}

/* The directories come from the OQUA.cfg left here by install, so the entry it wrote is found again. */
void uninstall()
{
    if (!config_is_here())
        return;
    read_config("OQUA.cfg", setup_state.host_dir, setup_state.module_dir);
    std::string problem = list_line_problem();
    if (!problem.empty()) {
        term_write_line(problem);
        press_a_key();
        return;
    }
    std::string host_copy = setup_state.host_dir + "OQUA.cfg";
    std::error_code unused;
    bool one_copy = std::filesystem::equivalent(resolve_dos_name(host_copy), resolve_dos_name("OQUA.cfg"), unused);
    remove_file_checked("OQUA.cfg");
    // Run from LORD's own directory (or with no directories typed) the two copies are one file, gone now.
    if (!one_copy) {
        close_file_checked(open_file_checked(host_copy, "rb"), host_copy);
        remove_file_checked(host_copy);
    }
    remove_module();
    press_a_key();
}

/* The game looks for LORD35.YES at start-up: the shell renter opens only with LORD 3.5 or later. */
void mark_host_version(bool at_least_35)
{
    std::string marker = setup_state.module_dir + "LORD35.YES";
    if (at_least_35) {
        say("You are setup using Lord Version 3.5");
        close_file_checked(create_file_checked(marker), marker);
    } else {
        say("You are setup using an earlier version");
        delete_if_present(marker);
    }
}

/* Asked until the answer is Y or N; the menu follows at once. The marker is of use only where the game is,
 * so a module directory the game is not in is refused first, shown until a key, as I shows its refusals. */
void choose_host_version()
{
    std::string problem = module_problem();
    if (!problem.empty()) {
        term_write_line(problem);
        press_a_key();
        return;
    }
    int key;
    do {
        term_write_line("Are you using Lord Version 3.5 or later? Y/N");
        key = term_read_upper_key();
    } while (key != 'Y' && key != 'N' && key != -1);
    if (key != -1)
        mark_host_version(key == 'Y');
}
