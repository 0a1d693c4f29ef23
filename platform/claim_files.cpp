/* Files that say "this is mine while I run": a claim.
 *
 * A claim is a small file made by the safe create, holding one line that
 * tells who made it, and locked (flock) for as long as its maker keeps it.
 * Whoever finds it locked learns that line and keeps away. A claim whose
 * maker was killed is locked by no one: it is no one's, and the next
 * claimant makes the file anew. Its maker removes it while still holding it,
 * so that the name never stands unlocked for a moment; a claimant that opened
 * the old file just before finds, once it is let go, that the name is gone or
 * is another file, and tries again. Callers take the directory's lock around
 * the claim where they can, so two claimants never make the file at once.
 */

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

constexpr int claim_attempts = 5;           // a name taken and let go as fast as it is claimed ends the claim
constexpr size_t holder_line_length = 32;   // the most of a holder's line that is read

/* True when the name leads to the very file open as fd (a link planted there leads nowhere). */
static bool is_under_name(int fd, const std::string& path)
{
    struct stat open_file, named;
    return fstat(fd, &open_file) == 0 && lstat(resolve_dos_name(path).c_str(), &named) == 0 &&
           open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

/* The holder's line: up to its first line end, only when it is plain digits and letters; else empty. */
static std::string holder_line(int fd)
{
    char bytes[holder_line_length];
    ssize_t got = pread(fd, bytes, sizeof bytes, 0);
    std::string line;
    for (ssize_t i = 0; i < got && bytes[i] != '\r' && bytes[i] != '\n'; i++) {
        if (!isalnum(static_cast<unsigned char>(bytes[i])))
            return "";
        line += bytes[i];
    }
    return line;
}

/* True when another process holds the claim under path; its line in holder. A file of the name that
 * no one holds (or none at all) is false. */
static bool held_elsewhere(const std::string& path, std::string& holder)
{
    int fd = open(resolve_dos_name(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool held = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) != 0 &&
                errno == EWOULDBLOCK && is_under_name(fd, path);
    if (held)
        holder = holder_line(fd);
    close(fd);
    return held;
}

/* The line and CR LF, whole. */
static bool write_whole_line(int fd, const std::string& line)
{
    std::string text = line + "\r\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

/* Claims path for this process with line as its content: the claim's descriptor, kept until
 * release_claim. -1 with errno EWOULDBLOCK when another process holds it (its line in holder, empty
 * when it says none), else the create's or the write's errno. */
int claim_file(const std::string& path, const std::string& line, std::string& holder)
{
    for (int attempt = 0; attempt < claim_attempts; attempt++) {
        if (held_elsewhere(path, holder)) {
            errno = EWOULDBLOCK;
            return -1;
        }
        int fd = create_new_fd(path);
        if (fd < 0 && errno == EBUSY)
            continue;   // another claimant made it meanwhile: whose it is shows at the next look
        if (fd < 0)
            return -1;
        if (!write_whole_line(fd, line)) {
            int saved = errno == 0 ? ENOSPC : errno;
            release_claim(fd, path);
            errno = saved;
            return -1;
        }
        if (is_under_name(fd, path))
            return fd;
        close(fd);   // another claimant's create took the name from this file: look again
    }
    errno = EWOULDBLOCK;
    return -1;
}

/* The claim given up: its file removed while still held (unless the name leads elsewhere now), then
 * let go. -1, no claim, is ignored. */
void release_claim(int fd, const std::string& path)
{
    if (fd < 0)
        return;
    if (is_under_name(fd, path))
        unlink(resolve_dos_name(path).c_str());
    close(fd);
}
