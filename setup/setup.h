// oquasetup: the sysop's menu that puts the module's entry into LORD's list
// of in-game modules (3rdparty.dat), takes it out again, and tells the game
// whether LORD is version 3.5 or later (the marker LORD35.YES).
#pragma once

#include <string>

// setup.cpp
extern std::string host_dir;      // LORD's directory as the sysop typed it, with its ending '/'
extern std::string module_dir;    // the module's directory as typed, with its ending '/'
void setup_menu();                // until Q
void configure_directories();     // host_dir and module_dir, in memory only
void install();                   // the entry appended to 3rdparty.dat, both copies of OQUA.cfg
void uninstall();                 // every entry of the module removed, OQUA.cfg and LORD35.YES deleted
void choose_host_version();       // LORD35.YES created or deleted
