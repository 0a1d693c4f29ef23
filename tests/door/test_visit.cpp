// The visit's frame: command line, drop file, the line chosen, the record, the ends.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "door/door.h"
#include "tests/door/door_fixture.h"
#include "tests/support/harness.h"

namespace {

std::string drop_text(const std::vector<std::string>& lines)
{
    std::string text;
    // The last line gets its line end too, so the result can be compared with a whole written
    // file, byte for byte.
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The tests change lines by index, counted from 0: 1 is the graphics mode, 3 the fairy, 4 the
// minutes left, 8 the com port (0 for a local visit) and 9 the caller's speed. A changed value
// must stay text, as it would be in the file.
const std::vector<std::string> remote_drop = {
    "1",    "3", "RIP NO", "FAIRY YES", "30",       "Marina",  "Mar",
    "Reef", "1", "38400",  "57600",     "INTERNAL", "WORKING", "CLEAN MODE OFF"};

/* Run door_start with the node and host directory; false when it ended the program. */
bool start(const std::string& node, const std::string& host, int* exit_code = nullptr)
{
    // The directory part of this path becomes door_state.module_dir, so it needs its slash: a bare
    // name would end the start before the drop file is read.
    std::string program = "/opt/oqua/oqua";
    std::vector<char*> argv = {program.data(), const_cast<char*>(node.c_str()), const_cast<char*>(host.c_str())};
    try {
        door_start(3, argv.data());
        return true;
    } catch (const ProgramEnded& end) {
        // The code is stored on this path alone. A caller that passes a variable should preset it
        // to a value no ending gives, such as -1.
        if (exit_code)
            *exit_code = end.exit_code;
        return false;
    }
}

// Fixture for visits that go through door_start itself. COM1 is a pseudo terminal whose master end
// the test reads as the caller, and the console path does not exist, so visits run headless unless
// a test names another console.
class Visit : public ::testing::Test {
  protected:
    void SetUp() override
    {
        world = door_world();
        // door_world() comes first, then the state is replaced by a fresh one so that door_start
        // has to fill it. Title and version are set again afterwards because the banner and the
        // status line show them.
        door_state = DoorState{};
        door_state.program_title = "Oquarine";
        door_state.program_version = OQUA_VERSION;
        pty = open_pty();
        setenv("OQUA_COM1", pty.slave.c_str(), 1);
        setenv("OQUA_CONSOLE", "/nonexistent/console", 1);
    }
    void TearDown() override
    {
        // A test may have ended its visit already, so the shutdown depends on the open port. It
        // has to come before the master end is closed, while the line can still take what is being
        // sent.
        if (door_state.port_open)
            door_shutdown();
        // The environment belongs to the whole process, so a name left set would reach the tests
        // that run later.
        unsetenv("OQUA_COM1");
        unsetenv("OQUA_CONSOLE");
        close(pty.master);
    }
    DoorWorld world;
    Pty pty;
};

}   // namespace

TEST(DropFile, LinesConvertAsTheHostWrites)
{
    std::string lines[14] = {"65537", "2", "RIP YES", "FAIRY YES", " 2000",  "Marina",    "Mar",
                             "Reef",  "0", "$9600",   "x",         "FOSSIL", "SOMETHING", "CLEAN MODE ON"};
    // The numbers show the conversions: 65537 keeps its low 16 bits and becomes 1, a leading blank
    // before 2000 is skipped, $9600 is read as hexadecimal, and "x", which is no number, gives 0.
    parse_drop_lines(lines);
    EXPECT_EQ(drop_info.player_number, 1);
    EXPECT_EQ(drop_info.graphics, 2);
    EXPECT_TRUE(drop_info.rip);
    EXPECT_TRUE(drop_info.has_fairy);
    EXPECT_EQ(drop_info.minutes_left, 2000);
    EXPECT_EQ(drop_info.handle, "Marina");
    EXPECT_EQ(drop_info.com_port, 0);
    EXPECT_EQ(drop_info.caller_baud, 0x9600);
    EXPECT_EQ(drop_info.port_baud, 0);
    EXPECT_TRUE(drop_info.use_fossil);
    EXPECT_EQ(drop_info.host_status, "SOMETHING");
    EXPECT_TRUE(drop_info.clean_mode);
    std::string lower[14] = {"1", "1", "rip yes", "FAIRY YES ", "", "", "", "", "", "", "", "fossil", "", ""};
    // The words must match exactly: small letters do not count, nor does "FAIRY YES " with a blank
    // after it, and an empty line leaves its flag false.
    parse_drop_lines(lower);
    EXPECT_FALSE(drop_info.rip);
    EXPECT_FALSE(drop_info.has_fairy);
    EXPECT_FALSE(drop_info.use_fossil);
    EXPECT_FALSE(drop_info.clean_mode);
}

TEST(DropFile, WrittenBackWithTheFixedWords)
{
    harness_reset();
    drop_info.player_number = 7;
    drop_info.graphics = 2;
    drop_info.minutes_left = 12;
    drop_info.com_port = 2;
    drop_info.use_fossil = false;
    std::string lines[14];
    // Graphics 2 is written as 3, while 1 stays 1, as the second call below shows. The flags come
    // out as their fixed words and unset names as empty lines.
    format_drop_lines(lines);
    const std::string expected[14] = {"7", "3", "RIP NO", "FAIRY NO", "12",       "", "",
                                      "",  "2", "0",      "0",        "INTERNAL", "", "CLEAN MODE OFF"};
    for (int i = 0; i < 14; i++)
        EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
    drop_info.graphics = 1;
    format_drop_lines(lines);
    EXPECT_EQ(lines[1], "1");
}

TEST_F(Visit, ARemoteVisitOpensTheDeviceAndShowsTheBanner)
{
    write_file(world.host + "INFO.01", drop_text(remote_drop));
    // The node is given as "01" and the directory without its slash. The file name keeps the text
    // as typed, INFO.01, while door_state.node holds the number 1.
    ASSERT_TRUE(start("01", world.host.substr(0, world.host.size() - 1)));
    EXPECT_EQ(door_state.module_dir, "/opt/oqua/");
    EXPECT_EQ(door_state.host_dir, world.host);
    EXPECT_EQ(door_state.drop_file_path, world.host + "INFO.01");
    EXPECT_EQ(door_state.node, 1);
    EXPECT_FALSE(door_state.local_mode);
    EXPECT_TRUE(door_state.port_open);
    EXPECT_EQ(door_state.driver_name, "UART");
    EXPECT_EQ(door_state.port_index, 0);
    EXPECT_EQ(line_kind(), LineKind::device);
    std::string sent = drain(pty);
    // The two colour sequences take 7 and 5 bytes and the form feed one, which makes 13.
    EXPECT_EQ(sent.substr(0, 13), "\x1b[0;37m\x1b[40m\x0c");
    EXPECT_TRUE(contains(sent, "\x1b[1;22f\xDA" + std::string(33, '\xC4') + "\xBF"));
    EXPECT_TRUE(contains(sent, "\x1b[6;22f\xC0" + std::string(33, '\xC4') + "\xD9\r\n\r\n"));
    // Index 21 is column 22, where the box starts; 33 line characters and two corners make 35
    // cells.
    EXPECT_EQ(screen_row_text(1).substr(21, 35), "\xDA" + std::string(33, '\xC4') + "\xBF");
    EXPECT_EQ(console_screen.attrs[0][21], 0x40);
    EXPECT_TRUE(contains(screen_row_text(25), "Mar Reef \x10Oquarine " OQUA_VERSION " \x10Node 1 38400"));
}

TEST_F(Visit, ShutdownWritesMinutesRecordAndDropFileAndReleasesTheLine)
{
    write_file(world.host + "INFO.1", drop_text(remote_drop));
    ASSERT_TRUE(start("1", world.host));
    load_player_record();
    player.gold = 777;
    drop_info.has_fairy = false;
    // Ten extra minutes are given here to show that they do not reach the host's file.
    adjust_time(600);
    clock_advance_ms(5 * 60 * 1000 + 500);
    // Five minutes have just passed without a key, so the inactivity timer is started again before
    // write_text gets a chance to end the visit.
    timer_start(door_state.inactivity_timer, 180);
    write_text("bye");
    door_shutdown();
    EXPECT_FALSE(door_state.port_open);
    EXPECT_EQ(line_kind(), LineKind::none);
    // Reading after the shutdown shows that waiting output is sent before the line is let go.
    EXPECT_TRUE(contains(drain(pty), "bye"));
    std::vector<std::string> back = remote_drop;
    back[3] = "FAIRY NO";
    // Of the host's 30 minutes, 5 minutes and half a second are used. That leaves 24 minutes and
    // 59.5 seconds, and the started minute is dropped, giving 24.
    back[4] = "24";
    EXPECT_EQ(read_file(world.host + "INFO.1"), drop_text(back));
    EXPECT_EQ(stored_record(world, 1).gold, 777);
    EXPECT_EQ(stored_record(world, 1).online, 1);
    EXPECT_EQ(stored_record(world, 2).gold, 3000);
}

TEST_F(Visit, TheVisitLastsAtMostADayAndGraphicsOtherThanOneBecomeThree)
{
    std::vector<std::string> lines = remote_drop;
    lines[1] = "2";
    lines[4] = "2000";
    // The last two lines are cut off to show that a shorter file is accepted: both count as empty
    // and are written back as an empty line and CLEAN MODE OFF.
    lines.resize(12);
    write_file(world.host + "INFO.1", drop_text(lines));
    ASSERT_TRUE(start("1", world.host));
    // 2000 minutes are cut to 1440, the minutes of one day. A second of slack allows for time that
    // passes during the start.
    EXPECT_NEAR(timer_seconds_left(door_state.time_limit_timer), 1440 * 60, 1);
    EXPECT_EQ(drop_info.graphics, 3);
    EXPECT_TRUE(door_state.ansi_colour);
    door_shutdown();
    std::string back = read_file(world.host + "INFO.1");
    EXPECT_TRUE(contains(back, "\r\n3\r\n"));
    EXPECT_EQ(back.substr(back.size() - 28), "INTERNAL\r\n\r\nCLEAN MODE OFF\r\n");
}

TEST_F(Visit, PlainGraphicsSendNoColour)
{
    std::vector<std::string> lines = remote_drop;
    lines[1] = "1";
    write_file(world.host + "INFO.1", drop_text(lines));
    ASSERT_TRUE(start("1", world.host));
    EXPECT_FALSE(door_state.ansi_colour);
    write_text("`3hello");
    // Output is gathered before it goes to the device, so it is pushed out before the other end is
    // read.
    line_flush(100);
    std::string sent = drain(pty);
    EXPECT_FALSE(contains(sent, "\x1b[0;"));
    EXPECT_TRUE(contains(sent, "hello"));
}

TEST_F(Visit, NoTimeLeftEndsTheVisitDuringTheBanner)
{
    std::vector<std::string> lines = remote_drop;
    lines[4] = "0";
    write_file(world.host + "INFO.1", drop_text(lines));
    // With no time left the visit may end inside door_start or just after it. If the start still
    // returned, 100 ms more and one character bring the end, and the checks below hold on both
    // paths.
    if (start("1", world.host)) {
        clock_advance_ms(100);
        testing::internal::CaptureStderr();
        EXPECT_THROW(write_text("x"), ProgramEnded);
        EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "(*** Time limit exceeded ***)"));
    }
    EXPECT_EQ(stored_record(world, 1).online, 0);
    EXPECT_FALSE(door_state.port_open);
}

TEST_F(Visit, FailuresAtStartEndAsTheHostExpects)
{
    struct Case {
        const char* what;
        std::string node;
        std::string drop;   // empty: no drop file
        bool drop_written_back;
    };
    std::vector<std::string> com9 = remote_drop;
    // The graphics line is changed along with the port so that a rewrite can be seen: it comes
    // back as 3, and the file then differs from what the test wrote.
    com9[1] = com9[8] = "9";
    std::vector<std::string> no_device = remote_drop;
    no_device[1] = no_device[8] = "2";
    setenv("OQUA_COM2", "/nonexistent/ttyS1", 1);
    const Case cases[] = {
        {"node not a number", "x1", drop_text(remote_drop), false},
        {"no drop file", "1", "", false},
        {"com port 9", "1", drop_text(com9), true},
        {"the device cannot be opened", "1", drop_text(no_device), true},
    };
    for (const Case& c : cases) {
        std::string host = make_temp_dir();
        if (!c.drop.empty())
            write_file(host + "INFO.1", c.drop);
        // The first case needs a drop file under its odd node name, so that the start fails
        // because of the node and not because no file was found.
        write_file(host + "INFO.x1", c.drop);
        harness_reset();
        door_state = DoorState{};
        int exit_code = -1;
        EXPECT_FALSE(start(c.node, host, &exit_code)) << c.what;
        EXPECT_EQ(exit_code, 0) << c.what;
        EXPECT_FALSE(door_state.port_open) << c.what;
        // True only if INFO.1 exists and differs from the text given. With no drop file the first
        // half is false, so that case also proves that none was created.
        EXPECT_EQ(file_exists(host + "INFO.1") && read_file(host + "INFO.1") != c.drop, c.drop_written_back) << c.what;
    }
    unsetenv("OQUA_COM2");
}

TEST_F(Visit, MessagesOfTheFailuresAreShownOnTheConsole)
{
    write_file(world.host + "INFO.1", drop_text(remote_drop));
    testing::internal::CaptureStderr();
    // A new, empty directory stands in for the host's, so the search for INFO.1 fails although the
    // fixture's own directory holds one.
    EXPECT_FALSE(start("1", make_temp_dir()));
    EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "The INFO.* file was ** NOT ** found!!!"));
    std::vector<std::string> no_device = remote_drop;
    no_device[8] = "3";
    write_file(world.host + "INFO.1", drop_text(no_device));
    unsetenv("OQUA_COM3");
    harness_reset();
    door_state = DoorState{};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(start("1", world.host));
    std::string said = testing::internal::GetCapturedStderr();
    // With OQUA_COM3 unset the port falls back to /dev/ttyS2. A machine that has this device and
    // lets the test use it gives another outcome, so the access() check accepts that as well.
    EXPECT_TRUE(contains(said, "oqua node 1: Async Structure was NOT initialized properly! COM3's serial device "
                               "/dev/ttyS2 (set OQUA_COM3 to name another) cannot be used: ") ||
                access("/dev/ttyS2", R_OK | W_OK) == 0);
    EXPECT_FALSE(contains(said, "De-initializing Async Handler!")) << "a routine line, for the console only";
}

TEST_F(Visit, AConsoleThatCannotBeOpenedIsNamedForTheSysopAndTheVisitGoesOn)
{
    write_file(world.host + "INFO.1", drop_text(remote_drop));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(start("1", world.host));
    EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(),
                         "oqua node 1: The console /nonexistent/console cannot be used (No such file or directory); "
                         "running without a console\n"));
    EXPECT_TRUE(console_headless());
    // The notice is meant for the sysop, and the caller's line must not carry it.
    EXPECT_FALSE(contains(drain(pty), "cannot be used"));
}

TEST(StartBanner, ABoxAtColumn22BlackOnRedThenWhiteOnBlackAndHalfASecond)
{
    harness_reset();
    int32_t before = day_ticks();
    show_start_banner();
    int32_t waited = day_ticks() - before;
    std::string sent = harness_output();
    const std::string top = "\xDA" + std::string(33, '\xC4') + "\xBF";
    const std::string bottom = "\xC0" + std::string(33, '\xC4') + "\xD9";
    std::string expected = "\x0c\x1b[0;30;41m\r\n\x1b[1;22f" + top;
    size_t at = expected.size();
    // An assertion, not an expectation, because the offsets that follow count from the end of this
    // prefix.
    ASSERT_EQ(sent.substr(0, at), expected);
    for (int row = 2; row <= 5; row++) {
        std::string position = "\x1b[" + std::to_string(row) + ";22f";
        ASSERT_EQ(sent.substr(at, position.size()), position) << row;
        // The words inside the box are left open. What is held is the frame: a row is 35 cells
        // with a bar at both ends, and the 33 between hold no bar, line end or escape that would
        // break it.
        std::string side = sent.substr(at + position.size(), 35);
        EXPECT_EQ(side.front(), '\xB3') << row;
        EXPECT_EQ(side.back(), '\xB3') << row;
        EXPECT_EQ(side.substr(1, 33).find_first_of("\xB3\r\n\x1b"), std::string::npos) << row;
        at += position.size() + 35;
    }
    // Comparing all that remains, not a part of it, shows that nothing is sent after the bottom
    // line but two line ends and the change to white on black.
    EXPECT_EQ(sent.substr(at), "\x1b[6;22f" + bottom + "\r\n\r\n\x1b[1;37;40m");
    for (int row = 1; row <= 6; row++) {
        // Index 20 is the column left of the box and keeps the plain colour, so the red starts at
        // index 21 and does not fill the row. Index 55 is the right edge, 21 + 34.
        EXPECT_EQ(console_screen.attrs[row - 1][20], 0x07) << row;
        EXPECT_EQ(console_screen.attrs[row - 1][21], 0x40) << row;
        EXPECT_EQ(console_screen.attrs[row - 1][55], 0x40) << row;
    }
    EXPECT_EQ(screen_row_text(6).substr(21, 35), bottom);
    EXPECT_EQ(console_screen.attribute, 0x0F);
    EXPECT_NEAR(waited, 9, 1);   // 500 ms of a clock of 18.2 ticks a second
}

TEST(VisitCommandLine, TooFewParametersShowTheUsageWithTheEntryOf3rdpartyDat)
{
    harness_reset();
    door_state = DoorState{};
    door_state.program_title = "Oquarine";
    std::string program = "/home/bbs/lord/oqua/oqua";
    char* argv[] = {program.data(), nullptr};
    testing::internal::CaptureStderr();
    EXPECT_THROW(door_start(1, argv), ProgramEnded);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "oqua: **** One or more of the required param strings are missing!!!! **** oqua --check NODE LORD_DIR"
              " says more.\n"
              "oqua: Make sure the following lines are in your 3RDPARTY.DAT file.\n"
              "oqua: Proper usage for this file is :\n"
              "oqua: /home/bbs/lord/oqua/oqua * /home/bbs/lord/\n");
    EXPECT_TRUE(contains(harness_console(), "**** One or more of the required param strings are missing!!!! ****"));
    EXPECT_TRUE(contains(harness_console(), "/home/bbs/lord/oqua/oqua * /home/bbs/lord/"));
    // The module directory is worked out from the program's path before the parameters are
    // counted, so it is set even when the start ends here.
    EXPECT_EQ(door_state.module_dir, "/home/bbs/lord/oqua/");
}

// Found on PATH, the program's directory holds none of the module's files: the start ends before anything.
TEST(VisitCommandLine, AStartByABareNameEndsAtOnceWithExitCode1)
{
    for (std::string program : {"oqua", ""}) {
        harness_reset();
        door_state = DoorState{};
        std::string node = "1", host = make_temp_dir();
        char* argv[] = {program.data(), node.data(), host.data(), nullptr};
        testing::internal::CaptureStderr();
        try {
            door_start(3, argv);
            ADD_FAILURE() << "the visit started";
        } catch (const ProgramEnded& end) {
            // Exit code 1 sets this ending apart from the failures with a bad node, drop file or
            // port, which end with 0.
            EXPECT_EQ(end.exit_code, 1);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "oqua: started as \"" + program +
                      "\" without its directory: LORD must start it by its path in the module directory, as"
                      " oquasetup writes the entry (/home/bbs/lord/oqua/oqua * /home/bbs/lord/).\n");
        EXPECT_EQ(door_state.module_dir, "");
        EXPECT_FALSE(door_state.drop_file_read);
    }
}

TEST(VisitCommandLine, AProgramStartedByARelativePathNamesItsDirectoryInFull)
{
    std::string here = make_temp_dir();
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(here.c_str()), 0);
    // The three spellings name the same place, so the leading "./" parts must vanish and the
    // current directory must be put in front.
    for (std::string program : {"./oqua/oqua", "oqua/oqua", "././oqua/oqua"}) {
        harness_reset();
        char* argv[] = {program.data(), nullptr};
        testing::internal::CaptureStderr();
        EXPECT_THROW(door_start(1, argv), ProgramEnded);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(door_state.module_dir, here + "oqua/") << program;
    }
    // The working directory is shared by the whole process, so it is set back for the tests that
    // follow.
    ASSERT_EQ(chdir(previous), 0);
}

TEST(VisitCommandLine, HostDirectoriesGetTheirSlash)
{
    const std::pair<std::string, std::string> cases[] = {{"/bbs/lord", "/bbs/lord/"},
                                                         {"/bbs/lord/", "/bbs/lord/"},
                                                         {"C:", "C:"},
                                                         {"", ""},
                                                         {"C:\\LORD\\", "C:\\LORD\\"}};
    // A slash is added unless the text is empty or already ends in a slash, a backslash or a
    // colon. The starts end because no drop file is found there, but both paths are filled in
    // before that.
    for (const auto& [given, host] : cases) {
        harness_reset();
        door_state = DoorState{};
        std::string program = "/x/oqua", node = "1";
        char* argv[] = {program.data(), node.data(), const_cast<char*>(given.c_str())};
        EXPECT_THROW(door_start(3, argv), ProgramEnded) << given;
        EXPECT_EQ(door_state.host_dir, host) << given;
        EXPECT_EQ(door_state.player_file_path, host + "PLAYER.DAT") << given;
    }
}

TEST(PlayerRecord, ARecordBeyondTheFilesEndIsAFatalErrorAndNothingIsWritten)
{
    DoorWorld world = door_world();
    // Records count from 0 and the file holds three, so 3 is the first number past its end.
    drop_info.player_number = 3;
    std::string before = read_file(world.host + "PLAYER.DAT");
    try {
        load_player_record();
        FAIL() << "the record was invented";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exit_code, 1);
    }
    EXPECT_FALSE(door_state.record_loaded);
    EXPECT_TRUE(contains(harness_console(), "Runtime error"));
    EXPECT_TRUE(contains(harness_console(), "PLAYER.DAT"));
    EXPECT_EQ(read_file(world.host + "PLAYER.DAT"), before);
}

TEST(PlayerRecord, SavedAtItsOwnPlaceWithEveryOtherByteKept)
{
    DoorWorld world = door_world();
    load_player_record();
    EXPECT_EQ(player.name, "Player 1");
    player.gold = 5;
    save_player_record();
    std::string bytes = read_file(world.host + "PLAYER.DAT");
    EXPECT_EQ(bytes.size(), 3u * player_record_size);
    // The neighbours on both sides are compared byte by byte, so a write at a wrong offset or of a
    // wrong length would show.
    EXPECT_EQ(bytes.substr(0, player_record_size), record_bytes(0));
    EXPECT_EQ(bytes.substr(2 * player_record_size), record_bytes(2));
    EXPECT_EQ(stored_record(world, 1).gold, 5);
}

TEST(PlayerRecord, AbortSaveLoadsTheRecordFirstWhenTheGameHasNot)
{
    DoorWorld world = door_world();
    // Nothing has loaded the record yet. Saving the empty one in memory would wipe the name and
    // gold, so the stored one is read first and the online flag cleared in that.
    abort_save();
    PlayerRecord saved = stored_record(world, 1);
    EXPECT_EQ(saved.name, "Player 1");
    EXPECT_EQ(saved.gold, 2000);
    EXPECT_EQ(saved.online, 0);
    EXPECT_EQ(saved.exit_clear_flag, 0);
}

TEST_F(Visit, ASecondVisitInOneProcessEndsThroughTheDoorsHookAsTheFirstDid)
{
    for (int visit = 1; visit <= 2; visit++) {
        harness_reset();
        write_file(world.host + "INFO.1", drop_text(remote_drop));
        ASSERT_TRUE(start("1", world.host)) << "visit " << visit;
        drop_info.has_fairy = false;
        EXPECT_THROW(end_program(0), ProgramEnded);
        EXPECT_FALSE(door_state.port_open) << "visit " << visit;
        // The drop file is written anew with FAIRY YES at the start of each turn, so FAIRY NO
        // proves that this visit's own shutdown ran and not just the first one's.
        EXPECT_TRUE(contains(read_file(world.host + "INFO.1"), "\r\nFAIRY NO\r\n")) << "visit " << visit;
    }
}

TEST(ExitHooks, RunLastAddedFirstAndTheDoorsEndRemovesTheLaterOnes)
{
    // Static, so that the lambdas can use it without a capture.
    static std::string order;
    order.clear();
    harness_reset();
    add_exit_hook([] { order += "a"; });
    add_exit_hook([] { order += "b"; });
    EXPECT_THROW(end_program(0), ProgramEnded);
    EXPECT_EQ(order, "ba");
    order.clear();
    // The first end took the hooks off the chain as it ran them, so a second end finds none and
    // the text stays empty.
    EXPECT_THROW(end_program(0), ProgramEnded);
    EXPECT_EQ(order, "");
}

TEST_F(Visit, ALocalVisitWithoutAConsoleEndsAtOnceAndSaysWhy)
{
    std::vector<std::string> lines = remote_drop;
    lines[8] = "0";
    lines[1] = "1";
    write_file(world.host + "INFO.0", drop_text(lines));
    testing::internal::CaptureStderr();
    int exit_code = -1;
    EXPECT_FALSE(start("0", world.host, &exit_code));
    EXPECT_TRUE(contains(testing::internal::GetCapturedStderr(), "A local visit needs the sysop's console"));
    EXPECT_EQ(exit_code, 0);
    EXPECT_TRUE(door_state.local_mode);
    // The file said graphics 1, but a local visit is set to 3, and the shutdown writes that back
    // even though the visit ended at once.
    lines[1] = "3";
    EXPECT_EQ(read_file(world.host + "INFO.0"), drop_text(lines));
}

TEST_F(Visit, ALocalVisitOnAConsoleShowsNodeOneForNodeZero)
{
    Pty console = open_pty();
    setenv("OQUA_CONSOLE", console.slave.c_str(), 1);
    std::vector<std::string> lines = remote_drop;
    lines[8] = "0";
    write_file(world.host + "INFO.0", drop_text(lines));
    ASSERT_TRUE(start("0", world.host));
    EXPECT_FALSE(console_headless());
    EXPECT_EQ(door_state.node, 1);
    EXPECT_TRUE(contains(screen_row_text(25), "Node 1 Local"));
    // The pseudo terminal on COM1 is still there, and its silence shows that a local visit sends
    // nothing to the line.
    EXPECT_EQ(drain(pty), "");
    door_shutdown();
    // The shutdown lets go of the console as well, and it must do so before the test closes the
    // master end.
    EXPECT_TRUE(console_headless());
    close(console.master);
}
