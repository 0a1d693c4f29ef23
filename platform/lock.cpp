/* The lock that keeps two nodes from rebuilding one shared file at once. */

#include "platform/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

/* Take the exclusive lock of dir; blocks while another node holds it. */
int lock_directory(const std::string& dir)
{
    std::string path = dir_with_slash(dir) + "OQUA.lck";
    int fd = open_dos_fd(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0)
        return -1;
    while (flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int saved = errno;
            close(fd);
            errno = saved;
            return -1;
        }
    }
    return fd;
}

/* Closing the descriptor gives the lock up; -1, a lock never had, is ignored. */
void unlock_directory(int lock_fd)
{
    if (lock_fd >= 0)
        close(lock_fd);
}
