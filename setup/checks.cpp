/* What the directories must be for LORD to start the module: LORD runs the
   entry's command line from its own working directory and splits it at
   blanks, so each directory is a whole path without a blank, ending in '/',
   that exists; LORD's holds 3rdparty.dat and the module's the program oqua.
   Each check gives the one line that says what is wrong, or an empty text. */

#include "setup/setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

static const char lord_directory[] = "LORD directory";
static const char module_directory[] = "module directory";

/* The checks run in order and the first complaint is the one the sysop reads. */
static std::string first_of(std::initializer_list<std::string> problems)
{
    for (const std::string& problem : problems)
        if (!problem.empty())
            return problem;
    return "";
}

/* A relative path would be looked up from LORD's working directory, wherever the setup program ran. */
static std::string path_problem(const char* what, const std::string& dir)
{
    if (dir.empty())
        return std::string("No ") + what + " is given.";
    if (dir.front() != '/')
        return std::string("The ") + what + " " + dir +
               " is not a whole path from /: LORD starts the module from its own working directory.";
    return "";
}

/* The entry's command line carries the directory as one word of a text line of at most 255 characters. */
static std::string text_problem(const char* what, const std::string& dir)
{
    std::string named = std::string("The ") + what + " " + dir;
    for (char c : dir) {
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            return std::string("The ") + what + " holds a control character.";
    }
    if (dir.find(' ') != std::string::npos)
        return named + " holds a blank, and LORD splits the module's command line at blanks.";
    if (dir.size() > longest_directory)
        return named + " is longer than 255 characters.";
    if (!dir.empty() && dir.back() != '/')
        return named + " does not end in /.";
    return "";
}

/* The directory is there and can be entered; the kernel's answer in words otherwise. */
static std::string reach_problem(const char* what, const std::string& dir)
{
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return "";
    std::string named = std::string("The ") + what + " " + dir;
    if (errno == ENOENT)
        return named + " does not exist.";
    if (errno == ENOTDIR)
        return named + " is not a directory.";
    return named + " cannot be reached (" + strerror(errno) + ").";
}

/* Without its list of modules the directory is not LORD's, or not the one LORD runs from. */
static std::string list_problem()
{
    if (!dos_file_missing(setup_state.host_dir + "3rdparty.dat"))
        return "";
    return "The LORD directory " + setup_state.host_dir + " holds no 3rdparty.dat: is it the directory LORD runs in?";
}

/* The entry starts module_dir + "oqua": LORD can only start a program that is there and executable. */
static std::string program_problem()
{
    std::string program = setup_state.module_dir + "oqua";
    struct stat st;
    if (stat(program.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(program.c_str(), X_OK) == 0)
        return "";
    return "The module directory " + setup_state.module_dir + " holds no executable oqua: copy or link the game there.";
}

/* Everything a directory of the entry must be, before the files in it are looked at. */
std::string directory_problem(const char* what, const std::string& dir)
{
    return first_of({path_problem(what, dir), text_problem(what, dir), reach_problem(what, dir)});
}

/* LORD's directory as the entry names it, holding the list the entry goes into. */
std::string host_problem()
{
    return first_of({directory_problem(lord_directory, setup_state.host_dir), list_problem()});
}

/* The module's directory as the entry names it, holding the program the entry starts. */
std::string module_problem()
{
    return first_of({directory_problem(module_directory, setup_state.module_dir), program_problem()});
}

/* A rebuild copies every line of 3rdparty.dat whole or not at all: a longer line would be cut short. */
std::string list_line_problem()
{
    std::string path = setup_state.host_dir + "3rdparty.dat";
    FILE* list = open_dos_file(path, "rb");
    if (!list)
        return "";   // a list that cannot be read is the rebuild's own report
    std::string line;
    long number = 1;
    while (read_text_line(list, line, longest_list_line + 1) && line.size() <= longest_list_line)
        number++;
    bool too_long = line.size() > longest_list_line;
    fclose(list);
    if (!too_long)
        return "";
    return "Line " + std::to_string(number) + " of " + resolve_dos_name(path) +
           " is longer than 65,535 bytes, more than oquasetup can copy whole: shorten it first; nothing was changed.";
}

/* An entry that LORD could not start is never written, nor a list that the rebuild could not keep whole. */
std::string install_problem()
{
    return first_of({host_problem(), list_line_problem(), module_problem()});
}

/* Taking an entry out needs only LORD's list: the module directory may be gone already. */
std::string uninstall_problem()
{
    return first_of({path_problem(lord_directory, setup_state.host_dir),
                     reach_problem(lord_directory, setup_state.host_dir), list_problem(), list_line_problem(),
                     path_problem(module_directory, setup_state.module_dir)});
}
