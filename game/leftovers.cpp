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

#include <iterator>
#include <string>
#include <string_view>

#include "platform/platform.h"

struct LeftoverName {
    std::string_view prefix;   // before the player's number, compared ignoring case
    std::string_view suffix;   // after it
};

// The module directory: the working copies, the letter drafts, the date file's and the registry's
// copies and rebuilds.
static constexpr LeftoverName module_leftovers[] = {
    {"OquaPLay.", ""}, {"Monster.", ""}, {"", ".new"}, {"", ".fil"}, {"", ".lmp"}, {"", ".mmp"},
};

// LORD's directory: the news file's copy and rebuild, the drop file's rebuild (named by the node), and the
// claim that keeps a player to one node.
static constexpr LeftoverName host_leftovers[] = {
    {"Oqua", ".tmp"},
    {"Oqua", ".now"},
    {"OquaINFO.", ""},
    {"Oqua", ".in"},
};

/* True when text is one or more decimal digits. */
static bool all_digits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

/* True when text holds an ASCII letter. */
static constexpr bool has_letter(std::string_view text)
{
    for (char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
    return false;
}

/* True when each of the count shapes holds a letter in its prefix or suffix. */
static constexpr bool all_lettered(const LeftoverName* shapes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (!has_letter(shapes[i].prefix) && !has_letter(shapes[i].suffix))
            return false;
    return true;
}

// A name without a letter (a letter's own, digits and a dot) is then no leftover, which spares the shapes'
// tests for most entries of a crowded module directory.
static_assert(all_lettered(module_leftovers, std::size(module_leftovers)));
static_assert(all_lettered(host_leftovers, std::size(host_leftovers)));

/* An ASCII letter in lower case; any other byte as it is. */
static char folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

/* True when the bytes at text equal part ignoring ASCII case. */
static bool same_ignoring_case(const char* text, std::string_view part)
{
    for (size_t i = 0; i < part.size(); i++)
        if (folded(text[i]) != folded(part[i]))
            return false;
    return true;
}

/* True when name is prefix, a number, suffix. */
static bool has_shape(std::string_view name, const LeftoverName& shape)
{
    size_t before = shape.prefix.size(), after = shape.suffix.size();
    if (name.size() <= before + after)
        return false;
    return same_ignoring_case(name.data(), shape.prefix) &&
           same_ignoring_case(name.data() + name.size() - after, shape.suffix) &&
           all_digits(name.substr(before, name.size() - before - after));
}

/* True when name is one of the count shapes, which all hold a letter. */
static bool is_leftover_name(std::string_view name, const LeftoverName* shapes, size_t count)
{
    if (!has_letter(name))
        return false;
    for (size_t i = 0; i < count; i++)
        if (has_shape(name, shapes[i]))
            return true;
    return false;
}

/* Every entry of dir of those shapes that no running visit holds goes, under the directory's lock. The
 * sweep is housekeeping: where another node holds the lock too long it is left for the next visit. Its
 * list comes from the start-up's one read of dir, which may precede the lock; each entry is tested under
 * the lock, so a file made since that read is passed by, and one made before it is found held. */
static void sweep_directory(const std::string& dir, const LeftoverName* shapes, size_t count)
{
    int lock = try_directory_lock(dir);
    if (lock < 0)
        return;
    auto leftover = [shapes, count](std::string_view name) { return is_leftover_name(name, shapes, count); };
    for (const std::string& name : directory_entries(dir, leftover))
        remove_unheld_file(dir + name);
    unlock_directory(lock);
}

/* Both directories, each under its own lock. */
void sweep_leftovers()
{
    sweep_directory(door_state.module_dir, module_leftovers, std::size(module_leftovers));
    sweep_directory(door_state.host_dir, host_leftovers, std::size(host_leftovers));
}
