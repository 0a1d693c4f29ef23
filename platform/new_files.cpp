/* Files the programs make for themselves, and shared files replaced whole.
 *
 * The programs run in directories that other programs, other nodes and
 * sometimes other local accounts can write to. A file they make is
 * therefore always created anew: never opened through an entry that holds
 * its name already, nor through a link planted there. Where such an entry
 * is found, the entry itself is removed (never what a link points to) and
 * the file made again. A new file starts from mode 0660 before the umask,
 * and it is locked (flock) before its name appears and for as long as it
 * stays open, which tells a visit's start-up sweep that it is still in use.
 *
 * A file is made as an anonymous file of its directory (O_TMPFILE) and
 * linked in under its name when locked; where the file system has no
 * anonymous files, under its name at once with O_CREAT|O_EXCL|O_NOFOLLOW,
 * holding the directory's lock meanwhile. A lock that cannot be had fails
 * the create.
 *
 * One test says whether an entry is free to take, for the create and the
 * sweep of leftovers alike: a regular file only when it opens without
 * following links, nobody holds it locked and it is still the same file
 * under the name when it goes. A file that another process holds makes the
 * create fail with EBUSY instead of taking its name.
 *
 * A finished file that must take a free name (a letter its number) moves
 * there in one step that never replaces an entry: a hard link, or where the
 * file system refuses links (FAT, CIFS, many FUSE file systems) a rename
 * that cannot replace, and where even that is unknown a rename under the
 * directory's lock once the name is seen free.
 */

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

constexpr mode_t new_file_mode = 0660;   // before the umask: the BBS's user and its group
constexpr int name_attempts = 5;         // an entry planted again as fast as it goes ends the create

/* The directory a path's last component lives in; a bare name lives in ".". */
static std::string directory_of(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

/* Closes fd keeping the errno that made it useless; -1 for the caller to return. */
static int close_keeping_errno(int fd)
{
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
}

/* True when both name one file: the same device and inode. */
static bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/* A regular file that nobody holds is removed, and only while it is still the file under its name;
 * false + errno: EBUSY when another process holds it, EAGAIN when the name changed hands meanwhile. */
static bool remove_unheld_regular(const std::string& path, const struct stat& seen)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened, now;
    bool free = false;
    if (fstat(fd, &opened) != 0)
        ;   // errno says why
    else if (!same_file(opened, seen))
        errno = EAGAIN;
    else if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        errno = errno == EWOULDBLOCK ? EBUSY : errno;
    else if (lstat(path.c_str(), &now) != 0 || !same_file(now, opened))
        errno = EAGAIN;
    else
        free = true;
    bool removed = free && unlink(path.c_str()) == 0;
    close_keeping_errno(fd);
    return removed;
}

/* The one test of an entry that is free to take, and its removal: a link or any other entry that is no
 * regular file goes (the entry itself, never a link's target); a regular file only when nobody holds it
 * locked. A directory is never taken here. true when the entry was removed; false + errno. */
static bool remove_free_entry(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (!S_ISREG(st.st_mode))
        return unlink(path.c_str()) == 0;
    return remove_unheld_regular(path, st);
}

/* The name is made free in any letter case: an empty directory or a free entry goes; false + errno
 * (EBUSY: a file another process holds has the name). A name that changed hands meanwhile counts as
 * free for another try. */
static bool clear_name(const std::string& path)
{
    std::string held = resolve_dos_name(path);
    struct stat st;
    if (lstat(held.c_str(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
        return rmdir(held.c_str()) == 0;
    return remove_free_entry(held) || errno == ENOENT || errno == EAGAIN;
}

/* FAT, exFAT, CIFS without its Unix extensions and some FUSE file systems have no hard links. */
static bool links_refused(int error_number)
{
    return error_number == EPERM || error_number == EOPNOTSUPP || error_number == ENOSYS;
}

/* An anonymous file in dir; -1 where the file system has none. */
static int create_anonymous(const std::string& dir)
{
    return open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, new_file_mode);
}

/* The anonymous file takes its name; EEXIST when the name is taken. */
static bool link_anonymous(int fd, const std::string& path)
{
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

/* The anonymous path: locked first, then named. -1 with errno EOPNOTSUPP where it cannot be taken. */
static int create_linked(const std::string& path)
{
    int fd = create_anonymous(directory_of(path));
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            errno = EOPNOTSUPP;
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return close_keeping_errno(fd);
    for (int attempt = 0; attempt < name_attempts; attempt++) {
        if (link_anonymous(fd, path)) {
            note_new_entry(path);
            return fd;
        }
        if (errno != EEXIST) {
            // Without /proc, or without links, the anonymous file cannot be named: the named path serves instead.
            if (errno == ENOENT || errno == EXDEV || links_refused(errno))
                errno = EOPNOTSUPP;
            return close_keeping_errno(fd);
        }
        if (!clear_name(path))
            return close_keeping_errno(fd);
    }
    errno = EEXIST;
    return close_keeping_errno(fd);
}

/* O_CREAT|O_EXCL|O_NOFOLLOW under the name, an entry that holds it removed first; locked at once. */
static int create_exclusively(const std::string& path)
{
    for (int attempt = 0; attempt < name_attempts; attempt++) {
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDWR | O_CLOEXEC, new_file_mode);
        if (fd >= 0) {
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                note_new_entry(path);
                return fd;
            }
            // A file that cannot be locked would look like a leftover to every other node's sweep.
            unlink(path.c_str());
            return close_keeping_errno(fd);
        }
        if (errno != EEXIST || !clear_name(path))
            return -1;
    }
    errno = EEXIST;
    return -1;
}

/* The named path: created exclusively under the name and locked at once, while the directory's lock is
 * held where it can be had, so a sweep of leftovers (which holds it too) never finds the file unlocked. */
static int create_named(const std::string& path)
{
    int lock = lock_directory(directory_of(path));
    int fd = create_exclusively(path);
    int saved = errno;
    unlock_directory(lock);
    errno = saved;
    return fd;
}

/* A new, empty file under path, open for reading and writing and locked while open; -1 + errno. An
 * entry of the name in another letter case goes first, so the name resolves to the new file alone. */
int create_new_fd(const std::string& path)
{
    if (resolve_dos_name(path) != path && !clear_name(path))
        return -1;
    int fd = create_linked(path);
    if (fd < 0 && errno == EOPNOTSUPP)
        fd = create_named(path);
    return fd;
}

/* The same as a stream. */
FILE* create_new_file(const std::string& path)
{
    int fd = create_new_fd(path);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, "w+b");
    if (!f) {
        int saved = errno;
        unlink(path.c_str());
        close(fd);
        errno = saved;
    }
    return f;
}

/* A file system whose rename cannot refuse a taken name by itself says so with these. */
static bool no_replace_unknown(int error_number)
{
    return error_number == EINVAL || error_number == EOPNOTSUPP || error_number == ENOSYS;
}

/* The name is tested free and taken while the directory's lock is held, which every move of this kind
 * takes, so two of them never meet in one name. */
static bool rename_to_free_name_locked(const std::string& from, const std::string& to)
{
    int lock = lock_directory(directory_of(to));
    if (lock < 0)
        return false;
    std::string target = resolve_dos_name(to);
    struct stat st;
    bool moved = false;
    if (lstat(target.c_str(), &st) == 0)
        errno = EEXIST;
    else if (errno == ENOENT)
        moved = rename(from.c_str(), target.c_str()) == 0;
    if (moved)
        note_new_entry(target);
    int saved = errno;
    unlock_directory(lock);
    errno = saved;
    return moved;
}

/* A finished file takes its name in one step, so a reader finds all of it or nothing, and never over an
 * entry of that name in any case: a second name that the old one then leaves, or where hard links are
 * refused a rename that cannot replace. An old name that stays behind after the link is a leftover that
 * the next create and the sweep clear. false + errno: EEXIST when the name is taken. */
bool move_to_free_name(const std::string& from, const std::string& to)
{
    std::string source = resolve_dos_name(from);
    std::string target = resolve_dos_name(to);
    if (link(source.c_str(), target.c_str()) == 0) {
        unlink(source.c_str());
        note_new_entry(target);
        return true;
    }
    if (!links_refused(errno))
        return false;
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        note_new_entry(target);
        return true;
    }
    if (!no_replace_unknown(errno))
        return false;
    return rename_to_free_name_locked(source, to);
}

/* The file's blocks and size on the disk. */
bool flush_to_disk(int fd)
{
    mark_held_locks();
    return fsync(fd) == 0;
}

/* The directory's entries on the disk, so a rename or a new name survives a power cut. */
bool flush_directory(const std::string& path)
{
    mark_held_locks();
    int fd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool flushed = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return flushed;
}

/* The new file wears the replaced one's permission bits and group; a link's own bits mean nothing. */
static void take_over_mode(int fd, const std::string& target, Replacement& notes)
{
    struct stat old, now;
    if (lstat(target.c_str(), &old) != 0)
        return;
    if (S_ISLNK(old.st_mode)) {
        notes.replaced_link = true;
        return;
    }
    fchmod(fd, old.st_mode & 0777);
    if (fstat(fd, &now) == 0 && now.st_gid != old.st_gid && fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        notes.group_lost = true;
}

/* The rebuilt file is not put in place: it is removed and closed, and errno stays the failed step's. */
static bool abandon_rebuilt(FILE* f, const std::string& rebuilt, const char* step, Replacement& notes)
{
    int saved = errno;
    unlink(rebuilt.c_str());
    fclose(f);
    notes.failed_step = step;
    errno = saved;
    return false;
}

/* The rebuilt file, still open as the stream f, takes the shared name in one step: flushed before, the
 * directory after, so a power cut leaves the old file or the new one; f is closed. false + errno when the
 * shared file was not replaced (the rebuilt file is then gone). Once the rename has happened the file is
 * replaced: a directory that could not be flushed after it is a note, not a failure. */
bool replace_file(FILE* f, const std::string& rebuilt, const std::string& shared, Replacement& notes)
{
    std::string target = resolve_dos_name(shared);
    take_over_mode(fileno(f), target, notes);
    if (fflush(f) != 0 || !flush_to_disk(fileno(f)))
        return abandon_rebuilt(f, rebuilt, "write", notes);
    mark_held_locks();
    if (rename(rebuilt.c_str(), target.c_str()) != 0)
        return abandon_rebuilt(f, rebuilt, "rename", notes);
    note_new_entry(target);
    if (!flush_directory(target))
        notes.directory_error = errno;
    // The file's bytes reached the disk before the rename: nothing its close could report is lost.
    fclose(f);
    return true;
}

/* What a sysop should know of a replacement that worked: a link replaced, a group lost. */
std::vector<std::string> replacement_notes(const Replacement& notes, const std::string& path)
{
    std::vector<std::string> lines;
    if (notes.replaced_link)
        lines.push_back(path + " was a symbolic link: it was replaced by a file, what it pointed to is untouched.");
    if (notes.group_lost)
        lines.push_back(path + " could not keep the group of the file it replaced.");
    return lines;
}

/* A file whose new name is in place, though a power cut could still take the name back. */
std::string unflushed_directory_note(const std::string& path, const char* done, int error_number)
{
    return path + " was " + done + ", but its directory could not be flushed: " + error_words(error_number);
}

/* A leftover of a visit that has ended, by the create's own test of a free entry: a regular file that
 * nobody holds locked and that is still the one under the name, or any other entry but a directory. It
 * is removed; true when it was. */
bool remove_unheld_file(const std::string& path)
{
    return remove_free_entry(path);
}
