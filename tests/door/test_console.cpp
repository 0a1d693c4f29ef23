// The console on a real terminal: a pseudo-terminal stands in for the
// sysop's, named by OQUA_CONSOLE. Keys typed at its master side must come out
// in the DOS keyboard's convention; what is drawn must show the screen.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "door/door.h"
#include "tests/support/harness.h"

namespace {

void sleep_real_ms(int ms)
{
    usleep(static_cast<useconds_t>(ms) * 1000);
}

class Console : public ::testing::Test {
protected:
    int master = -1;
    int slave = -1;   // kept open by the test to look at the terminal's settings

    void SetUp() override
    {
        console_close();
        screen_reset();
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        std::string name = ptsname(master);
        slave = open(name.c_str(), O_RDWR | O_NOCTTY);
        set_size(25, 80);
        setenv("OQUA_CONSOLE", name.c_str(), 1);
    }

    void TearDown() override
    {
        console_close();
        unsetenv("OQUA_CONSOLE");
        close(slave);
        close(master);
    }

    void set_size(int rows, int columns)
    {
        struct winsize size = {};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ioctl(master, TIOCSWINSZ, &size);
    }

    void type(const std::string& bytes)
    {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        struct pollfd p = {console_fd(), POLLIN, 0};
        poll(&p, 1, 1000);
        console_read_input();
    }

    std::string keys()
    {
        std::string out;
        while (console_key_waiting())
            out += static_cast<char>(console_get_key());
        return out;
    }

    // Everything drawn on the terminal until it has been quiet for a moment.
    std::string drawn()
    {
        std::string out;
        char buffer[4096];
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, 100) == 1) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
};

TEST_F(Console, KeysComeOutAsTheDosKeyboardGaveThem)
{
    struct Case {
        std::string typed;
        std::string keys;
        const char* what;
    };
    const Case cases[] = {
        {"a", "a", "a letter"},
        {"\r", "\r", "Enter"},
        {"\x7f", "\b", "the erase key is BS"},
        {"\x1bOP", std::string("\0\x3b", 2), "xterm F1"},
        {"\x1bOS", std::string("\0\x3e", 2), "xterm F4"},
        {"\x1b[15~", std::string("\0\x3f", 2), "xterm F5"},
        {"\x1b[17~", std::string("\0\x40", 2), "F6"},
        {"\x1b[18~", std::string("\0\x41", 2), "F7"},
        {"\x1b[19~", std::string("\0\x42", 2), "F8"},
        {"\x1b[21~", std::string("\0\x44", 2), "F10"},
        {"\x1b[11~", std::string("\0\x3b", 2), "vt220 F1"},
        {"\x1b[12~", std::string("\0\x3c", 2), "vt220 F2"},
        {"\x1b[[A", std::string("\0\x3b", 2), "Linux console F1"},
        {"\x1b[[B", std::string("\0\x3c", 2), "Linux console F2"},
        {"\x1b[[E", std::string("\0\x3f", 2), "Linux console F5"},
        {"\x1b[A", "", "an arrow gives nothing"},
        {"x\x1b[Dy", "xy", "an arrow between letters"},
        {"\x1b[1;5C", "", "a modified arrow"},
        {"\x1b[15;2~", "", "shift F5 is not F5"},
        {"\x1bOA", "", "an arrow in application mode"},
        {"\x1b\x1b[B", "\x1b", "ESC, then an arrow"},
        {"\x1bx", "\x1bx", "ESC followed by a letter"},
        {"\xc3\xa9", "\x82", "e acute typed as UTF-8"},
        {"\xe2\x95\x94", "\xc9", "a box corner typed as UTF-8"},
        {"\xe2\x82\xac!", "!", "a character the PC did not have"},
        {std::string("\0D", 2), "D", "Ctrl-@ gives nothing, so the next key is never taken for a scan code"},
    };
    console_open(true);
    ASSERT_FALSE(console_headless());
    for (const Case& c : cases) {
        type(c.typed);
        EXPECT_EQ(keys(), c.keys) << c.what;
    }
}

TEST_F(Console, ALoneEscapeIsTheEscapeKeyAfterFiftyMilliseconds)
{
    console_open(true);
    type("\x1b");
    EXPECT_FALSE(console_key_waiting());
    sleep_real_ms(70);
    EXPECT_TRUE(console_key_waiting());
    EXPECT_EQ(keys(), "\x1b");
}

TEST_F(Console, ASequenceSplitAcrossReadsIsNeverTypedAsLetters)
{
    console_open(true);
    type("\x1b[");
    EXPECT_EQ(keys(), "");
    sleep_real_ms(80);
    type("2");
    EXPECT_EQ(keys(), "");
    sleep_real_ms(80);
    type("1~q");
    EXPECT_EQ(keys(), std::string("\0\x44q", 3));
}

TEST_F(Console, AnUnfinishedSequenceIsDroppedAfterASecond)
{
    console_open(true);
    type("\x1b[2");
    sleep_real_ms(1100);
    EXPECT_FALSE(console_key_waiting());
    type("z");
    EXPECT_EQ(keys(), "z");
}

TEST_F(Console, PushedKeysComeFirstAndCloseForgetsThem)
{
    console_push_key(0);
    console_push_key(0x44);
    console_open(true);
    type("a");
    EXPECT_EQ(keys(), std::string("\0\x44" "a", 3));
    console_push_key('q');
    console_close();
    EXPECT_FALSE(console_key_waiting());
}

TEST_F(Console, F10IsTakenOutOfTurnAndTheOtherKeysKeepTheirOrder)
{
    console_open(true);
    type("a\x1bOPD\x1b[21~b");   // a letter, F1, a D (the scan code of F10 as a letter), F10, a letter
    EXPECT_TRUE(console_take_extended_key(0x44));
    EXPECT_FALSE(console_take_extended_key(0x44)) << "taken once";
    EXPECT_FALSE(console_take_extended_key(0x3C)) << "F2 was not typed";
    EXPECT_EQ(keys(), std::string("a\0\x3b" "Db", 5));
}

TEST_F(Console, TheTerminalIsRawWhileOpenAndRestoredAfter)
{
    struct termios before;
    tcgetattr(slave, &before);
    ASSERT_TRUE(before.c_lflag & ICANON);
    console_open(true);
    struct termios during;
    tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(during.c_iflag & ICRNL);
    console_close();
    struct termios after;
    tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_TRUE(console_headless());
    EXPECT_EQ(console_fd(), -1);
}

TEST_F(Console, ACellIsDrawnInItsColourAndCodePage437AsUnicode)
{
    console_open(true);
    drawn();
    screen_write_at(1, 1, "Hi\xc9\x10", 0x1E);
    console_draw();
    std::string out = drawn();
    EXPECT_TRUE(contains(out, "\x1b[1;1H\x1b[0;93;44mHi\xe2\x95\x94\xe2\x96\xba"));
}

TEST_F(Console, OnlyChangedCellsAreDrawnAgain)
{
    console_open(true);
    console_draw();
    std::string first = drawn();
    EXPECT_GT(first.size(), 2000u) << "the first drawing covers every cell";
    console_draw();
    EXPECT_EQ(drawn(), "") << "nothing changed, nothing drawn";
    screen_write_at(70, 25, "  1:30", 0x5E);
    console_draw();
    std::string second = drawn();
    EXPECT_TRUE(contains(second, "\x1b[25;70H\x1b[0;93;45m  1:30"));
    EXPECT_LT(second.size(), 40u) << second;
}

TEST_F(Console, ASmallTerminalShowsTheTopLeftAndTheStatusLineOnItsLastRow)
{
    set_size(10, 40);
    console_open(true);
    screen_write_at(1, 25, "status line", 0x5B);
    screen_write_at(1, 9, "row nine", 7);
    screen_write_at(1, 12, "row twelve", 7);
    screen_write_at(41, 1, "right half", 7);
    console_draw();
    std::string out = drawn();
    EXPECT_TRUE(contains(out, "\x1b[10;1H\x1b[0;96;45mstatus line"));
    EXPECT_TRUE(contains(out, "row nine"));
    EXPECT_FALSE(contains(out, "row twelve"));
    EXPECT_FALSE(contains(out, "right half"));
    EXPECT_FALSE(contains(out, "\x1b[11;")) << "nothing below the terminal's last row";
}

TEST_F(Console, TheCursorIsLeftWhereTheScreensCursorIs)
{
    console_open(true);
    screen_goto(12, 7);
    console_draw();
    std::string out = drawn();
    EXPECT_EQ(out.substr(out.size() - 7), "\x1b[7;12H");
}

TEST_F(Console, AHungUpTerminalLeavesTheConsoleHeadless)
{
    console_open(true);
    close(slave);
    slave = -1;
    close(master);
    master = -1;
    console_read_input();
    EXPECT_TRUE(console_headless());
}

TEST(ConsoleHeadless, WithoutATerminalNothingIsDrawnAndOnlyPushedKeysArrive)
{
    unsetenv("OQUA_CONSOLE");
    console_open(true);
    EXPECT_TRUE(console_headless());
    EXPECT_EQ(console_fd(), -1);
    console_draw();
    console_read_input();
    EXPECT_FALSE(console_key_waiting());
    console_push_key('y');
    EXPECT_EQ(console_get_key(), 'y');
    EXPECT_EQ(console_get_key(), 0);
    console_close();
}

TEST(ConsoleHeadless, AConsoleThatCannotBeOpenedIsHeadless)
{
    setenv("OQUA_CONSOLE", "/nonexistent/pts/99", 1);
    console_open(false);
    EXPECT_TRUE(console_headless());
    unsetenv("OQUA_CONSOLE");
    console_close();
}

}  // namespace
