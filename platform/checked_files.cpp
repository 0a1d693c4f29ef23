/* The file operations a program does not test at each call: a failure ends
 * the program through the failure action it registered (the game's run-time
 * error report through its exit hooks, the setup program's report on the
 * menu or on standard error), with the operation and the file named. Until a
 * program registers one, the tools' own report on their terminal is used. */

#include "platform/platform.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

struct FileFailurePolicy {
    FileFailure action = term_file_error;   // the program's end on a failed file operation
};

static FileFailurePolicy file_failure_policy;   // the one policy of this run

/* Each program ends its own way; the operations below only say what failed. */
void set_file_failure(FileFailure action)
{
    file_failure_policy.action = action;
}

/* The registered action; an action that came back still ends the program. */
void file_operation_failed(int error_number, const char* action, const std::string& path)
{
    file_failure_policy.action(error_number, action, path);
    exit(1);
}

/* The opens that the program does not test: a failure ends it with the file named. */
FILE* open_file_checked(const std::string& path, const char* mode)
{
    FILE* f = open_dos_file(path, mode);
    if (!f)
        file_operation_failed(errno, "open", path);
    return f;
}

/* A new file of the program's own, made anew whatever held its name. */
FILE* create_file_checked(const std::string& path)
{
    FILE* f = create_new_file(path);
    if (!f)
        file_operation_failed(errno, "create", path);
    return f;
}

/* A close reports a buffered write that failed; that ends the program too. */
void close_file_checked(FILE* f, const std::string& path)
{
    if (!close_dos_file(f))
        file_operation_failed(errno, "close", path);
}

/* One CR LF line, or the end of the program. */
void write_line_checked(FILE* f, const std::string& line, const std::string& path)
{
    if (!write_text_line(f, line))
        file_operation_failed(errno, "write", path);
}

/* One line of at most max_length characters; false at the end of the file, the end when reading fails. */
bool read_line_checked(FILE* f, std::string& line, size_t max_length, const std::string& path)
{
    bool got = read_text_line(f, line, max_length);
    if (!got && ferror(f))
        file_operation_failed(errno, "read", path);
    return got;
}

/* A delete that fails ends the program. */
void remove_file_checked(const std::string& path)
{
    if (!remove_dos_file(path))
        file_operation_failed(errno, "delete", path);
}

/* Bytes read from fd, 0 at its end; a signal's interruption is read again, any other failure ends the program. */
size_t read_fd_checked(int fd, char* bytes, size_t size, const std::string& path)
{
    for (;;) {
        ssize_t got = read(fd, bytes, size);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            file_operation_failed(errno, "read", path);
    }
}

/* All bytes to fd, a part stored written on: a full disk, quota or file-size limit is false with its own
 * errno (ENOSPC, EDQUOT, EFBIG), other errors end the program. */
bool write_fd_checked(int fd, const char* bytes, size_t size, const std::string& path)
{
    while (size > 0) {
        ssize_t stored = write(fd, bytes, size);
        if (stored < 0 && errno == EINTR)
            continue;
        if (stored < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT))
            return false;
        if (stored < 0)
            file_operation_failed(errno, "write", path);
        if (stored == 0) {   // no room and no reason given: the disk is full as far as the copy can tell
            errno = ENOSPC;
            return false;
        }
        bytes += stored;
        size -= static_cast<size_t>(stored);
    }
    return true;
}

/* The close of a written descriptor is where a write can still fail; EINTR has closed it all the same. */
void close_fd_checked(int fd, const std::string& path)
{
    if (close(fd) != 0 && errno != EINTR)
        file_operation_failed(errno, "close", path);
}
