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

constexpr size_t first_buckets = 16;        // a directory's buckets by folded name: never fewer,
constexpr size_t most_buckets = 4096;       // never more, so that sorting entries into them stays in the cache,
constexpr size_t entries_per_bucket = 16;   // and about this many entries in each between the two

struct DirectoryIndex {
    dev_t device;   // the directory, whatever path named it: a module directory may be LORD's own
    ino_t inode;
    std::string names;              // every entry's name, each ended by '\0', in the order the directory gave them
    std::vector<uint32_t> starts;   // where each entry's name begins in names
    std::vector<uint32_t> bucket_starts;   // where each bucket by folded hash begins in by_bucket, and the end
    std::vector<uint32_t> by_bucket;   // the numbers of the entries read, bucket by bucket, in the directory's order
    std::vector<uint32_t> added;       // the numbers of the entries this process made since, in turn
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

/* The read entries sorted into buckets by folded hash, each bucket in the directory's order. Two passes
 * over the entries in turn, with few buckets to write to: a crowded directory's entries are placed without
 * a cache miss for each. */
static void build_buckets(DirectoryIndex& index)
{
    uint32_t count = static_cast<uint32_t>(index.starts.size());
    size_t buckets = first_buckets;
    while (buckets < most_buckets && buckets * entries_per_bucket < count)
        buckets *= 2;
    std::vector<uint16_t> bucket_of(count);
    index.bucket_starts.assign(buckets + 1, 0);
    for (uint32_t number = 0; number < count; number++) {
        bucket_of[number] = static_cast<uint16_t>(folded_hash(entry_view(index, number)) & (buckets - 1));
        index.bucket_starts[bucket_of[number] + 1]++;
    }
    for (size_t bucket = 0; bucket < buckets; bucket++)
        index.bucket_starts[bucket + 1] += index.bucket_starts[bucket];
    std::vector<uint32_t> next(index.bucket_starts.begin(), index.bucket_starts.end() - 1);
    index.by_bucket.resize(count);
    for (uint32_t number = 0; number < count; number++)
        index.by_bucket[next[bucket_of[number]]++] = number;
}

/* The entries that may equal name ignoring case, in the directory's order: its bucket's, then those the
 * process made since the read. */
static std::vector<uint32_t> candidates(const DirectoryIndex& index, std::string_view name)
{
    size_t bucket = folded_hash(name) & (index.bucket_starts.size() - 2);
    std::vector<uint32_t> found(index.by_bucket.begin() + index.bucket_starts[bucket],
                                index.by_bucket.begin() + index.bucket_starts[bucket + 1]);
    found.insert(found.end(), index.added.begin(), index.added.end());
    return found;
}

/* True when the index holds the name as written, exactly. */
static bool holds_exactly(const DirectoryIndex& index, const char* name)
{
    for (uint32_t number : candidates(index, name))
        if (strcmp(entry_name(index, number), name) == 0)
            return true;
    return false;
}

/* One more entry, made by this process after the read. */
static void add_entry(DirectoryIndex& index, const char* name)
{
    index.added.push_back(static_cast<uint32_t>(index.starts.size()));
    index.starts.push_back(static_cast<uint32_t>(index.names.size()));
    index.names.append(name, strlen(name) + 1);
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
    build_buckets(index);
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
    DirectoryIndex index{st.st_dev, st.st_ino, {}, {}, {}, {}, {}};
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
    for (uint32_t number : candidates(index, name)) {
        const char* entry = entry_name(index, number);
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
    if (index && !name.empty() && !holds_exactly(*index, name.c_str()))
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
