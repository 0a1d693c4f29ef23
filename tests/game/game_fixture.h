// A tiny host directory and module directory for the tests of shared files.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "tests/support/harness.h"

struct TinyWorld {
    std::string host;     // ends in '/'
    std::string module;   // ends in '/'
};

/* A fresh visit for player 12 with empty host and module directories. */
inline TinyWorld tiny_world(uint16_t player_number = 12)
{
    harness_reset();
    TinyWorld world{make_temp_dir(), make_temp_dir()};
    door_state.host_dir = world.host;
    door_state.module_dir = world.module;
    drop_info.player_number = player_number;
    drop_info.handle = "Marina";
    return world;
}

/* Names in dir that a visit's per-player files would have: "OquaPLay." + n, "OquaINFO." + n, or n (or
 * "Oqua" + n) + an ending. */
inline std::vector<std::string> leftovers(const std::string& dir)
{
    std::vector<std::string> found;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return found;
    const char* endings[] = {".fil", ".lmp", ".mmp", ".tmp", ".now"};
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        bool transient = name.rfind("OquaPLay.", 0) == 0 || name.rfind("OquaINFO.", 0) == 0;
        if (name.rfind("Oqua", 0) == 0 && name.size() > 4 && isdigit(static_cast<unsigned char>(name[4])))
            name.erase(0, 4);
        size_t dot = name.find('.');
        bool numbered = dot != 0 && dot != std::string::npos && name.find_first_not_of("0123456789") == dot;
        for (const char* ending : endings)
            if (numbered && name.substr(dot) == ending)
                transient = true;
        if (transient)
            found.push_back(name);
    }
    closedir(d);
    return found;
}
