// oquasetup: the sysop's menu, or one command of a script, that puts the
// module's entry into LORD's list of in-game modules (3rdparty.dat), takes
// it out again, and tells the game whether LORD is version 3.5 or later
// (the marker LORD35.YES).
#pragma once

#include <cstddef>
#include <string>

#include "platform/platform.h"

inline constexpr size_t longest_directory = dos_string_length;   // characters: a line of OQUA.cfg, a DOS string
inline constexpr size_t longest_list_line = 65535;   // bytes of a line of 3rdparty.dat that a rebuild copies whole

struct SetupState {
    std::string host_dir;             // LORD's directory as given, with its ending '/'
    std::string module_dir;           // the module's directory as given, with its ending '/'
    bool from_command_line = false;   // a script runs one command: reports go to standard error, results
                                      // to standard output, no menu and no pauses
};

// setup.cpp
extern SetupState setup_state;   // the one run's directories and mode
[[noreturn]] void setup_file_failure(int error_number, const char* action, const std::string& path);   // report, exit 1
void setup_menu();                                                                                     // until Q
void configure_directories();   // host_dir and module_dir, each given its ending '/', in memory only
void install();                 // install_module with OQUA.cfg also in the current directory
void uninstall();               // every entry of the module removed, OQUA.cfg and LORD35.YES deleted
void choose_host_version();     // the question, then mark_host_version
std::string entry_line();       // module_dir + "oqua * " + host_dir
std::string install_module(const std::string& config_dir);   // entry, OQUA.cfg in host_dir and config_dir; or why not
bool module_listed();                                        // 3rdparty.dat holds the entry's command line
void remove_module();   // each entry line and the title line after it dropped, LORD35.YES deleted
void delete_config_naming_pair(const std::string& dir);   // dir's OQUA.cfg, when it names host_dir and module_dir
void mark_host_version(bool at_least_35);                 // LORD35.YES created or deleted, the answer said

// checks.cpp
//
// Each returns the one line that says why the directories cannot work, or
// an empty text when they can. Nothing is written.

std::string directory_problem(const char* what, const std::string& dir);   // whole path, no blank, ends in '/', exists
std::string host_problem();                                                // host_dir, and 3rdparty.dat in it
std::string module_problem();                                              // module_dir, and an executable oqua in it
std::string list_line_problem();   // a line of 3rdparty.dat longer than a rebuild can copy whole
std::string install_problem();     // host_problem, list_line_problem, then module_problem
std::string uninstall_problem();   // whole paths, and a 3rdparty.dat in host_dir that can be copied whole

// command_line.cpp
int setup_command(int argc, char** argv);   // --help, --version, install, uninstall or --lord35; the exit code
