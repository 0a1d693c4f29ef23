// Files made anew whatever a neighbour planted under their names, shared
// files replaced whole, reads of regular files only, and the directory lock
// that no node waits on for long.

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

static const std::string victim_bytes = "the victim's own bytes";

struct Planted {
    const char* what;
    const char* name;                 // the entry planted in the directory, beside the name "OquaPLay.1"
    void (*plant)(const std::string& entry, const std::string& outside);
    bool created;                     // the new file is made in spite of it
};

static void plant_nothing(const std::string&, const std::string&) {}
static void plant_file(const std::string& entry, const std::string&) { write_file(entry, "stale"); }
static void plant_link(const std::string& entry, const std::string& outside) { symlink((outside + "victim").c_str(), entry.c_str()); }
static void plant_dangling(const std::string& entry, const std::string& outside) { symlink((outside + "absent").c_str(), entry.c_str()); }
static void plant_empty_dir(const std::string& entry, const std::string&) { mkdir(entry.c_str(), 0700); }
static void plant_full_dir(const std::string& entry, const std::string&)
{
    mkdir(entry.c_str(), 0700);
    write_file(entry + "/kept", "kept");
}

// Whatever holds the name, the write never reaches what it points to, and nothing outside comes to be.
TEST(CreateNewFile, ANameAlreadyTakenNeverRedirectsTheWrite)
{
    const Planted cases[] = {
        {"nothing", "OquaPLay.1", plant_nothing, true},
        {"a stale file", "OquaPLay.1", plant_file, true},
        {"a link to a victim", "OquaPLay.1", plant_link, true},
        {"a link in another case", "oquaplay.1", plant_link, true},
        {"a dangling link", "OquaPLay.1", plant_dangling, true},
        {"a dangling link in another case", "OQUAPLAY.1", plant_dangling, true},
        {"an empty directory", "OquaPLay.1", plant_empty_dir, true},
        {"a directory with a file", "OquaPLay.1", plant_full_dir, false},
    };
    for (const Planted& c : cases) {
        std::string dir = make_temp_dir(), outside = make_temp_dir();
        write_file(outside + "victim", victim_bytes);
        c.plant(dir + c.name, outside);
        FILE* f = create_new_file(dir + "OquaPLay.1");
        EXPECT_EQ(f != nullptr, c.created) << c.what;
        if (f) {
            EXPECT_EQ(fputs("the copy", f), 1) << c.what;
            EXPECT_TRUE(close_dos_file(f)) << c.what;
            struct stat st;
            ASSERT_EQ(lstat(resolve_dos_name(dir + "OquaPLay.1").c_str(), &st), 0) << c.what;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
            EXPECT_EQ(read_file(dir + "OquaPLay.1"), "the copy") << c.what;
        }
        EXPECT_EQ(read_file(outside + "victim"), victim_bytes) << c.what;
        EXPECT_FALSE(file_exists(outside + "absent")) << c.what;
    }
}

// Mail and the BBS's files stay the BBS user's and its group's: 0660 less the umask.
TEST(CreateNewFile, StartsFromUserAndGroupOnly)
{
    std::string dir = make_temp_dir();
    for (auto [mask, mode] : {std::pair<mode_t, mode_t>{022, 0640}, {0, 0660}, {077, 0600}}) {
        mode_t old = umask(mask);
        std::string path = dir + "mask" + std::to_string(mask);
        int fd = create_new_fd(path);
        umask(old);
        ASSERT_GE(fd, 0);
        close(fd);
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode) << "umask " << mask;
    }
}

// The sweep of another node's start-up passes a file that is open; once closed it is a leftover.
TEST(RemoveUnheldFile, TakesOnlyWhatNoOneHolds)
{
    std::string dir = make_temp_dir(), outside = make_temp_dir();
    int fd = create_new_fd(dir + "Monster.3");
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(remove_unheld_file(dir + "Monster.3"));
    EXPECT_TRUE(file_exists(dir + "Monster.3"));
    close(fd);
    EXPECT_TRUE(remove_unheld_file(dir + "Monster.3"));
    EXPECT_FALSE(file_exists(dir + "Monster.3"));

    write_file(outside + "victim", victim_bytes);
    symlink((outside + "victim").c_str(), (dir + "Monster.4").c_str());
    EXPECT_TRUE(remove_unheld_file(dir + "Monster.4"));
    EXPECT_EQ(read_file(outside + "victim"), victim_bytes);
    mkdir((dir + "Monster.5").c_str(), 0700);
    EXPECT_FALSE(remove_unheld_file(dir + "Monster.5"));
}

struct Replaced {
    const char* what;
    const char* existing;             // the entry that holds the shared name now, "" for none
    bool link;                        // it is a link to a victim outside
    mode_t mode;                      // its permission bits
};

// The new file takes the old one's name (in its letter case), its bits and its group; a link is replaced,
// never written through.
TEST(ReplaceFile, KeepsTheReplacedFilesModeAndGroupAndReplacesALink)
{
    const Replaced cases[] = {
        {"no file yet", "", false, 0},
        {"a private file", "LogNow.txt", false, 0600},
        {"a file others may read", "LogNow.txt", false, 0644},
        {"another case", "LOGNOW.TXT", false, 0604},
        {"a link", "LogNow.txt", true, 0},
    };
    for (const Replaced& c : cases) {
        std::string dir = make_temp_dir(), outside = make_temp_dir();
        write_file(outside + "victim", victim_bytes);
        std::string existing = dir + c.existing;
        if (c.link)
            symlink((outside + "victim").c_str(), existing.c_str());
        else if (*c.existing) {
            write_file(existing, "old news");
            chmod(existing.c_str(), c.mode);
            if (getuid() == 0)
                chown(existing.c_str(), static_cast<uid_t>(-1), 100);
        }
        int fd = create_new_fd(dir + "Oqua1.now");
        ASSERT_GE(fd, 0) << c.what;
        ASSERT_EQ(write(fd, "new news", 8), 8);
        Replacement notes;
        EXPECT_TRUE(replace_file(fd, dir + "Oqua1.now", dir + "LogNow.txt", notes)) << c.what;
        close(fd);
        std::string now = *c.existing ? existing : dir + "LogNow.txt";
        struct stat st;
        ASSERT_EQ(lstat(now.c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        EXPECT_EQ(read_file(now), "new news") << c.what;
        EXPECT_FALSE(file_exists(dir + "Oqua1.now")) << c.what;
        EXPECT_EQ(notes.replaced_link, c.link) << c.what;
        EXPECT_FALSE(notes.group_lost) << c.what;
        if (*c.existing && !c.link) {
            EXPECT_EQ(st.st_mode & 0777, c.mode) << c.what;
            if (getuid() == 0) {
                EXPECT_EQ(st.st_gid, 100u) << c.what;
            }
        }
        EXPECT_EQ(read_file(outside + "victim"), victim_bytes) << c.what;
    }
}

// A device, a FIFO or a directory is no file: the open returns at once, with the kind in the report.
TEST(OpenDosFile, OpensRegularFilesAndLinksToThemOnly)
{
    std::string dir = make_temp_dir();
    write_file(dir + "real", "real");
    symlink((dir + "real").c_str(), (dir + "linked").c_str());
    symlink("/dev/zero", (dir + "zero").c_str());
    mkfifo((dir + "fifo").c_str(), 0600);
    mkdir((dir + "folder").c_str(), 0700);
    struct Case {
        const char* name;
        int error;                    // 0: opens
        const char* kind;
    } cases[] = {
        {"real", 0, ""}, {"linked", 0, ""}, {"zero", EINVAL, "a character device"},
        {"fifo", EINVAL, "a FIFO"}, {"folder", EISDIR, "a directory"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"rb", "r+b"}) {
            auto start = std::chrono::steady_clock::now();
            FILE* f = open_dos_file(dir + c.name, mode);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.name;
            EXPECT_EQ(f != nullptr, c.error == 0) << c.name << " " << mode;
            if (f) {
                fclose(f);
            } else {
                EXPECT_EQ(errno, c.error) << c.name;
            }
        }
        EXPECT_EQ(file_kind_text(dir + c.name), c.kind) << c.name;
    }
    EXPECT_NE(runtime_error_text(EINVAL, "open", dir + "fifo").find("(a FIFO, not a regular file) open"),
              std::string::npos);
}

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
        write(ready[1], &byte, 1);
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
    read(ready[0], &byte, 1);
    close(ready[0]);
    close(ready[1]);
    return byte == 'y' ? child : -1;
}

static void on_alarm(int) {}

// A node stopped while it holds the lock holds nobody for more than about a second; a signal ends the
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
    EXPECT_GT(waited, std::chrono::milliseconds(500));
    EXPECT_LT(waited, std::chrono::seconds(3));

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
    symlink((outside + "absent").c_str(), (dir + "oqua.LCK").c_str());
    int fd = lock_directory(dir);
    ASSERT_GE(fd, 0);
    unlock_directory(fd);
    EXPECT_FALSE(file_exists(outside + "absent"));
    struct stat st;
    ASSERT_EQ(lstat((dir + "OQUA.lck").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}
