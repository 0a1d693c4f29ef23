// The directory lock that nodes share: no node waits on it for long, its
// holder takes it again freely, and a link under its name creates nothing.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "tests/support/harness.h"

/* A child that takes dir's lock and says so through the pipe. Then it holds it until it is killed, or, in
 * turns, gives it up and takes it again every 37 ms for 1.5 s, as nodes that queue for it do. */
static pid_t lock_in_child(const std::string& dir, bool in_turns)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        int fd = lock_directory(dir);
        char byte = fd >= 0 ? 'y' : 'n';
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        while (!in_turns)
            pause();
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < end) {
            usleep(37000);
            unlock_directory(fd);
            fd = lock_directory(dir);
        }
        _exit(0);
    }
    char byte = 0;
    ssize_t got = read(ready[0], &byte, 1);
    close(ready[0]);
    close(ready[1]);
    return got == 1 && byte == 'y' ? child : -1;
}

static void on_alarm(int) {}

// A node stopped while it holds the lock holds nobody for more than 10 seconds; a signal ends the
// tries at once, also one that comes between two of them (it is sent again and again until they end).
TEST(LockDirectory, GivesUpOnALockHeldElsewhereAndOnASignal)
{
    std::string dir = make_temp_dir();
    pid_t holder = lock_in_child(dir, false);
    ASSERT_GT(holder, 0);
    kill(holder, SIGSTOP);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lock_directory(dir), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GT(waited, std::chrono::milliseconds(9900));
    EXPECT_LT(waited, std::chrono::seconds(13));

    struct sigaction action = {};
    action.sa_handler = on_alarm;
    sigaction(SIGALRM, &action, nullptr);
    std::atomic<bool> tried{false};
    pthread_t tries = pthread_self();
    std::thread signaller([&] {
        while (!tried) {
            pthread_kill(tries, SIGALRM);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(lock_directory(dir), -1);
    EXPECT_EQ(errno, EINTR);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    tried = true;
    signaller.join();
    signal(SIGALRM, SIG_DFL);

    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    int fd = lock_directory(dir);
    EXPECT_GE(fd, 0);
    unlock_directory(fd);
}

// Nodes that hold the lock in turn for longer than a second, as a queue of busy nodes does, are waited for.
TEST(LockDirectory, WaitsWhileTheLockChangesHands)
{
    std::string dir = make_temp_dir();
    pid_t holders = lock_in_child(dir, true);
    ASSERT_GT(holders, 0);
    int fd = lock_directory(dir);
    EXPECT_GE(fd, 0) << "errno " << errno;
    unlock_directory(fd);
    waitpid(holders, nullptr, 0);
}

// A holder that works slowly under the lock for longer than the 10 seconds, marking it at each step, is
// waited for; a lock file deleted under a holder is taken anew, and the directory still keeps the two apart.
TEST(LockDirectory, WaitsForASlowHolderThatMarksItsStepsAndKeepsADeletedLockFileExclusive)
{
    std::string dir = make_temp_dir();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        int fd = lock_directory(dir);
        if (write(ready[1], fd >= 0 ? "y" : "n", 1) != 1)
            _exit(1);
        unlink((dir + "OQUA.lck").c_str());   // a clean-up job's work, while the holder is busy
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(11000);
        while (std::chrono::steady_clock::now() < end) {
            usleep(300000);   // one slow step (a flush on a busy disk), then the next
            mark_held_locks();
        }
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    auto start = std::chrono::steady_clock::now();
    int fd = lock_directory(dir);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(fd, 0) << "errno " << errno;
    EXPECT_GT(waited, std::chrono::milliseconds(9000)) << "taken while the holder still worked";
    unlock_directory(fd);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

// Taken again by its holder (an end of the visit inside a rebuild) the lock is counted, not waited for;
// a module directory that is LORD's own is one lock under two names.
TEST(LockDirectory, IsTakenAgainByItsHolderUnderAnyName)
{
    std::string dir = make_temp_dir();
    int outer = lock_directory(dir);
    ASSERT_GE(outer, 0);
    auto start = std::chrono::steady_clock::now();
    int inner = lock_directory(dir + "./");
    EXPECT_EQ(inner, outer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    unlock_directory(inner);
    pid_t child = fork();
    if (child == 0) {
        int other = open((dir + "OQUA.lck").c_str(), O_RDONLY);   // another node's own open of the lock
        _exit(flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    unlock_directory(outer);
}

// A link under the lock's name creates nothing where it points; the lock is made in its place.
TEST(LockDirectory, ALinkUnderTheLocksNameCreatesNothing)
{
    std::string dir = make_temp_dir(), outside = make_temp_dir();
    ASSERT_EQ(symlink((outside + "absent").c_str(), (dir + "oqua.LCK").c_str()), 0);
    int fd = lock_directory(dir);
    ASSERT_GE(fd, 0);
    unlock_directory(fd);
    EXPECT_FALSE(file_exists(outside + "absent"));
    struct stat st;
    ASSERT_EQ(lstat((dir + "OQUA.lck").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}
