// Hostile host files at the door: a drop file of binary bytes and endless
// lines, and a player file too short to hold the caller's record.

#include <gtest/gtest.h>

#include <ostream>
#include <unistd.h>
#include <cstdio>

#include <string>
#include <vector>

#include "door/door.h"
#include "tests/door/door_fixture.h"
#include "tests/support/harness.h"

namespace {

using namespace std::string_literals;

/* The lines of a text file as written back: each must end in CR LF. */
std::vector<std::string> written_lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos)
            break;
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

/* Read the world's drop file as the visit would; the test fails if the visit was ended. */
void read_hostile_drop_file(const DoorWorld& world, const std::string& bytes)
{
    write_file(world.host + "INFO.1", bytes);
    drop_info = DropInfo{};
    EXPECT_NO_THROW(read_drop_file());
}

/* Read the world's drop file as the visit would; true when that ended the visit, which ends with exit code 0. */
bool drop_file_ends_visit(const DoorWorld& world, const std::string& bytes)
{
    write_file(world.host + "INFO.1", bytes);
    drop_info = DropInfo{};
    try {
        read_drop_file();
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exit_code, 0);
        return true;
    }
    return false;
}

TEST(HostileDropFile, BinaryBytesAndTenThousandCharacterLinesReadByTheRules)
{
    DoorWorld world = door_world();
    std::string handle = std::string(10000, 'S').replace(0, 10, "`%Sea\x01\x00\xFF\x1b["s);
    std::string status(10000, '\xFE');
    const std::string lines[] = {
        "\x01\x02\x00\xFF"
        "7"s,                                 // 1 no number
        std::string(10000, '3'),              // 2 digits beyond 32 bits
        "RIP YES" + std::string(9993, 'x'),   // 3 the exact words only
        "FAIRY YES",                          // 4
        "$3C",                                // 5 hexadecimal 60
        handle,                               // 6
        "\x1b[2J\x07\x00Zed"s,                // 7
        "",                                   // 8
        "257",                                // 9 the low bits of a number too big
        "38400 ",                             // 10 a blank after the digits
        "70000",                              // 11
        "FOSSIL" + std::string(9994, '\0'),   // 12
        status,                               // 13
    };
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    bytes += "CLEAN MODE ON\n";   // 14, ended by LF alone
    read_hostile_drop_file(world, bytes);

    const DropInfo& drop = drop_info;
    EXPECT_EQ(drop.player_number, 0);
    EXPECT_EQ(drop.graphics, 0);
    EXPECT_FALSE(drop.rip);
    EXPECT_TRUE(drop.has_fairy);
    EXPECT_EQ(drop.minutes_left, 60);
    EXPECT_EQ(drop.handle, handle.substr(0, 255));
    EXPECT_EQ(drop.first_name, "\x1b[2J\x07\x00Zed"s);
    EXPECT_EQ(drop.last_name, "");
    EXPECT_EQ(drop.com_port, 1);
    EXPECT_EQ(drop.caller_baud, 0);
    EXPECT_EQ(drop.port_baud, 70000);
    EXPECT_FALSE(drop.use_fossil);
    EXPECT_EQ(drop.host_status, status.substr(0, 255));
    EXPECT_TRUE(drop.clean_mode);
    EXPECT_FALSE(contains(harness_console(), "NOT")) << "a drop file that reads is no failure";
    EXPECT_EQ(harness_output(), "");

    ASSERT_TRUE(write_drop_file());
    std::vector<std::string> back = written_lines(read_file(world.host + "INFO.1"));
    ASSERT_EQ(back.size(), 14u);
    EXPECT_EQ(back[0], "0");
    EXPECT_EQ(back[1], "3");
    EXPECT_EQ(back[5], handle.substr(0, 255));
    EXPECT_EQ(back[11], "INTERNAL");
    EXPECT_EQ(back[12], status.substr(0, 255));
}

struct ShortPlayerFile {
    const char* what;
    size_t size;
    uint16_t player_number;
};

void PrintTo(const ShortPlayerFile& c, std::ostream* os)
{
    *os << c.what;
}

class HostilePlayerFile : public ::testing::TestWithParam<ShortPlayerFile> {};

TEST_P(HostilePlayerFile, EndsTheVisitNamingTheFileAndLeavesItAlone)
{
    DoorWorld world = door_world();
    std::string bytes = (record_bytes(0) + record_bytes(1)).substr(0, GetParam().size);
    write_file(world.host + "PLAYER.DAT", bytes);
    drop_info.player_number = GetParam().player_number;
    try {
        load_player_record();
        FAIL() << "a record the file does not hold was loaded";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exit_code, 1);
    }
    EXPECT_FALSE(door_state.record_loaded);
    EXPECT_TRUE(contains(harness_console(), "Runtime error"));
    EXPECT_TRUE(contains(harness_console(), "read " + world.host + "PLAYER.DAT"));
    EXPECT_EQ(read_file(world.host + "PLAYER.DAT"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HostilePlayerFile,
                         ::testing::Values(ShortPlayerFile{"empty", 0, 0}, ShortPlayerFile{"one_byte", 1, 0},
                                           ShortPlayerFile{"a_record_less_one_byte", 235, 0},
                                           ShortPlayerFile{"the_second_record_cut_short", 300, 1}),
                         [](const ::testing::TestParamInfo<ShortPlayerFile>& info) {
                             return std::string(info.param.what);
                         });

/* The drop file's fourteen lines around a line of this many bytes at line `at` (1 to 14), and a tail. */
std::string drop_bytes_with(int at, size_t long_line, const std::string& tail)
{
    std::string bytes;
    for (int i = 1; i <= 14; i++)
        bytes += (i == at ? std::string(long_line, 'x') : std::to_string(i)) + (i < 14 || tail.empty() ? "\r\n" : "");
    return bytes + tail;
}

// A drop file is read only as far as its fourteen lines or 64 KiB: a bound reached inside the lines is no drop
// file (a link to /dev/zero would otherwise be read forever), whatever follows the lines is never read.
TEST(HostileDropFile, ReadUpToItsLinesOr64KiBAndNoFurther)
{
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
    } cases[] = {
        {"a 100 KB handle", drop_bytes_with(6, 100000, ""), false},
        {"a last line beyond the bound", drop_bytes_with(14, 70000, ""), false},
        {"lines ending at the bound", drop_bytes_with(6, 65536 - drop_bytes_with(6, 0, "").size(), ""), true},
        {"a megabyte after the lines", drop_bytes_with(0, 0, "") + std::string(1 << 20, 'z'), true},
        {"65537 bytes without a line end", std::string(65537, 'y'), false},
    };
    for (const Case& c : cases) {
        DoorWorld world = door_world();
        EXPECT_EQ(drop_file_ends_visit(world, c.bytes), !c.read) << c.what;
        EXPECT_TRUE(contains_when(harness_console(), "The INFO.* file was ** NOT ** found!!!", !c.read)) << c.what;
    }
}

// The record goes back only into the file it was read from: a name that now leads elsewhere gets nothing.
TEST(HostilePlayerFile, ANameSwappedDuringTheVisitReceivesNoRecord)
{
    DoorWorld world = door_world();
    std::string outside = make_temp_dir();
    std::string original = read_file(world.host + "PLAYER.DAT");
    write_file(outside + "victim", original);
    load_player_record();
    player.gold = 77;
    rename((world.host + "PLAYER.DAT").c_str(), (outside + "PLAYER.DAT").c_str());
    ASSERT_EQ(symlink((outside + "victim").c_str(), (world.host + "PLAYER.DAT").c_str()), 0);
    try {
        save_player_record();
        FAIL() << "the record was written to another file";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exit_code, 1);
    }
    EXPECT_EQ(read_file(outside + "victim"), original);
    EXPECT_TRUE(contains(harness_console(), "is no longer the file the record was read from"));
}

// A drop file of fewer than 12 lines is one the host never finished writing: the visit ends as without one,
// and the log says how many lines it has. 12 and 13 lines still play, the missing ones empty.
TEST(HostileDropFile, FewerThanTwelveLinesEndTheVisitAndTheLogCountsThem)
{
    std::string noise;
    uint32_t state = 12345;
    while (noise.size() < 65536) {
        state = state * 1103515245u + 12345u;
        char c = static_cast<char>(state >> 24);
        noise += c == '\n' ? '\r' : c;
    }
    std::string fourteen = drop_bytes_with(0, 0, "");
    auto first_lines = [&fourteen](int count) {
        size_t end = 0;
        for (int i = 0; i < count; i++)
            end = fourteen.find('\n', end) + 1;
        return fourteen.substr(0, end);
    };
    const struct {
        const char* what;
        std::string bytes;
        int lines;   // as the log counts them; -1 when the file plays
    } cases[] = {
        {"noise without a line end", noise, 1},
        {"an empty file", "", 0},
        {"the first 20 bytes of a host's drop file", "0\r\n3\r\nRIP NO\r\nFAIRY N", 4},
        {"11 whole lines", first_lines(11), 11},
        {"12 lines", first_lines(12), -1},
        {"13 lines", first_lines(13), -1},
    };
    for (const auto& c : cases) {
        DoorWorld world = door_world();
        testing::internal::CaptureStderr();
        bool ended = drop_file_ends_visit(world, c.bytes);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ended, c.lines >= 0) << c.what;
        EXPECT_EQ(door_state.drop_file_read, c.lines < 0) << c.what;
        std::string counted = "INFO.1 is incomplete: " + std::to_string(c.lines) + " of its 14 lines.\n";
        EXPECT_EQ(log, c.lines < 0 ? "" : "oqua node 1: The INFO.* file was ** NOT ** found!!! " + world.host + counted)
            << c.what;
        EXPECT_EQ(read_file(world.host + "INFO.1"), c.bytes) << c.what;
    }
}

}   // namespace
