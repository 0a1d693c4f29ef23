// Claims: a file held while its maker runs, told apart from a killed maker's
// leftover, and removed without ever taking another claimant's file.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/platform.h"
#include "tests/support/harness.h"

/* The file open and flock'ed as another process would hold it (a lock of another open file). */
static int hold_elsewhere(const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0) << path;
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << path;
    return fd;
}

struct ClaimCase {
    const char* what;
    const char* entry;     // what stands under a name of the claim before it is made; nullptr: nothing
    const char* content;   // its bytes
    bool held;             // another process holds it
    bool claimed;          // the claim is made
    const char* holder;    // the holder's line reported when it is not
};

TEST(ClaimFile, IsRefusedOnlyWhileAnotherProcessHoldsIt)
{
    const ClaimCase cases[] = {
        {"nothing", nullptr, "", false, true, ""},
        {"a killed maker's file", "Oqua3.in", "2\r\n", false, true, ""},
        {"a held claim", "Oqua3.in", "2\r\n", true, false, "2"},
        {"a held claim in another case", "OQUA3.IN", "17\n", true, false, "17"},
        {"a held claim that says nothing", "Oqua3.in", "", true, false, ""},
        {"a held claim of control characters", "Oqua3.in", "\x1b]0;owned\x07\r\n", true, false, ""},
    };
    for (const ClaimCase& c : cases) {
        std::string dir = make_temp_dir();
        int other = -1;
        if (c.entry) {
            write_file(dir + c.entry, c.content);
            if (c.held)
                other = hold_elsewhere(dir + c.entry);
        }
        std::string holder = "unchanged";
        int fd = claim_file(dir + "Oqua3.in", "1", holder);
        int saved = errno;
        EXPECT_EQ(fd >= 0, c.claimed) << c.what;
        if (c.claimed) {
            EXPECT_EQ(read_file(dir + "Oqua3.in"), "1\r\n") << c.what;
            std::string second_holder;
            EXPECT_LT(claim_file(dir + "Oqua3.in", "9", second_holder), 0) << c.what << ": a second claimant";
            EXPECT_EQ(second_holder, "1") << c.what;
        } else {
            EXPECT_EQ(saved, EWOULDBLOCK) << c.what;
            EXPECT_EQ(holder, c.holder) << c.what;
            EXPECT_EQ(read_file(dir + c.entry), c.content) << c.what << ": the holder's file untouched";
        }
        release_claim(fd, dir + "Oqua3.in");
        EXPECT_EQ(file_exists(dir + "Oqua3.in"), !c.claimed && std::string(c.entry) == "Oqua3.in") << c.what;
        if (other >= 0)
            close(other);
    }
}

TEST(ReleaseClaim, RemovesTheClaimSoTheNextClaimantHasIt)
{
    std::string dir = make_temp_dir(), holder;
    int first = claim_file(dir + "Oqua0.in", "1", holder);
    ASSERT_GE(first, 0);
    release_claim(first, dir + "Oqua0.in");
    EXPECT_FALSE(file_exists(dir + "Oqua0.in"));
    int second = claim_file(dir + "Oqua0.in", "2", holder);
    ASSERT_GE(second, 0);
    EXPECT_EQ(read_file(dir + "Oqua0.in"), "2\r\n");
    release_claim(second, dir + "Oqua0.in");
}

TEST(ReleaseClaim, LeavesAFileThatHasTakenTheNameMeanwhile)
{
    std::string dir = make_temp_dir(), holder;
    int fd = claim_file(dir + "Oqua0.in", "1", holder);
    ASSERT_GE(fd, 0);
    unlink((dir + "Oqua0.in").c_str());
    write_file(dir + "Oqua0.in", "2\r\n");
    release_claim(fd, dir + "Oqua0.in");
    EXPECT_EQ(read_file(dir + "Oqua0.in"), "2\r\n");
}
