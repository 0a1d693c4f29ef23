/* The floor of a start-up's look at the module directory: open it, read
 * every entry once, and nothing else. It says it is done with one line and
 * then waits for its input to end, so that its CPU is read as the door's is,
 * from a process still there.
 *
 *   oqua_dir_reader DIRECTORY */

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: oqua_dir_reader DIRECTORY\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    static char entries[32768];
    long n;
    while ((n = syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0) {
    }
    close(fd);
    if (n < 0 || write(1, "\n", 1) != 1)
        return 1;
    char rest;
    while (read(0, &rest, 1) > 0) {
    }
    return 0;
}
