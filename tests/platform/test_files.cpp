// DOS-style names on Linux: the exact name first, then the one entry that
// matches ignoring case; and opens of regular files only.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "tests/support/harness.h"

/* The bytes a name opens for reading, or "" when it opens nothing. */
static std::string opened_bytes(const std::string& path)
{
    FILE* f = open_dos_file(path, "rb");
    if (!f)
        return "";
    std::string bytes;
    for (int c = getc(f); c != EOF; c = getc(f))
        bytes += static_cast<char>(c);
    fclose(f);
    return bytes;
}

// Two entries that differ only in case are two files, each reached by its own name; once one of them is gone,
// a name in any case reaches the other. A name that matches nothing is used as written. The same holds while
// a start-up's indexes serve the searches.
TEST(DosNames, TheExactNameComesFirstThenTheOneEntryThatMatchesIgnoringCase)
{
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "indexes kept" : "no indexes");
        std::string dir = make_temp_dir();
        write_file(dir + "PLAYER.DAT", "upper");
        write_file(dir + "Player.dat", "mixed");
        write_file(dir + "Monster.dat", "roster");
        if (indexed)
            keep_directory_indexes();
        struct Case {
            const char* asked;
            const char* entry;   // the entry the name resolves to
            const char* bytes;   // what it opens
        } cases[] = {
            {"PLAYER.DAT", "PLAYER.DAT", "upper"},    {"Player.dat", "Player.dat", "mixed"},
            {"MONSTER.DAT", "Monster.dat", "roster"}, {"monster.Dat", "Monster.dat", "roster"},
            {"LogNow.txt", "LogNow.txt", ""},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(resolve_dos_name(dir + c.asked), dir + c.entry) << c.asked;
            EXPECT_EQ(opened_bytes(dir + c.asked), c.bytes) << c.asked;
        }

        ASSERT_TRUE(remove_dos_file(dir + "Player.dat"));
        EXPECT_EQ(read_file(dir + "PLAYER.DAT"), "upper") << "the other case of the name was removed";
        EXPECT_EQ(opened_bytes(dir + "player.dat"), "upper");
        EXPECT_FALSE(dos_file_missing(dir + "Player.dat"));
        drop_directory_indexes();
    }
}

// A device, a FIFO or a directory is no file: the open returns at once, with the kind in the report.
TEST(OpenDosFile, OpensRegularFilesAndLinksToThemOnly)
{
    std::string dir = make_temp_dir();
    write_file(dir + "real", "real");
    ASSERT_EQ(symlink((dir + "real").c_str(), (dir + "linked").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "zero").c_str()), 0);
    mkfifo((dir + "fifo").c_str(), 0600);
    mkdir((dir + "folder").c_str(), 0700);
    struct Case {
        const char* name;
        int error;   // 0: opens
        const char* kind;
    } cases[] = {
        {"real", 0, ""},
        {"linked", 0, ""},
        {"zero", EINVAL, "a character device"},
        {"fifo", EINVAL, "a FIFO"},
        {"folder", EISDIR, "a directory"},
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
    EXPECT_TRUE(contains(runtime_error_text(EINVAL, "open", dir + "fifo"), "(a FIFO, not a regular file) open"));
}
