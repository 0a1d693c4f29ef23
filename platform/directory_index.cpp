/* Searches of a directory for a name ignoring case, and listings of it.
 *
 * A name that is not there under its exact case costs a read of its whole
 * directory, and a busy board's module directory holds thousands of
 * letters: a start-up that looks up a few names that are missing and sweeps
 * its leftovers would read it again for each. While indexes are kept, each
 * directory is read once, at its first search or listing, and its entries
 * are kept in the order the directory gave them, found by their names
 * folded to lower case. The names this process makes are added to them; an
 * entry that this process or another removed meanwhile is passed over by a
 * look at the name itself. What another process adds meanwhile goes unseen,
 * as it would between a read and the use of what it found: a new file never
 * takes an existing one by the index's word, since the kernel's exclusive
 * creates decide that. Other nodes and the sysop's tools change the
 * directories later, so indexes serve a start-up only; once they are
 * dropped, every search reads its directory again.
 */

#include "platform/platform.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

constexpr size_t first_slots = 16;   // a directory's table never starts smaller; it stays at most half full

struct DirectoryIndex {
    dev_t device;   // the directory, whatever path named it: a module directory may be LORD's own
    ino_t inode;
    std::string names;              // every entry's name, each ended by '\0', in the order the directory gave them
    std::vector<uint32_t> starts;   // where each entry's name begins in names
    std::vector<uint32_t> slots;    // by folded name, probed in turn: 1 + the entry's number, 0 free
};

struct DirectoryIndexes {
    bool kept = false;                     // searches and listings are served from indexes
    std::vector<DirectoryIndex> indexes;   // the directories read since, each once
};

static DirectoryIndexes directory_indexes;   // the start-up's

/* Only the last component is matched ignoring case, so the directory part is split off first; a bare name lives in ".".
 */
static void split_path(const std::string& path, std::string& dir, std::string& name)
{
    size_t slash = path.find_last_of('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (slash == std::string::npos)
        dir.assign(1, '.');
    else
        dir = path.substr(0, slash == 0 ? 1 : slash);
}

/* A hash of the name that names equal ignoring ASCII case share: each byte counts with its 0x20 bit set,
 * which makes a capital letter small (other bytes that then agree only share a hash). Eight bytes at a
 * time, as every entry of a crowded directory is hashed once. */
static uint32_t folded_hash(std::string_view name)
{
    constexpr uint64_t small = 0x2020202020202020u;
    uint64_t hash = name.size();
    size_t at = 0;
    for (; at + 8 <= name.size(); at += 8) {
        uint64_t word;
        memcpy(&word, name.data() + at, 8);
        hash = (hash ^ (word | small)) * 0x9E3779B97F4A7C15u;
    }
    uint64_t tail = 0;
    memcpy(&tail, name.data() + at, name.size() - at);
    hash = (hash ^ (tail | small)) * 0x9E3779B97F4A7C15u;
    return static_cast<uint32_t>(hash >> 32);
}

/* The name of entry number in the index. */
static const char* entry_name(const DirectoryIndex& index, uint32_t number)
{
    return index.names.data() + index.starts[number];
}

/* The same, with its length, which the index knows. */
static std::string_view entry_view(const DirectoryIndex& index, uint32_t number)
{
    size_t end = number + 1 < index.starts.size() ? index.starts[number + 1] : index.names.size();
    return std::string_view(entry_name(index, number), end - index.starts[number] - 1);
}

/* Entry number takes the first free slot from its hash on; entries of one folded name so stand in the
 * directory's order along their probes. */
static void add_slot(DirectoryIndex& index, uint32_t number)
{
    size_t mask = index.slots.size() - 1;
    size_t slot = folded_hash(entry_view(index, number)) & mask;
    while (index.slots[slot] != 0)
        slot = (slot + 1) & mask;
    index.slots[slot] = number + 1;
}

/* A table twice as large as the entries need, every entry placed again in the directory's order. */
static void build_slots(DirectoryIndex& index)
{
    size_t size = first_slots;
    while (size < 2 * (index.starts.size() + 1))
        size *= 2;
    index.slots.assign(size, 0);
    for (uint32_t number = 0; number < index.starts.size(); number++)
        add_slot(index, number);
}

/* The entry number of the name as written, exactly; -1 when the index has none. */
static long exact_entry(const DirectoryIndex& index, const char* name)
{
    size_t mask = index.slots.size() - 1;
    for (size_t slot = folded_hash(name) & mask; index.slots[slot] != 0; slot = (slot + 1) & mask)
        if (strcmp(entry_name(index, index.slots[slot] - 1), name) == 0)
            return index.slots[slot] - 1;
    return -1;
}

/* One more entry at the end, the table grown first when it would be more than half full. */
static void add_entry(DirectoryIndex& index, const char* name)
{
    index.starts.push_back(static_cast<uint32_t>(index.names.size()));
    index.names.append(name, strlen(name) + 1);
    if (2 * index.starts.size() > index.slots.size())
        build_slots(index);
    else
        add_slot(index, static_cast<uint32_t>(index.starts.size() - 1));
}

/* Every entry of dir in one read; false + errno when it cannot be read whole. */
static bool read_index(const std::string& dir, DirectoryIndex& index)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return false;
    errno = 0;
    while (struct dirent* e = readdir(d)) {
        index.starts.push_back(static_cast<uint32_t>(index.names.size()));
        index.names.append(e->d_name, strlen(e->d_name) + 1);
    }
    int saved = errno;
    closedir(d);
    errno = saved;
    build_slots(index);
    return saved == 0;
}

/* The kept index of dir, read now when it is not yet; nullptr when indexes are not kept, or when dir
 * cannot be read (its next search tries again). With read false, an index not yet read stays unread. */
static DirectoryIndex* kept_index(const std::string& dir, bool read)
{
    DirectoryIndexes& kept = directory_indexes;
    struct stat st;
    if (!kept.kept || stat(dir.c_str(), &st) != 0)
        return nullptr;
    for (DirectoryIndex& index : kept.indexes)
        if (index.device == st.st_dev && index.inode == st.st_ino)
            return &index;
    if (!read)
        return nullptr;
    DirectoryIndex index{st.st_dev, st.st_ino, {}, {}, {}};
    if (!read_index(dir, index))
        return nullptr;
    kept.indexes.push_back(std::move(index));
    return &kept.indexes.back();
}

/* An entry that the index holds is there still, unless a look at its name finds nothing. */
static bool still_there(const std::string& dir, const char* name)
{
    struct stat st;
    return lstat((dir + "/" + name).c_str(), &st) == 0 || errno != ENOENT;
}

/* The first entry of the index equal to name ignoring case that is there still; nullptr when none is. */
static const char* indexed_entry(const DirectoryIndex& index, const std::string& dir, const std::string& name)
{
    size_t mask = index.slots.size() - 1;
    for (size_t slot = folded_hash(name) & mask; index.slots[slot] != 0; slot = (slot + 1) & mask) {
        const char* entry = entry_name(index, index.slots[slot] - 1);
        if (strcasecmp(entry, name.c_str()) == 0 && still_there(dir, entry))
            return entry;
    }
    return nullptr;
}

/* The first entry of dir equal to name ignoring case, by a read of the directory; "" when none is. */
static std::string scanned_entry(const std::string& dir, const std::string& name)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return "";
    std::string found;
    while (struct dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

/* The path with its last component replaced by the directory's entry that matches it ignoring case, or
 * the path as written when no entry does. */
std::string entry_ignoring_case(const std::string& path)
{
    int saved = errno;   // the exact name's own lookup said why it is not there
    std::string dir, name;
    split_path(path, dir, name);
    if (name.empty())
        return path;
    std::string found;
    if (const DirectoryIndex* index = kept_index(dir, true)) {
        if (const char* entry = indexed_entry(*index, dir, name))
            found = entry;
    } else {
        found = scanned_entry(dir, name);
    }
    errno = saved;
    return found.empty() ? path : path.substr(0, path.size() - name.size()) + found;
}

/* The names of dir's entries that wanted takes, in the directory's order; none when it cannot be read. */
std::vector<std::string> directory_entries(const std::string& dir, const std::function<bool(std::string_view)>& wanted)
{
    std::string path = dir.empty() ? "." : dir;
    std::vector<std::string> found;
    if (const DirectoryIndex* index = kept_index(path, true)) {
        for (uint32_t number = 0; number < index->starts.size(); number++) {
            std::string_view name = entry_view(*index, number);
            if (wanted(name) && still_there(path, name.data()))
                found.push_back(std::string(name));
        }
    } else if (DIR* d = opendir(path.c_str())) {
        while (struct dirent* e = readdir(d))
            if (wanted(e->d_name))
                found.push_back(e->d_name);
        closedir(d);
    }
    return found;
}

/* A name this process made is found by the searches that follow, in any case. */
void note_new_entry(const std::string& path)
{
    std::string dir, name;
    split_path(path, dir, name);
    DirectoryIndex* index = kept_index(dir, false);
    if (index && !name.empty() && exact_entry(*index, name.c_str()) < 0)
        add_entry(*index, name.c_str());
}

/* From now on each directory is read once, at its first search or listing. */
void keep_directory_indexes()
{
    directory_indexes.kept = true;
}

/* Every index forgotten: each search reads its directory again. */
void drop_directory_indexes()
{
    directory_indexes = DirectoryIndexes{};
}
