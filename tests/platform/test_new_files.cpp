// Files made anew whatever a neighbour planted under their names, the
// leftovers no one holds, and shared files replaced whole.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/platform.h"
#include "tests/support/harness.h"

static const std::string victim_bytes = "the victim's own bytes";

struct Planted {
    const char* what;
    const char* name;   // the entry planted in the directory, beside the name "OquaPLay.1"
    void (*plant)(const std::string& entry, const std::string& outside);
    bool created;   // the new file is made in spite of it
};

static void plant_nothing(const std::string&, const std::string&) {}
static void plant_file(const std::string& entry, const std::string&)
{
    write_file(entry, "stale");
}
static void plant_link(const std::string& entry, const std::string& outside)
{
    ASSERT_EQ(symlink((outside + "victim").c_str(), entry.c_str()), 0);
}
static void plant_dangling(const std::string& entry, const std::string& outside)
{
    ASSERT_EQ(symlink((outside + "absent").c_str(), entry.c_str()), 0);
}
static void plant_empty_dir(const std::string& entry, const std::string&)
{
    mkdir(entry.c_str(), 0700);
}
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
    ASSERT_EQ(symlink((outside + "victim").c_str(), (dir + "Monster.4").c_str()), 0);
    EXPECT_TRUE(remove_unheld_file(dir + "Monster.4"));
    EXPECT_EQ(read_file(outside + "victim"), victim_bytes);
    mkdir((dir + "Monster.5").c_str(), 0700);
    EXPECT_FALSE(remove_unheld_file(dir + "Monster.5"));
}

struct Replaced {
    const char* what;
    const char* existing;   // the entry that holds the shared name now, "" for none
    bool link;              // it is a link to a victim outside
    mode_t mode;            // its permission bits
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
        if (c.link) {
            ASSERT_EQ(symlink((outside + "victim").c_str(), existing.c_str()), 0) << c.what;
        } else if (*c.existing) {
            write_file(existing, "old news");
            chmod(existing.c_str(), c.mode);
            if (getuid() == 0) {
                ASSERT_EQ(chown(existing.c_str(), static_cast<uid_t>(-1), 100), 0) << c.what;
            }
        }
        FILE* f = create_new_file(dir + "Oqua1.now");
        ASSERT_NE(f, nullptr) << c.what;
        ASSERT_EQ(fputs("new news", f), 1);
        Replacement notes;
        EXPECT_TRUE(replace_file(f, dir + "Oqua1.now", dir + "LogNow.txt", notes)) << c.what;
        EXPECT_EQ(notes.directory_error, 0) << c.what;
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

// A rename that is refused leaves the shared name as it was and the rebuilt file gone, with the step named.
TEST(ReplaceFile, ARefusedRenameLeavesTheSharedNameAndRemovesTheRebuiltFile)
{
    std::string dir = make_temp_dir();
    ASSERT_EQ(mkdir((dir + "LogNow.txt").c_str(), 0700), 0);
    write_file(dir + "LogNow.txt/kept", "kept");
    FILE* f = create_new_file(dir + "Oqua1.now");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fputs("new news", f), 1);
    Replacement notes;
    EXPECT_FALSE(replace_file(f, dir + "Oqua1.now", dir + "LogNow.txt", notes));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_STREQ(notes.failed_step, "rename");
    EXPECT_FALSE(file_exists(dir + "Oqua1.now"));
    EXPECT_EQ(read_file(dir + "LogNow.txt/kept"), "kept");
}

// A file that another visit holds keeps its name: the create fails with EBUSY, and the holder's file is
// still the one under the name, in the name's own case or another.
TEST(CreateNewFile, AFileAnotherProcessHoldsIsNeverTaken)
{
    for (const char* held_name : {"OquaPLay.0", "OQUAPLAY.0"}) {
        std::string dir = make_temp_dir();
        int holder = create_new_fd(dir + held_name);
        ASSERT_GE(holder, 0) << held_name;
        struct stat before, after;
        ASSERT_EQ(fstat(holder, &before), 0);
        errno = 0;
        EXPECT_EQ(create_new_fd(dir + "OquaPLay.0"), -1) << held_name;
        EXPECT_EQ(errno, EBUSY) << held_name;
        ASSERT_EQ(stat((dir + held_name).c_str(), &after), 0) << held_name;
        EXPECT_EQ(after.st_ino, before.st_ino) << held_name;
        close(holder);
        int taken = create_new_fd(dir + "OquaPLay.0");
        EXPECT_GE(taken, 0) << held_name << ": a file nobody holds any more is taken";
        close(taken);
    }
}

// A finished file takes a free name and leaves its old one; a name taken in any case, or by a link, keeps
// what is there, and the file stays under its old name.
TEST(MoveToFreeName, TakesOnlyAFreeNameAndNeverReplaces)
{
    const struct {
        const char* what;
        const char* taken;   // the entry already in the directory beside "Mail.1", or nullptr
        void (*plant)(const std::string& entry, const std::string& outside);
    } cases[] = {
        {"nothing", nullptr, plant_nothing},
        {"a waiting file", "Mail.1", plant_file},
        {"a waiting file in another case", "MAIL.1", plant_file},
        {"a link to a victim", "Mail.1", plant_link},
        {"a dangling link", "mail.1", plant_dangling},
    };
    for (const auto& c : cases) {
        std::string dir = make_temp_dir(), outside = make_temp_dir();
        write_file(dir + "0.new", "the letter");
        write_file(outside + "victim", victim_bytes);
        if (c.taken)
            c.plant(dir + c.taken, outside);
        errno = 0;
        bool moved = move_to_free_name(dir + "0.new", dir + "Mail.1");
        EXPECT_EQ(moved, c.taken == nullptr) << c.what;
        EXPECT_EQ(read_file(outside + "victim"), victim_bytes) << c.what;
        if (!c.taken) {
            EXPECT_EQ(read_file(dir + "Mail.1"), "the letter");
            EXPECT_TRUE(dos_file_missing(dir + "0.new"));
            continue;
        }
        EXPECT_EQ(errno, EEXIST) << c.what;
        EXPECT_EQ(read_file(dir + "0.new"), "the letter") << c.what;
        if (c.plant == plant_file) {
            EXPECT_EQ(read_file(dir + c.taken), "stale") << c.what;
        }
    }
}
