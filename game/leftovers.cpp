/* The start-up sweep of what ended visits left behind.
 *
 * A visit that is killed (SIGKILL, a power cut) leaves its working copies
 * and temporaries: a whole copy of the host's player file among them. Every
 * visit, as it starts, removes the files of these names that no running
 * visit holds. A running visit keeps each of its files open and locked
 * (flock) for as long as it uses it, and locks a new file before its name
 * appears: an anonymous file is locked and then linked in, without the
 * directory's lock; where the file system has no anonymous files, the file
 * is created and locked under the directory's lock, which the sweep holds
 * too. The sweep removes a file only when nobody holds it and it is still
 * the file under its name, so it takes nothing that is in use. Only names
 * that this module makes are looked at. */

#include "game/game.h"

#include <dirent.h>
#include <strings.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/platform.h"

struct LeftoverName {
    const char* prefix;   // before the player's number, compared ignoring case
    const char* suffix;   // after it
};

// The module directory: the working copies, the letter drafts, the date file's and the registry's
// copies and rebuilds.
static const LeftoverName module_leftovers[] = {
    {"OquaPLay.", ""}, {"Monster.", ""}, {"", ".new"}, {"", ".fil"}, {"", ".lmp"}, {"", ".mmp"},
};

// LORD's directory: the news file's copy and rebuild, the drop file's rebuild (named by the node), and the
// claim that keeps a player to one node.
static const LeftoverName host_leftovers[] = {
    {"Oqua", ".tmp"},
    {"Oqua", ".now"},
    {"OquaINFO.", ""},
    {"Oqua", ".in"},
};

/* True when text is one or more decimal digits. */
static bool all_digits(const char* text, size_t length)
{
    if (length == 0)
        return false;
    for (size_t i = 0; i < length; i++)
        if (!isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

/* True when name is prefix, a number, suffix. */
static bool has_shape(const char* name, const LeftoverName& shape)
{
    size_t length = strlen(name), before = strlen(shape.prefix), after = strlen(shape.suffix);
    if (length <= before + after)
        return false;
    return strncasecmp(name, shape.prefix, before) == 0 && strcasecmp(name + length - after, shape.suffix) == 0 &&
           all_digits(name + before, length - before - after);
}

/* True when name is one of the count shapes. */
static bool is_leftover_name(const char* name, const LeftoverName* shapes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (has_shape(name, shapes[i]))
            return true;
    return false;
}

/* Every entry of dir of those shapes that no running visit holds goes, under the directory's lock. The
 * sweep is housekeeping: where another node holds the lock too long it is left for the next visit. */
static void sweep_directory(const std::string& dir, const LeftoverName* shapes, size_t count)
{
    int lock = try_directory_lock(dir);
    if (lock < 0)
        return;
    if (DIR* d = opendir(dir.empty() ? "." : dir.c_str())) {
        while (struct dirent* e = readdir(d))
            if (is_leftover_name(e->d_name, shapes, count))
                remove_unheld_file(dir + e->d_name);
        closedir(d);
    }
    unlock_directory(lock);
}

/* Both directories, each under its own lock. */
void sweep_leftovers()
{
    sweep_directory(door_state.module_dir, module_leftovers, std::size(module_leftovers));
    sweep_directory(door_state.host_dir, host_leftovers, std::size(host_leftovers));
}
