// Whole-file copies, the working copy of the host's player file, the inn
// marker and the host's news.

#include <gtest/gtest.h>
#include <csignal>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "game/game.h"
#include "platform/bytes.h"
#include "tests/game/game_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/nodes.h"

// Runs the file helpers against real files in temporary directories: whole copies, the news, the
// working copy of the players and the inn marker. Copies that need a file-size limit or another
// user run in a forked child, whose exit status carries the result back. Fatal errors arrive as a
// ProgramEnded exception, and many tests end by checking that no leftover files remain in the
// directory.
static const char* short_rule = "`0                                -=-=-`2";

// The exact bytes one news entry adds: a long rule of 37 pairs and a dash, 75 characters between
// its colour codes, then the text and the short rule, each with CRLF.
static std::string entry(const std::string& text)
{
    std::string long_rule = "`0";
    for (int i = 0; i < 37; i++)
        long_rule += "-=";
    long_rule += "-`2";
    return long_rule + "\r\n" + text + "\r\n" + short_rule + "\r\n";
}

TEST(CopyWholeFile, CopiesEveryByteWhateverTheSize)
{
    TinyWorld world = tiny_world();
    // The sizes sit on both sides of 2048, where a copy made in blocks of that size would go
    // wrong, and include the empty file.
    for (size_t size : {size_t(0), size_t(1), size_t(2047), size_t(2048), size_t(2049), size_t(5000)}) {
        std::string bytes;
        // Steps of 7 run through all 256 byte values before repeating, zero bytes and line ends
        // among them, so a copy that treats the data as text would show.
        for (size_t i = 0; i < size; i++)
            bytes.push_back(static_cast<char>(i * 7));
        write_file(world.host + "source", bytes);
        // At sizes 0 and 1 the old content is longer than the source, so a destination that is not
        // cut short would keep a tail.
        write_file(world.host + "copy", "old and longer than some sources");
        EXPECT_EQ(copy_whole_file(world.host + "source", world.host + "copy"), 0) << size;
        EXPECT_EQ(read_file(world.host + "copy"), bytes) << size;
    }
}

/* copy_whole_file in a child process, where a file-size limit (bytes; 0 for none) fails every write past it as
 * a full disk does (the door ignores SIGXFSZ); what the copy returned, or -1 when the child did not end by exit. */
static int copy_in_child(const std::string& source, const std::string& destination, rlim_t file_size_limit)
{
    pid_t child = fork();
    if (child == 0) {
        // The default action of this signal ends the process. Ignored, the write fails with an
        // error instead, and the copy can return its own result.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {file_size_limit, file_size_limit};
        // Set in the child only: an ordinary process cannot raise a lowered hard limit again, so
        // the test program itself would stay restricted.
        if (file_size_limit > 0)
            setrlimit(RLIMIT_FSIZE, &limit);
        // Leaves without flushing output buffers inherited from the parent, which would print test
        // output twice. An exit status keeps 8 bits, enough for the results 0 to 4.
        _exit(copy_whole_file(source, destination));
    }
    int status = 0;
    // The failed fork is tested first, because waitpid with -1 would wait for any child at all.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A copy that fails: the names it is given in a host directory that holds "source" and "copy", and the result.
struct FailedCopy {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* what;
    const char* source;
    const char* destination;
    rlim_t file_size_limit;   // bytes a write may reach; 0 for no limit
    int result;
    bool copy_untouched;   // "copy" still holds its own bytes afterwards
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const FailedCopy& c, std::ostream* os)
{
    *os << c.what;
}

// The parameterised tests run as Results/CopyWholeFile, a suite apart from the plain CopyWholeFile
// tests.
class CopyWholeFile : public ::testing::TestWithParam<FailedCopy> {};

// Each way a copy fails has its own result, and the source is never harmed.
TEST_P(CopyWholeFile, GivesTheResultOfEachFailure)
{
    const FailedCopy& c = GetParam();
    TinyWorld world = tiny_world();
    // Must be longer than the 1024-byte limit of the full-disk case, so that its write fails
    // partway.
    const std::string source_bytes(3000, 'x');
    write_file(world.host + "source", source_bytes);
    write_file(world.host + "copy", "untouched");
    EXPECT_EQ(copy_in_child(world.host + c.source, world.host + c.destination, c.file_size_limit), c.result);
    EXPECT_EQ(read_file(world.host + "source"), source_bytes);
    // The full-disk case has already begun to overwrite the destination, so nothing is promised
    // about its content.
    if (c.copy_untouched) {
        EXPECT_EQ(read_file(world.host + "copy"), "untouched");
    }
}

// Results 1 to 3 are found before the destination is changed; only 4, a failed write, comes after.
// The function at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(Results, CopyWholeFile,
                         ::testing::Values(FailedCopy{"equal_names_touch_nothing", "source", "source", 0, 1, true},
                                           FailedCopy{"a_missing_source", "missing", "copy", 0, 2, true},
                                           FailedCopy{"a_destination_that_cannot_be_created", "source", "no/such/dir",
                                                      0, 3, true},
                                           FailedCopy{"a_full_disk", "source", "copy", 1024, 4, false}),
                         [](const ::testing::TestParamInfo<FailedCopy>& info) { return std::string(info.param.what); });

// One set of permission bits on the source with the outcome it must give. An unreadable source
// shares result 2 with a missing one.
struct ProtectedSource {
    const char* what;
    mode_t mode;        // the source's permission bits
    int result;         // what the copy returns
    const char* copy;   // what the destination then holds
};

// A source that this account may only read copies (another account of the group made it under umask 022);
// one it may not read at all counts as held and leaves the destination untouched. Root reads anything, so
// the copy is made as nobody.
TEST(CopyWholeFile, AReadOnlySourceCopiesAndAnUnreadableOneCountsAsHeld)
{
    const ProtectedSource cases[] = {
        {"read-only", 0444, 0, "read only"},
        {"unreadable", 0200, 2, "untouched"},
    };
    for (const ProtectedSource& c : cases) {
        TinyWorld world = tiny_world();
        std::string dir = make_temp_dir();
        // The child may run as another user, so the directory must let it in, and the destination
        // below must be writable for it.
        chmod(dir.c_str(), 0777);
        write_file(dir + "source", "read only");
        chmod((dir + "source").c_str(), c.mode);
        write_file(dir + "copy", "untouched");
        chmod((dir + "copy").c_str(), 0666);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first, because once the user is no longer root the process may not
            // change its group. Status 77 lies outside the copy's results, so the parent can tell
            // a failed switch from a failed copy.
            if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(77);
            _exit(copy_whole_file(dir + "source", dir + "copy"));
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.what;
        // Checked before the comparison, since a child that never attempted the copy says nothing
        // about it.
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "cannot run as an unprivileged user here";
        EXPECT_EQ(WEXITSTATUS(status), c.result) << c.what;
        EXPECT_EQ(read_file(dir + "copy"), c.copy) << c.what;
    }
}

TEST(FileIsPresent, OnlyFilesThatOpenForReadingCount)
{
    TinyWorld world = tiny_world();
    write_file(world.host + "PLAYER.DAT", "x");
    EXPECT_TRUE(file_is_present(world.host + "PLAYER.DAT"));
    // The name matches in another letter case than the file on disk has.
    EXPECT_TRUE(file_is_present(world.host + "Player.dat"));
    EXPECT_FALSE(file_is_present(world.host + "absent"));
    // A directory exists but does not count as a present file.
    EXPECT_FALSE(file_is_present(world.module));
}

TEST(CopySharedFile, GivesUpOnAMissingSourceWithAFatalError)
{
    TinyWorld world = tiny_world();
    try {
        copy_shared_file(world.host + "LogNow.txt", world.host + "12.tmp");
        // Reached only if the copy returns normally; the fatal error must leave by the exception
        // instead.
        FAIL() << "the copy went on without its source";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exit_code, 1);
    }
    EXPECT_TRUE(leftovers(world.host).empty());
}

TEST(AppendNews, StartsAMissingNewsFileWithJustTheEntry)
{
    TinyWorld world = tiny_world();
    append_news("`3Marina `2was found `3Dead `2on the beach apparently napping!");
    EXPECT_EQ(read_file(world.host + "LogNow.txt"),
              entry("`3Marina `2was found `3Dead `2on the beach apparently napping!"));
    EXPECT_TRUE(leftovers(world.host).empty());
}

TEST(AppendNews, KeepsEveryEarlierLineAndCutsOverlongOnes)
{
    TinyWorld world = tiny_world();
    std::string overlong(300, 'a');
    // Marks the 255th character, the last one kept. A cut one too early would lose the z, and one
    // too late would let an a follow it.
    overlong[254] = 'z';
    // The host's file name is in capitals, and the entry must go into that file rather than a new
    // LogNow.txt. The last line has only LF and comes back with CRLF.
    write_file(world.host + "LOGNOW.TXT", "first\r\n\r\n" + overlong + "\r\nlast with LF only\n");
    append_news("`!Marina has spawned a child!");
    EXPECT_NE(access((world.host + "LogNow.txt").c_str(), F_OK), 0) << "a second news file beside the host's";
    EXPECT_EQ(read_file(world.host + "LOGNOW.TXT"), "first\r\n\r\n" + overlong.substr(0, 255) +
                                                        "\r\nlast with LF only\r\n" +
                                                        entry("`!Marina has spawned a child!"));
    EXPECT_TRUE(leftovers(world.host).empty());
}

TEST(AppendNews, TwoNodesAddingAtOnceLoseNothing)
{
    TinyWorld world = tiny_world();
    const int nodes = 5, entries = 8;
    run_nodes_at_once(nodes, [](int n) {
        // Gives every node a player number of its own, 100 to 104, as separate callers would have.
        drop_info.player_number = static_cast<uint16_t>(100 + n);
        for (int e = 0; e < entries; e++)
            append_news("node " + std::to_string(n) + " entry " + std::to_string(e));
        return 0;
    });
    std::string news = read_file(world.host + "LogNow.txt");
    for (int n = 0; n < nodes; n++)
        for (int e = 0; e < entries; e++)
            EXPECT_TRUE(contains(news, "\r\nnode " + std::to_string(n) + " entry " + std::to_string(e) + "\r\n"));
    // Node and entry numbers are single digits, so all 40 entries are equally long and the total
    // size exposes a doubled or stray piece.
    EXPECT_EQ(news.size(), static_cast<size_t>(nodes * entries) * entry("node 0 entry 0").size());
    EXPECT_TRUE(leftovers(world.host).empty());
}

/* A player file of the given names, one record each, and a trailing piece of a record. */
static void write_players(const std::string& path, const std::vector<std::string>& names)
{
    std::string bytes;
    for (const std::string& name : names) {
        uint8_t record[player_record_size] = {};
        put_short_string(record, name, 71);
        // Byte 162 is the one read back as the record's sex.
        record[162] = 5;
        bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    // A hundred bytes are less than a record, so this tail must not be counted as a fourth player.
    bytes.append(100, '\x01');
    write_file(path, bytes);
}

TEST(PlayerCopy, ReadsThePlayersAsTheyStoodAndGoesAtTheEnd)
{
    TinyWorld world = tiny_world(1);
    write_players(world.host + "PLAYER.DAT", {"Coral", "Barnacle", "Marina"});
    open_player_copy();
    ASSERT_TRUE(file_exists(world.module + "OquaPLay.1"));
    // Replacing the host's file after the copy was made must change neither the count nor the
    // names read below.
    write_players(world.host + "PLAYER.DAT", {"Changed"});
    EXPECT_EQ(player_copy_count(), 3);
    PlayerRecord other;
    ASSERT_TRUE(read_player_copy(2, other));
    EXPECT_EQ(other.name, "Marina");
    EXPECT_EQ(other.sex, 5);
    ASSERT_TRUE(read_player_copy(0, other));
    EXPECT_EQ(other.name, "Coral");
    EXPECT_FALSE(read_player_copy(3, other));
    EXPECT_FALSE(read_player_copy(-1, other));
    close_player_copy();
    EXPECT_FALSE(file_exists(world.module + "OquaPLay.1"));
    // Closing again with no copy open must not end the visit.
    close_player_copy();
}

TEST(PlayerCopy, AMissingPlayerFileEndsTheVisitAfterItsRetries)
{
    TinyWorld world = tiny_world(1);
    try {
        open_player_copy();
        FAIL() << "the visit went on without the player file";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exit_code, 1);
    }
    // The console message names the file that could not be copied.
    EXPECT_TRUE(contains(harness_console(), "copy " + world.host + "PLAYER.DAT"));
    EXPECT_TRUE(leftovers(world.module).empty());
}

TEST(MarkStayingOut, HoldsTheTwoLinesHoweverOftenItIsWritten)
{
    TinyWorld world = tiny_world(3);
    mark_staying_out();
    // The second call has to replace the marker, since appending would leave four lines.
    mark_staying_out();
    EXPECT_EQ(read_file(world.host + "Out.3"),
              "is staying at the Dolphin's Rest.\r\n" + world.module + "oqua * " + world.host + "\r\n");
}
