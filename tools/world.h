// oquaworld's worlds: a small host game and module directory to play in,
// for the demo and for the tests.
#pragma once

#include <cstdint>
#include <string>

// world.cpp
struct WorldOptions {
    int players = 6;            // records in PLAYER.DAT, at most the demo cast
    uint16_t player = 0;        // the record the drop file's visit is for
    int node = 1;               // names the drop file INFO.<node>
    bool local = true;          // com_port 0; otherwise COM1 handed over as FOSSIL
    int minutes = 60;           // minutes left in the drop file
    bool demo_roster = false;   // the demo's gentle monsters instead of the tests' roster
    std::string program_path;   // the built oqua the module directory's "oqua" links to; none when empty
};

bool make_world(const std::string& host_dir, const std::string& module_dir,
                const WorldOptions& options);   // false + errno
