// The start-up's searches of a directory served by one read of it: what the
// process makes and removes itself is seen, what others add meanwhile is not
// until the indexes are dropped, and exclusive creates never trust the index.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "tests/support/harness.h"

/* The names of dir's entries that end in ".lmp", as a sweep of leftovers asks for them. */
static std::vector<std::string> copies_in(const std::string& dir)
{
    return directory_entries(dir, [](std::string_view name) { return name.ends_with(".lmp"); });
}

/* A file made by another process: written past the platform, so no index learns of it. */
static void made_elsewhere(const std::string& path, const std::string& bytes)
{
    write_file(path, bytes);
}

// Once a search has read the directory, a name that another process adds stays unseen while the indexes are
// kept, both to searches and to listings; dropped, the next search reads the directory again and finds it.
TEST(DirectoryIndexes, OneReadServesEverySearchUntilTheIndexesAreDropped)
{
    std::string dir = make_temp_dir();
    write_file(dir + "Monster.dat", "roster");
    write_file(dir + "1.lmp", "copy");
    keep_directory_indexes();
    EXPECT_EQ(resolve_dos_name(dir + "MONSTER.DAT"), dir + "Monster.dat");
    made_elsewhere(dir + "lord35.yes", "");
    made_elsewhere(dir + "2.lmp", "copy");
    EXPECT_EQ(resolve_dos_name(dir + "LORD35.YES"), dir + "LORD35.YES") << "the directory was read again";
    EXPECT_EQ(copies_in(dir), std::vector<std::string>{"1.lmp"});
    drop_directory_indexes();
    EXPECT_EQ(resolve_dos_name(dir + "LORD35.YES"), dir + "lord35.yes");
    EXPECT_EQ(copies_in(dir).size(), 2u);
}

// The start-up's own lock file, working copy, letters and rebuilt files are found in any case by the searches
// after them, and a file it removed is found no more: the other case of its name takes its place.
TEST(DirectoryIndexes, WhatTheProcessMakesAndRemovesIsSeenByLaterSearches)
{
    std::string dir = make_temp_dir();
    write_file(dir + "PLAYER.DAT", "upper");
    write_file(dir + "Player.dat", "mixed");
    write_file(dir + "7.lmp", "leftover");
    write_file(dir + "draft", "letter");
    keep_directory_indexes();
    ASSERT_EQ(resolve_dos_name(dir + "7.LMP"), dir + "7.lmp");

    int lock = lock_directory(dir);
    ASSERT_GE(lock, 0);
    int copy = create_new_fd(dir + "OquaPLay.1");
    ASSERT_GE(copy, 0);
    ASSERT_TRUE(move_to_free_name(dir + "draft", dir + "1.1"));
    FILE* rebuilt = create_new_file(dir + "1.mmp");
    ASSERT_NE(rebuilt, nullptr);
    Replacement notes;
    ASSERT_TRUE(replace_file(rebuilt, dir + "1.mmp", dir + "OQUA.log", notes));
    ASSERT_TRUE(remove_dos_file(dir + "PLAYER.DAT"));
    ASSERT_TRUE(remove_unheld_file(dir + "7.lmp"));

    struct Case {
        const char* asked;
        const char* entry;
    } cases[] = {
        {"oqua.LCK", "OQUA.lck"},     {"OQUAPLAY.1", "OquaPLay.1"}, {"oqua.log", "OQUA.log"},
        {"player.dat", "Player.dat"}, {"DRAFT", "DRAFT"},           {"1.MMP", "1.MMP"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolve_dos_name(dir + c.asked), dir + c.entry) << c.asked;
    EXPECT_TRUE(dos_file_missing(dir + "draft"));
    EXPECT_EQ(read_file(dir + "1.1"), "letter");
    EXPECT_EQ(copies_in(dir), std::vector<std::string>{}) << "the swept leftover is listed still";
    close(copy);
    unlock_directory(lock);
    drop_directory_indexes();
}

// A name another process took behind the index is never taken from it: the kernel's exclusive create and
// no-replace move decide, so a file held there stays, and a letter there is not replaced.
TEST(DirectoryIndexes, ExclusiveCreatesAskTheKernelNotTheIndex)
{
    std::string dir = make_temp_dir();
    write_file(dir + "Monster.dat", "roster");
    write_file(dir + "draft", "mine");
    keep_directory_indexes();
    ASSERT_EQ(resolve_dos_name(dir + "monster.dat"), dir + "Monster.dat");
    made_elsewhere(dir + "OquaPLay.2", "held");
    int holder = open((dir + "OquaPLay.2").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    made_elsewhere(dir + "1.1", "theirs");

    errno = 0;
    EXPECT_LT(create_new_fd(dir + "OquaPLay.2"), 0);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(read_file(dir + "OquaPLay.2"), "held");
    EXPECT_FALSE(move_to_free_name(dir + "draft", dir + "1.1"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(dir + "1.1"), "theirs");
    EXPECT_EQ(read_file(dir + "draft"), "mine");
    close(holder);
    drop_directory_indexes();
}
