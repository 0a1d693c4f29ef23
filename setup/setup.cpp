/* The setup program's menu and its four actions. The directories are used
   exactly as typed: the prompts ask the sysop for the ending '/'. Every file
   operation is tested; a failure ends the program with the run-time error
   report, and what was already done stays done. */

#include "setup/setup.h"

#include <cerrno>
#include <filesystem>

#include "platform/platform.h"

std::string host_dir;     // LORD's directory as typed, with its ending '/'
std::string module_dir;   // the module's directory as typed, with its ending '/'

static const size_t longest_directory = 255;      // a line of OQUA.cfg
static const size_t longest_list_line = 65535;    // lines of 3rdparty.dat are copied whole

/* The command line of the module's entry in 3rdparty.dat; uninstall looks for exactly this line. */
static std::string entry_line()
{
    return module_dir + "oqua * " + host_dir;
}

/* Each file operation is tested: a failure ends the program, and the steps already done stay done. */
static FILE* open_or_fail(const std::string& path, const char* mode, const char* action)
{
    FILE* file = open_dos_file(path, mode);
    if (!file)
        term_file_error(errno, action, path);
    return file;
}

/* A write still buffered can fail at the close. */
static void close_or_fail(FILE* file, const std::string& path)
{
    if (!close_dos_file(file))
        term_file_error(errno, "close", path);
}

/* One CR LF line, or the run-time error. */
static void write_line_or_fail(FILE* file, const std::string& line, const std::string& path)
{
    if (!write_text_line(file, line))
        term_file_error(errno, "write", path);
}

/* A file that cannot be deleted ends the program like any other failed step. */
static void delete_or_fail(const std::string& path)
{
    if (!remove_dos_file(path))
        term_file_error(errno, "delete", path);
}

/* A marker that is not there is no error: uninstall and the answer N only make sure it is gone. */
static void delete_if_present(const std::string& path)
{
    if (dos_file_exists(path))
        delete_or_fail(path);
}

/* Read one line; false at the end of the file, the report when reading fails. */
static bool read_line_or_fail(FILE* file, std::string& line, size_t max_length, const std::string& path)
{
    if (read_text_line(file, line, max_length))
        return true;
    if (ferror(file))
        term_file_error(errno, "read", path);
    return false;
}

/* Rebuild 3rdparty.dat through a temporary file: its lines in order, without
   the module's entries (each entry line and the line after it) when asked,
   then the module's own entry when asked. The rebuilt file is renamed over
   the old one, so 3rdparty.dat is never missing and a failed step leaves it whole. */
static void rewrite_module_list(const char* temporary_name, bool remove_entries, bool add_entry)
{
    std::string list_path = host_dir + "3rdparty.dat";
    std::string temporary_path = host_dir + temporary_name;
    FILE* list = open_or_fail(list_path, "rb", "open");
    FILE* temporary = open_or_fail(temporary_path, "wb", "create");
    std::string entry = entry_line();
    std::string line;
    while (read_line_or_fail(list, line, longest_list_line, list_path)) {
        if (remove_entries && line == entry)
            read_line_or_fail(list, line, longest_list_line, list_path);   // the entry's title line goes too
        else
            write_line_or_fail(temporary, line, temporary_path);
    }
    if (add_entry) {
        write_line_or_fail(temporary, entry, temporary_path);
        write_line_or_fail(temporary, "`!O`3quarine", temporary_path);
    }
    close_or_fail(list, list_path);
    close_or_fail(temporary, temporary_path);
    if (!rename_dos_file(temporary_path, list_path))
        term_file_error(errno, "rename", temporary_path);
}

/* OQUA.cfg: the two directories, one a line. */
static void write_config(const std::string& path)
{
    FILE* file = open_or_fail(path, "wb", "create");
    write_line_or_fail(file, host_dir, path);
    write_line_or_fail(file, module_dir, path);
    close_or_fail(file, path);
}

/* The directories from the OQUA.cfg of the current directory; a line it lacks reads as empty. */
static void read_config(const std::string& path)
{
    FILE* file = open_or_fail(path, "rb", "open");
    if (!read_line_or_fail(file, host_dir, longest_directory, path))
        host_dir.clear();
    if (!read_line_or_fail(file, module_dir, longest_directory, path))
        module_dir.clear();
    close_or_fail(file, path);
}

/* The closing pause of install and uninstall. */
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
    host_dir = term_read_line();
    term_write_line("Enter Path to OQUA directory \"/home/bbs/lord/oqua/\" Include ending /");
    module_dir = term_read_line();
    term_write_line("Press ENTER/RETURN to Continue");
    int key;
    do
        key = term_read_key();
    while (key != 13 && key != -1);
}

/* The list is not searched first: installing twice lists the module twice. */
void install()
{
    rewrite_module_list("Oqua.tmp", false, true);
    write_config(host_dir + "OQUA.cfg");
    write_config("OQUA.cfg");
    term_write_line("Oquarine has been Installed");
    press_a_key();
}

/* The directories come from the OQUA.cfg left here by install, so the entry it wrote is found again. */
void uninstall()
{
    read_config("OQUA.cfg");
    std::string host_copy = host_dir + "OQUA.cfg";
    std::error_code unused;
    bool one_copy = std::filesystem::equivalent(resolve_dos_name(host_copy), resolve_dos_name("OQUA.cfg"), unused);
    delete_or_fail("OQUA.cfg");
    // Run from LORD's own directory (or with no directories typed) the two copies are one file, gone now.
    if (!one_copy) {
        close_or_fail(open_or_fail(host_copy, "rb", "open"), host_copy);
        delete_or_fail(host_copy);
    }
    rewrite_module_list("OQUA.tmp", true, false);
    delete_if_present(module_dir + "LORD35.YES");
    term_write_line("Oquarine has been UnInstalled");
    press_a_key();
}

/* The game looks for LORD35.YES at start-up: the shell renter opens only with LORD 3.5 or later. */
void choose_host_version()
{
    int key;
    do {
        term_write_line("Are you using Lord Version 3.5 or later? Y/N");
        key = term_read_upper_key();
    } while (key != 'Y' && key != 'N' && key != -1);
    std::string marker = module_dir + "LORD35.YES";
    if (key == 'Y') {
        term_write_line("You are setup using Lord Version 3.5");
        close_or_fail(open_or_fail(marker, "wb", "create"), marker);
    } else if (key == 'N') {
        term_write_line("You are setup using an earlier version");
        delete_if_present(marker);
    }
}
