/* The lock that keeps two nodes from rebuilding one shared file at once.
 *
 * No node waits for a stuck one: the lock is tried without blocking, every
 * few milliseconds, and 10 seconds in which the lock file shows no sign of
 * life end the tries, so a node that was stopped while it held the lock
 * cannot hold the others with it for ever. A holder that is only slow (a
 * busy disk, a large file) is waited for, and so are nodes that take the
 * lock in turn, however many queue at once: each new holder sets the lock
 * file's times, and sets them again at every step of its work under the
 * lock, and the waiting nodes watch them. A signal that comes while the lock is tried ends the
 * tries at once, so its caller can act on it; the signals the program
 * catches are held back outside the pauses between tries, so none slips
 * through between two of them. The lock is the process's own: taken again
 * where it is held already (an end of the visit inside a rebuild), it is
 * counted, not waited for.
 *
 * A clean-up job may delete the lock file while nodes run. A lock taken on
 * a file that no longer stands under the name excludes nobody who opens the
 * name now, so once taken the lock file must still be the one under its
 * name, else the lock is taken again on the file that is there. The
 * directory itself, which no such job removes, is locked (flock) as well
 * after the lock file, so that a holder of a deleted lock file still keeps
 * out a node that took the new one. */

#include "platform/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

constexpr int64_t lock_patience_ms = 10000;   // a lock file unmarked this long: its holder counts as stuck
constexpr int64_t mark_interval_ms = 250;     // a holder at work marks its lock file at most this often
constexpr int lock_pause_ms = 5;              // between two tries: short enough that a node waiting among many is not
                                              // passed over again and again
constexpr int lock_file_attempts = 5;         // an entry planted again as fast as it goes ends the attempt
constexpr int lock_retakes = 100;             // lock files deleted under the taker this often in a row end the attempt

struct HeldLock {
    dev_t device;   // the directory, whatever path named it: a module directory may be LORD's own
    ino_t inode;
    int fd;       // OQUA.lck's descriptor, which holds its flock; the caller's handle
    int dir_fd;   // the directory's own descriptor, which holds the directory's flock
    int depth;    // how often the lock was taken and not yet given up
};

struct DirectoryLocks {
    std::vector<HeldLock> held;   // the directory locks this process holds now, each once
    int64_t marked_ms = 0;        // when their lock files were last marked, by the coarse monotonic clock
};

static DirectoryLocks directory_locks;   // the process's own locks

/* OQUA.lck as it is, or made anew: never through a link, so a planted link can create nothing. */
static int open_lock_file(const std::string& path)
{
    for (int attempt = 0; attempt < lock_file_attempts; attempt++) {
        std::string real = resolve_dos_name(path);
        int fd = open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_RDONLY | O_CLOEXEC, 0660);
            if (fd >= 0)
                note_new_entry(path);
        }
        if (fd < 0 && errno == EEXIST)
            continue;   // another node made it meanwhile: open that one
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            return fd;
        if (fd >= 0)
            close(fd);
        else if (errno != ELOOP)
            return -1;
        // A link or some other thing under the lock's name: the entry goes, the lock is made anew.
        if (unlink(real.c_str()) != 0 && errno != ENOENT)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

/* Milliseconds of a monotonic clock; coarse is cheap enough to read at every line a holder writes. */
static int64_t monotonic_ms_of(clockid_t clock)
{
    struct timespec now;
    clock_gettime(clock, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

/* A pause between tries with the signals let through that the tries hold back; false when one came. */
static bool pause_between_tries(const sigset_t& let_through)
{
    return wait_letting_signals_through(nullptr, 0, lock_pause_ms, let_through) == 0;
}

/* When the holder last marked what fd is open on, the lock file or the directory; zero when unknown. */
static struct timespec last_marked(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 ? st.st_mtim : timespec{};
}

/* The holder marks both, so that a node that waits on the directory (the lock file it holds deleted under
 * it) sees its signs of life too; a lock file or directory this node may not write goes unmarked. */
static void mark_lock(int fd, int dir_fd)
{
    futimens(fd, nullptr);
    futimens(dir_fd, nullptr);
}

/* One try of both locks: the lock file's, then the directory's. A directory that cannot be locked at all
 * (a file system without locks on directories) leaves the lock file's alone, as older nodes take it. */
static bool take_both(int fd, int dir_fd, bool& on_directory)
{
    on_directory = false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    on_directory = true;
    if (flock(dir_fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR))
        return true;
    int saved = errno;
    flock(fd, LOCK_UN);
    errno = saved;
    return false;
}

/* The tries, with the caught signals held back but during the pauses: one that comes while the lock is
 * asked for is taken at the next pause, never lost between two. Taken, the lock is marked for the nodes
 * that wait. */
static bool try_lock_holding_signals(int fd, int dir_fd, const sigset_t& let_through)
{
    // The lock file's marks while its own lock is what is waited for, the directory's while the lock file's
    // holder is gone and its directory lock is held by one whose lock file was deleted.
    bool on_directory = false, watched_directory = false;
    struct timespec seen = last_marked(fd);
    int64_t seen_ms = monotonic_ms_of(CLOCK_MONOTONIC);
    for (;;) {
        if (take_both(fd, dir_fd, on_directory)) {
            mark_lock(fd, dir_fd);
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        struct timespec marked = last_marked(on_directory ? dir_fd : fd);
        int64_t now = monotonic_ms_of(CLOCK_MONOTONIC);
        if (on_directory != watched_directory || marked.tv_sec != seen.tv_sec || marked.tv_nsec != seen.tv_nsec) {
            watched_directory = on_directory;
            seen = marked;
            seen_ms = now;
        } else if (now - seen_ms >= lock_patience_ms) {
            errno = EWOULDBLOCK;
            return false;
        }
        if (!pause_between_tries(let_through)) {
            errno = EINTR;
            return false;
        }
    }
}

/* The signals that the program catches; the others (a child that stops, say) pass the tries by. */
static sigset_t caught_signals()
{
    sigset_t caught;
    sigemptyset(&caught);
    for (int number = 1; number < NSIG; number++) {
        struct sigaction action;
        if (sigaction(number, nullptr, &action) == 0 && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)
            sigaddset(&caught, number);
    }
    return caught;
}

/* Tries the lock until it is had, a caught signal comes or a second passes in which it does not change
 * hands. */
static bool try_lock(int fd, int dir_fd)
{
    sigset_t caught = caught_signals(), before;
    sigprocmask(SIG_BLOCK, &caught, &before);
    bool locked = try_lock_holding_signals(fd, dir_fd, before);
    int saved = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = saved;
    return locked;
}

/* The lock this process holds already on the file st describes, or nullptr. */
static HeldLock* held_lock(const struct stat& st)
{
    for (HeldLock& held : directory_locks.held)
        if (held.device == st.st_dev && held.inode == st.st_ino)
            return &held;
    return nullptr;
}

/* Closes both descriptors keeping the errno that made them useless; -1 for the caller to return. */
static int close_both(int fd, int dir_fd)
{
    int saved = errno;
    if (fd >= 0)
        close(fd);
    close(dir_fd);
    errno = saved;
    return -1;
}

/* True while the lock file open as fd is the file under its name. */
static bool still_under_name(int fd, const std::string& path)
{
    struct stat opened, now;
    return fstat(fd, &opened) == 0 && lstat(resolve_dos_name(path).c_str(), &now) == 0 && opened.st_dev == now.st_dev &&
           opened.st_ino == now.st_ino;
}

/* Take the exclusive lock of dir: the lock file's descriptor, or -1 with errno EWOULDBLOCK (another node
 * holds it), EINTR (a signal came) or the open's error. */
int lock_directory(const std::string& dir)
{
    std::string path = dir_with_slash(dir) + "OQUA.lck";
    int dir_fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (dir_fd < 0 || fstat(dir_fd, &st) != 0)
        return dir_fd < 0 ? -1 : close_both(-1, dir_fd);
    if (HeldLock* held = held_lock(st)) {
        close(dir_fd);
        held->depth++;
        return held->fd;
    }
    for (int attempt = 0; attempt < lock_retakes; attempt++) {
        int fd = open_lock_file(path);
        if (fd < 0 || !try_lock(fd, dir_fd))
            return close_both(fd, dir_fd);
        if (still_under_name(fd, path)) {
            directory_locks.held.push_back({st.st_dev, st.st_ino, fd, dir_fd, 1});
            return fd;
        }
        // A job removed or replaced the lock file meanwhile: the lock is taken again on the one there now.
        flock(dir_fd, LOCK_UN);
        close(fd);
    }
    errno = EWOULDBLOCK;
    return close_both(-1, dir_fd);
}

/* The holder's sign of life for the nodes that wait: the lock files it holds are marked (their times
 * set), at most every 250 ms; nothing is done while no lock is held. */
void mark_held_locks()
{
    DirectoryLocks& locks = directory_locks;
    if (locks.held.empty())
        return;
    int64_t now = monotonic_ms_of(CLOCK_MONOTONIC_COARSE);
    if (now - locks.marked_ms < mark_interval_ms)
        return;
    locks.marked_ms = now;
    for (const HeldLock& held : locks.held)
        mark_lock(held.fd, held.dir_fd);
}

/* Give the lock up once; closing its descriptor at the last gives it up. -1, a lock never had, is ignored. */
void unlock_directory(int lock_fd)
{
    for (size_t i = 0; i < directory_locks.held.size(); i++) {
        if (directory_locks.held[i].fd != lock_fd)
            continue;
        if (--directory_locks.held[i].depth == 0) {
            close(lock_fd);
            close(directory_locks.held[i].dir_fd);
            directory_locks.held.erase(directory_locks.held.begin() + static_cast<long>(i));
        }
        return;
    }
}

/* Tests: a new visit in the same process holds no lock, whatever the last one left taken. */
void lock_reset()
{
    for (const HeldLock& held : directory_locks.held) {
        close(held.fd);
        close(held.dir_fd);
    }
    directory_locks = DirectoryLocks{};
}
