/* Files with DOS-style names on a case-sensitive file system. */

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

/* The exact name when it exists, else the one entry equal to it ignoring case. */
std::string resolve_dos_name(const std::string& path)
{
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) == 0)
        return path;
    return entry_ignoring_case(path);
}

/* Only what is read as a file is opened: O_NONBLOCK keeps a FIFO or a device from holding the open,
 * and fstat after it decides what the name really is, links to regular files included. */
int open_dos_fd(const std::string& path, int flags)
{
    int fd = open(resolve_dos_name(path).c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    else if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0)
        error = errno;
    if (error == 0)
        return fd;
    close(fd);
    errno = error;
    return -1;
}

/* A stream for reading ("rb") or updating ("r+b") a regular file that exists, on the name as the
 * directory holds it, so "PLAYER.DAT" opens "Player.dat". */
FILE* open_dos_file(const std::string& path, const char* mode)
{
    bool update = std::strchr(mode, '+') != nullptr;
    int fd = open_dos_fd(path, update ? O_RDWR : O_RDONLY);
    if (fd < 0)
        return nullptr;
    FILE* f = fdopen(fd, update ? "r+b" : "rb");
    if (!f) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return f;
}

/* What a name that is no regular file is, in words; empty for a regular file or no file at all. */
std::string file_kind_text(const std::string& path)
{
    struct stat st;
    if (stat(resolve_dos_name(path).c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return "";
    if (S_ISDIR(st.st_mode))
        return "a directory";
    if (S_ISCHR(st.st_mode))
        return "a character device";
    if (S_ISBLK(st.st_mode))
        return "a block device";
    if (S_ISFIFO(st.st_mode))
        return "a FIFO";
    if (S_ISSOCK(st.st_mode))
        return "a socket";
    return "no regular file";
}

/* A directory or an unreadable file is no file the game could use, so it counts as absent. */
bool dos_file_exists(const std::string& path)
{
    std::string real = resolve_dos_name(path);
    struct stat st;
    if (stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return access(real.c_str(), R_OK) == 0;
}

/* Tells "not there" apart from "there but unusable", which the run-time error report explains better. */
bool dos_file_missing(const std::string& path)
{
    struct stat st;
    return lstat(resolve_dos_name(path).c_str(), &st) != 0 && errno == ENOENT;
}

/* Deletes whichever case of the name the directory holds. */
bool remove_dos_file(const std::string& path)
{
    return unlink(resolve_dos_name(path).c_str()) == 0;
}

/* Read one line; bytes beyond max_length are read and dropped. */
bool read_text_line(FILE* f, std::string& line, size_t max_length)
{
    mark_held_locks();
    line.clear();
    int c = getc_unlocked(f);
    if (c == EOF)
        return false;
    while (c != EOF && c != '\n') {
        if (line.size() < max_length + 1)   // one extra keeps a CR that may precede LF
            line.push_back(static_cast<char>(c));
        c = getc_unlocked(f);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > max_length)
        line.resize(max_length);
    return true;
}

/* Lines end in CR LF, as DOS programs and the host game write them. */
bool write_text_line(FILE* f, const std::string& line)
{
    mark_held_locks();
    if (!line.empty() && fwrite(line.data(), 1, line.size(), f) != line.size())
        return false;
    return fwrite("\r\n", 1, 2, f) == 2;
}

/* The close is where a write still buffered can fail, so its result is kept; a close that a signal
 * interrupted has closed the file all the same. */
bool close_dos_file(FILE* f)
{
    return fclose(f) == 0 || errno == EINTR;
}

/* A directory typed without its separator still joins with a file name; a drive's ":" counts as one. */
std::string dir_with_slash(const std::string& dir)
{
    if (dir.empty())
        return dir;
    char last = dir.back();
    if (last == '/' || last == '\\' || last == ':')
        return dir;
    return dir + "/";
}
