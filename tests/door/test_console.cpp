// The console on a real terminal: a pseudo-terminal stands in for the
// sysop's, named by OQUA_CONSOLE. Keys typed at its master side must come out
// in the DOS keyboard's convention; what is drawn must show the screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "door/door.h"
#include "tests/support/harness.h"

namespace {

// Drives the console from the far end of a pseudo-terminal, in both directions. For input, type()
// writes bytes at the master and lets the console read them, and keys() empties the resulting
// queue; for output, drawn() and drawn_to() collect what console_draw sent, and DrawnScreen
// replays it as a terminal would, to be compared with console_screen. Console and screen are
// global, so the fixture closes and resets them first, and each test opens the console itself once
// the environment and the terminal's size are set. Waits use the real clock because escape
// timeouts and the drawing rate depend on elapsed time.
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
        // Closing also forgets queued keys, so nothing from an earlier test reaches this one.
        console_close();
        screen_reset();
        master = posix_openpt(O_RDWR | O_NOCTTY);
        // ptsname needs a working master; the throw fails the test before its body runs.
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        std::string name = ptsname(master);
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        slave = open(name.c_str(), O_RDWR | O_NOCTTY);
        // The whole 25 by 80 screen fits; a test that wants a smaller terminal changes the size
        // before it opens the console.
        set_size(25, 80);
        setenv("OQUA_CONSOLE", name.c_str(), 1);
    }

    void TearDown() override
    {
        // The console goes first, while the terminal still exists, because closing it puts the
        // terminal's settings back.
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
        // Both ends of a pseudo-terminal share one size, so setting it at the master is enough for
        // the console's end.
        ioctl(master, TIOCSWINSZ, &size);
    }

    void type(const std::string& bytes)
    {
        // A failed ASSERT here returns from type() only; the calling test runs on.
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Waits up to a second for the bytes to reach the console's end, so that the read below
        // finds them.
        struct pollfd p = {console_fd(), POLLIN, 0};
        poll(&p, 1, 1000);
        console_read_input();
    }

    std::string keys()
    {
        std::string out;
        // An extended key takes two turns of this loop, a 0 and then its scan code, so F1 adds the
        // two bytes 00 3B.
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
        // 100 ms without output ends the collecting. A hung-up terminal also wakes poll, but then
        // read returns no bytes and the loop stops there.
        while (poll(&p, 1, 100) == 1) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }

    // Everything drawn on the terminal up to the drawing's last move of the cursor, ending.
    std::string drawn_to(const std::string& end)
    {
        std::string out;
        char buffer[4096];
        struct pollfd p = {master, POLLIN, 0};
        // Stops as soon as the output ends with the expected cursor move instead of waiting for
        // quiet; 300 rounds of a 100 ms wait would add 30 seconds. The one-second limit only
        // matters when that move never comes.
        while (!(out.size() >= end.size() && out.compare(out.size() - end.size(), end.size(), end) == 0) &&
               poll(&p, 1, 1000) == 1) {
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
    // Function keys are expected as 0 and a scan code, F1 as 0x3B up to F10 as 0x44. These strings
    // need an explicit length, since a plain literal would end at its 0 byte. Typed UTF-8 becomes
    // one code page 437 byte, C3 A9 giving 82, and a character without such a byte is dropped.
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
    // Stops here if headless: console_fd() would be -1 and every case would sit out its one-second
    // poll.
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
    // Just after the byte arrives it could still be the start of a function key, so it is held
    // back.
    EXPECT_FALSE(console_key_waiting());
    sleep_real_ms(70);
    // Nothing is read in between, so asking for a key must itself settle the waiting ESC once its
    // 50 ms are over.
    EXPECT_TRUE(console_key_waiting());
    EXPECT_EQ(keys(), "\x1b");
}

TEST_F(Console, ASequenceSplitAcrossReadsIsNeverTypedAsLetters)
{
    console_open(true);
    type("\x1b[");
    EXPECT_EQ(keys(), "");
    // 80 ms is past the limit for a lone ESC, but the [ has already arrived, so the sequence must
    // stay open. The pieces join to ESC [ 2 1 ~, which is F10, and q follows as a letter.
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
    // If the old bytes were still held, z would be taken as the end of ESC [ 2 and lost.
    type("z");
    EXPECT_EQ(keys(), "z");
}

TEST_F(Console, PushedKeysComeFirstAndCloseForgetsThem)
{
    // The keys are pushed before the console is opened, and opening must not throw them away.
    console_push_key(0);
    console_push_key(0x44);
    console_open(true);
    type("a");
    // The literal is split because "\x44a" would be read as a single hex escape.
    EXPECT_EQ(keys(), std::string("\0\x44"
                                  "a",
                                  3));
    console_push_key('q');
    console_close();
    EXPECT_FALSE(console_key_waiting());
}

TEST_F(Console, F10IsTakenOutOfTurnAndTheOtherKeysKeepTheirOrder)
{
    console_open(true);
    // The queue becomes a, 0 3B, D, 0 44, b. Letter D is also the byte 44, so the search must
    // match 0 and scan code as a pair; taking the first 44 would remove the letter and leave F10
    // behind.
    type("a\x1bOPD\x1b[21~b");   // a letter, F1, a D (the scan code of F10 as a letter), F10, a letter
    EXPECT_TRUE(console_take_extended_key(0x44));
    EXPECT_FALSE(console_take_extended_key(0x44)) << "taken once";
    EXPECT_FALSE(console_take_extended_key(0x3C)) << "F2 was not typed";
    EXPECT_EQ(keys(), std::string("a\0\x3b"
                                  "Db",
                                  5));
}

TEST_F(Console, TheTerminalIsRawWhileOpenAndRestoredAfter)
{
    struct termios before;
    tcgetattr(slave, &before);
    // The terminal has to start in line mode, or the checks below would prove nothing.
    ASSERT_TRUE(before.c_lflag & ICANON);
    console_open(true);
    struct termios during;
    // Settings belong to the terminal, not to a descriptor, so the test's own slave shows what the
    // console changed.
    tcgetattr(slave, &during);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
    // With ICRNL on, Enter would arrive as a line feed instead of the CR that the DOS keyboard
    // gave.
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
    // Discards whatever opening the console wrote, so only the drawing below is examined.
    drawn();
    screen_write_at(1, 1, "Hi\xc9\x10", 0x1E);
    console_draw();
    std::string out = drawn();
    // 0x1E is colour 14 on colour 1: bright yellow is 93 in ANSI and blue background 44. Bytes C9
    // and 10 come out as the UTF-8 of a box corner and a right-pointing triangle.
    EXPECT_TRUE(contains(out, "\x1b[1;1H\x1b[0;93;44mHi\xe2\x95\x94\xe2\x96\xba"));
}

// A terminal that understands what the console draws with: cursor moves (H, C), colours (SGR 0, 5,
// 25, 30-37, 40-47, 90-97) and clearing; shown characters are ASCII here.
struct DrawnScreen {
    char chars[25][80];
    uint8_t attrs[25][80];
    // The cursor counts from 1, as in the sequences, while the arrays count from 0.
    int row = 1, column = 1;
    uint8_t attribute = 7;

    DrawnScreen() { clear(); }

    void clear()
    {
        std::memset(chars, ' ', sizeof chars);
        std::memset(attrs, 7, sizeof attrs);
    }

    void select(int code)
    {
        // A text colour replaces the low four bits, so 30-37 also ends bright; a background
        // replaces bits 4-6 and keeps blink. Starting from 7, code 93 gives 0x0E and 44 then gives
        // 0x1E. Other codes are ignored.
        if (code == 0)
            attribute = 7;
        else if (code == 5)
            attribute |= 0x80;
        else if (code == 25)
            attribute &= 0x7F;
        else if (code >= 30 && code <= 37)
            attribute = static_cast<uint8_t>((attribute & 0xF0) | ansi_pc_colour[code - 30]);
        else if (code >= 90 && code <= 97)
            attribute = static_cast<uint8_t>((attribute & 0xF0) | 8 | ansi_pc_colour[code - 90]);
        else if (code >= 40 && code <= 47)
            attribute = static_cast<uint8_t>((attribute & 0x8F) | ansi_pc_colour[code - 40] << 4);
    }

    void sequence(const std::string& parameters, char final)
    {
        // An empty part counts as 0, so even a sequence without parameters yields one number and
        // numbers[0] always exists; "7;12" yields 7 and 12.
        std::vector<int> numbers;
        size_t at = 0;
        while (at <= parameters.size()) {
            size_t end = parameters.find(';', at);
            std::string part = parameters.substr(at, end == std::string::npos ? std::string::npos : end - at);
            numbers.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        if (final == 'H') {
            row = std::max(1, numbers[0]);
            column = numbers.size() > 1 ? std::max(1, numbers[1]) : 1;
        } else if (final == 'C') {
            column = std::min(80, column + std::max(1, numbers[0]));
        } else if (final == 'm') {
            for (int code : numbers)
                select(code);
        } else if (final == 'J') {
            clear();
        }
    }

    void take(const std::string& bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++) {
            if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
                size_t end = i + 2;
                while (end < bytes.size() &&
                       (std::isdigit(static_cast<unsigned char>(bytes[end])) || bytes[end] == ';' || bytes[end] == '?'))
                    end++;
                // A sequence must be complete within the bytes handed over; none is carried into
                // the next call.
                ASSERT_LT(end, bytes.size());
                sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
                // Leaves i on the final byte, which the loop's own step then passes.
                i = end;
                continue;
            }
            ASSERT_GE(bytes[i], ' ') << "only shown characters and sequences are drawn";
            ASSERT_LE(column, 80);
            chars[row - 1][column - 1] = bytes[i];
            attrs[row - 1][column - 1] = attribute;
            // The cursor stays on column 80 instead of wrapping, so a drawing that counted on
            // running over into the next row would leave wrong cells here.
            if (column < 80)
                column++;
        }
    }
};

TEST_F(Console, AfterEveryDrawingTheTerminalShowsTheScreenItsColoursAndItsCursor)
{
    console_open(true);
    // One terminal lives through all the rounds: a changed cell that the console failed to redraw
    // stays stale and is caught by the comparison.
    DrawnScreen terminal;
    const char shown[] = "ab -=#";
    const uint8_t colours[] = {0x07, 0x0E, 0x0F, 0x1E, 0x47, 0x8C, 0x9A, 0x02, 0xF1};
    // A fixed seed repeats the same writes on each run with the same C library, so a failing round
    // can be found again.
    std::srand(16);
    for (int round = 0; round < 300; round++) {
        int writes = 1 + std::rand() % 12;
        for (int w = 0; w < writes; w++) {
            std::string text(static_cast<size_t>(1 + std::rand() % 30), ' ');
            for (char& c : text)
                c = shown[std::rand() % 6];
            uint8_t colour = colours[std::rand() % 9];
            // Text may start near column 80 and run past it. The expected picture is read back
            // from console_screen, so whatever the screen keeps of it is what the terminal must
            // show.
            screen_write_at(1 + std::rand() % 80, 1 + std::rand() % 25, text, colour);
        }
        screen_goto(1 + std::rand() % 80, 1 + std::rand() % 25);
        console_draw();
        // The drawing ends by placing the cursor, which makes this move the mark that the output
        // is complete.
        std::string cursor =
            "\x1b[" + std::to_string(console_screen.cursor_y) + ";" + std::to_string(console_screen.cursor_x) + "H";
        terminal.take(drawn_to(cursor));
        for (int r = 0; r < 25; r++) {
            ASSERT_EQ(std::string(terminal.chars[r], 80), screen_row_text(r + 1))
                << "round " << round << " row " << r + 1;
            for (int x = 0; x < 80; x++)
                ASSERT_EQ(terminal.attrs[r][x], console_screen.attrs[r][x])
                    << "round " << round << " at " << r + 1 << ";" << x + 1;
        }
        ASSERT_EQ(terminal.row, console_screen.cursor_y);
        ASSERT_EQ(terminal.column, console_screen.cursor_x);
    }
}

TEST_F(Console, OnlyChangedCellsAreDrawnAgain)
{
    console_open(true);
    console_draw();
    std::string first = drawn();
    // 25 rows of 80 are 2000 cells, each at least one byte, and the sequences come on top.
    EXPECT_GT(first.size(), 2000u) << "the first drawing covers every cell";
    console_draw();
    EXPECT_EQ(drawn(), "") << "nothing changed, nothing drawn";
    screen_write_at(70, 25, "  1:30", 0x5E);
    console_draw();
    std::string second = drawn();
    EXPECT_TRUE(contains(second, "\x1b[25;70H\x1b[0;93;45m  1:30"));
    // The move takes 8 bytes, the colour 10 and the text 6; the rest leaves room to put the cursor
    // back, but not to redraw a row.
    EXPECT_LT(second.size(), 40u) << second;
}

TEST_F(Console, AKeyWaitAnsweredAlreadyDrawsAtMostTwentyFiveTimesASecond)
{
    console_open(true);
    console_draw();
    drawn();
    // This drawing restarts the 40 ms interval. No drawn() may come between it and the next check,
    // because its 100 ms of listening would use the interval up.
    screen_write_at(1, 1, "zero", 7);
    console_draw();
    screen_write_at(1, 2, "first", 7);
    console_draw_before_key(true);
    EXPECT_FALSE(contains(drawn(), "first")) << "drawn a moment ago, and the answer is there";
    console_draw_before_key(false);
    EXPECT_TRUE(contains(drawn(), "first")) << "a wait that has to wait draws first";
    screen_write_at(1, 1, "again", 7);
    // 50 ms is past the 40 ms interval, so this drawing is due even though the answer is already
    // there.
    sleep_real_ms(50);
    console_draw_before_key(true);
    EXPECT_TRUE(contains(drawn(), "again")) << "a twenty-fifth of a second on, it draws";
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
    // Terminal rows 1 to 9 show the same rows of the screen, and the tenth shows screen row 25.
    // Colour 0x5B is bright cyan, 96, on magenta, 45.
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
    // screen_goto takes the column first, the sequence the row first; the move is 7 bytes long and
    // must be the very last output.
    EXPECT_EQ(out.substr(out.size() - 7), "\x1b[7;12H");
}

TEST_F(Console, AHungUpTerminalLeavesTheConsoleHeadless)
{
    console_open(true);
    close(slave);
    // With -1 in both members, TearDown cannot close a descriptor number that has since been
    // reused.
    slave = -1;
    close(master);
    master = -1;
    // The console's own descriptor is still open; the read is what meets the hang-up.
    console_read_input();
    EXPECT_TRUE(console_headless());
}

TEST(ConsoleHeadless, WithoutATerminalNothingIsDrawnAndOnlyPushedKeysArrive)
{
    // These tests do without the fixture, whose SetUp would name a pseudo-terminal in this
    // variable.
    unsetenv("OQUA_CONSOLE");
    console_open(true);
    EXPECT_TRUE(console_headless());
    EXPECT_EQ(console_fd(), -1);
    console_draw();
    console_read_input();
    EXPECT_FALSE(console_key_waiting());
    console_push_key('y');
    EXPECT_EQ(console_get_key(), 'y');
    // An empty queue returns 0 at once instead of waiting.
    EXPECT_EQ(console_get_key(), 0);
    console_close();
}

TEST(ConsoleHeadless, AConsoleThatCannotBeOpenedIsHeadless)
{
    // The variable is set but its path cannot be opened, unlike the test above, where no terminal
    // is named.
    setenv("OQUA_CONSOLE", "/nonexistent/pts/99", 1);
    console_open(false);
    EXPECT_TRUE(console_headless());
    unsetenv("OQUA_CONSOLE");
    console_close();
}

}   // namespace
