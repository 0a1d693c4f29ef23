// The checked file operations: a failure reaches the program's registered
// failure action with the operation and the file named, and nothing else.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "tests/support/harness.h"

// What the failure action was given; the action ends the operation by throwing it.
struct FileFailureSeen {
    int error_number;
    std::string action;
    std::string path;
};

/* The failure action of these tests: what it was told, thrown back to the test. */
[[noreturn]] static void throw_file_failure(int error_number, const char* action, const std::string& path)
{
    throw FileFailureSeen{error_number, action, path};
}

/* The failure an operation reported, or an action of "none" when it returned. */
static FileFailureSeen failure_of(const std::function<void()>& operation)
{
    set_file_failure(throw_file_failure);
    try {
        operation();
    } catch (const FileFailureSeen& seen) {
        return seen;
    }
    return {0, "none", ""};
}

TEST(CheckedFiles, EachFailureNamesItsOperationAndFileToTheRegisteredAction)
{
    std::string dir = make_temp_dir();
    std::string missing = dir + "gone/OQUA.log";
    std::string written = dir + "written.txt";
    write_file(written, "line\r\n");
    FILE* read_only = fopen(written.c_str(), "rb");
    FILE* write_only = fopen(written.c_str(), "ab");
    setvbuf(read_only, nullptr, _IONBF, 0);
    struct Case {
        const char* operation;
        std::function<void()> run;
        const char* action;
        std::string path;
        int error_number;
    };
    const Case cases[] = {
        {"open", [&] { open_file_checked(missing, "rb"); }, "open", missing, ENOENT},
        {"create", [&] { create_file_checked(missing); }, "create", missing, ENOENT},
        {"delete", [&] { remove_file_checked(missing); }, "delete", missing, ENOENT},
        {"write", [&] { write_line_checked(read_only, "more", written); }, "write", written, EBADF},
        {"read",
         [&] {
             std::string line;
             read_line_checked(write_only, line, 255, written);
         },
         "read", written, EBADF},
        {"read of a descriptor",
         [&] {
             char byte;
             read_fd_checked(-1, &byte, 1, written);
         },
         "read", written, EBADF},
        {"close of a descriptor", [&] { close_fd_checked(-1, written); }, "close", written, EBADF},
    };
    for (const Case& c : cases) {
        FileFailureSeen seen = failure_of(c.run);
        EXPECT_EQ(seen.action, c.action) << c.operation;
        EXPECT_EQ(seen.path, c.path) << c.operation;
        EXPECT_EQ(seen.error_number, c.error_number) << c.operation;
    }
    fclose(read_only);
    fclose(write_only);
}

TEST(CheckedFiles, OperationsThatWorkNeverCallTheAction)
{
    std::string dir = make_temp_dir();
    std::string path = dir + "OQUA.cfg";
    FileFailureSeen seen = failure_of([&] {
        FILE* f = create_file_checked(path);
        write_line_checked(f, "/bbs/lord/", path);
        close_file_checked(f, path);
        FILE* back = open_file_checked(dir + "oqua.CFG", "rb");
        std::string line;
        EXPECT_TRUE(read_line_checked(back, line, 255, path));
        EXPECT_EQ(line, "/bbs/lord/");
        EXPECT_FALSE(read_line_checked(back, line, 255, path));
        close_file_checked(back, path);
        remove_file_checked(path);
    });
    EXPECT_EQ(seen.action, "none");
    EXPECT_FALSE(file_exists(path));
}

TEST(CheckedFiles, AFullDiskIsAShortWriteNotTheEnd)
{
    int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    bool whole = true;
    FileFailureSeen seen = failure_of([&] { whole = write_fd_checked(fd, "x", 1, "/dev/full"); });
    close(fd);
    EXPECT_EQ(seen.action, "none");
    EXPECT_FALSE(whole);
}

// A write that the file-size limit cuts short is written on until the limit gives its own reason: EFBIG,
// never a stale errno or a full disk that did not happen.
TEST(CheckedFiles, AWriteCutShortByTheFileSizeLimitKeepsItsCause)
{
    std::string path = make_temp_dir() + "OquaPLay.0";
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    std::string block(128 * 1024, 'x');
    struct rlimit before;
    getrlimit(RLIMIT_FSIZE, &before);
    struct rlimit limit = {64 * 1024, before.rlim_max};
    void (*was)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    errno = 0;
    bool whole = true;
    int error = 0;
    FileFailureSeen seen = failure_of([&] {
        whole = write_fd_checked(fd, block.data(), block.size(), path);
        error = errno;
    });
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, was);
    close(fd);
    EXPECT_EQ(seen.action, "none");
    EXPECT_FALSE(whole);
    EXPECT_EQ(error, EFBIG);
}
