// The console screen in memory: teletype output inside the window, cursor
// positions relative to it, clearing, direct writes and the colour nibbles.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "tests/support/entry_points.h"

namespace {

// The cast matters where char is signed: a byte above 0x7F would otherwise reach the screen code
// as a negative number.
void put_text(const std::string& text)
{
    for (char c : text)
        screen_put(static_cast<uint8_t>(c));
}

// Rows count from 1 here, as in screen_row_text. A row off the screen reads as an empty string,
// and substr from 0 accepts that without throwing.
std::string row_start(int row, size_t length)
{
    return screen_row_text(row).substr(0, length);
}

std::string blanks(size_t n)
{
    return std::string(n, ' ');
}

// The tests share one global console_screen, so each starts with a reset. Otherwise a window,
// colour or cursor set by one test would carry over into the next.
class Screen : public ::testing::Test {
  protected:
    void SetUp() override { screen_reset(); }
};

TEST_F(Screen, ResetLeavesABlankGreyScreenWithTheWholeWindow)
{
    // Text, window and colour are all changed first, so the checks below can tell a real reset
    // from a screen that was blank anyway.
    put_text("junk");
    screen_set_window(5, 5, 10, 10);
    screen_set_foreground(14);
    screen_reset();
    EXPECT_EQ(screen_row_text(1), blanks(80));
    // The arrays count from 0 while screen_row_text counts from 1, so [24][79] is row 25, column
    // 80, the last cell of the screen.
    EXPECT_EQ(console_screen.attrs[24][79], 7);
    EXPECT_EQ(console_screen.attribute, 7);
    EXPECT_EQ(screen_column(), 1);
    EXPECT_EQ(screen_row(), 1);
    EXPECT_EQ(console_screen.window_bottom, 25);
}

TEST_F(Screen, TeletypeControlsMoveTheCursorAndShowNothing)
{
    struct Case {
        const char* input;
        int column, row;
        const char* first_row;
    };
    // In "abc\b\bX" the letters leave the cursor at column 4, two backspaces take it to 2 without
    // erasing, and X replaces the b and ends at 3. A line feed alone keeps its column, so "abc\n"
    // ends at column 4 of row 2.
    const Case cases[] = {
        {"abc", 4, 1, "abc "},
        {"abc\r", 1, 1, "abc "},
        {"abc\n", 4, 2, "abc "},
        {"abc\r\nd", 2, 2, "abc "},
        {"abc\b\bX", 3, 1, "aXc "},
        {"\b\bA", 2, 1, "A   "},            // BS stops at the left edge
        {"a\ab", 3, 1, "ab  "},             // BEL rings, takes no cell
        {"\x01\x10", 3, 1, "\x01\x10  "},   // other control bytes are glyphs
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, not once a case, so each case needs its own reset.
        screen_reset();
        put_text(c.input);
        EXPECT_EQ(screen_column(), c.column) << c.input;
        EXPECT_EQ(screen_row(), c.row) << c.input;
        EXPECT_EQ(row_start(1, 4), c.first_row) << c.input;
    }
}

TEST_F(Screen, TextWrapsAtTheWindowsRightEdge)
{
    // Columns 11 to 20 hold ten characters, so A and B go to screen row 4. The cursor then reads
    // as column 3, row 2, counted from the window's corner; substr's offset 10 is screen column
    // 11.
    screen_set_window(11, 3, 20, 6);
    put_text("0123456789AB");
    EXPECT_EQ(screen_row_text(3).substr(10, 10), "0123456789");
    EXPECT_EQ(screen_row_text(4).substr(10, 2), "AB");
    EXPECT_EQ(screen_column(), 3);
    EXPECT_EQ(screen_row(), 2);
}

TEST_F(Screen, WritingTheLastCellOfTheWindowScrollsIt)
{
    screen_set_window(1, 1, 80, 2);
    put_text("top\r\n");
    // The line feed before this left the cursor on row 2, the window's last. The 80th x fills that
    // row and scrolls at once, without waiting for another character: "top" is lost, the x's move
    // up to row 1 and row 2 comes in blank.
    put_text(std::string(80, 'x'));
    EXPECT_EQ(row_start(1, 3), "xxx");
    EXPECT_EQ(screen_row_text(2), blanks(80));
    EXPECT_EQ(screen_row(), 2);
    EXPECT_EQ(screen_column(), 1);
}

TEST_F(Screen, LineFeedOnTheBottomRowScrollsOnlyTheWindow)
{
    // Rows 1 and 25 lie outside the window set next, so a scroll that moved the whole screen would
    // show up here.
    screen_write_at(1, 1, "outside above", 7);
    screen_write_at(1, 25, "status line", 0x5B);
    screen_set_window(1, 2, 80, 4);
    screen_set_background(1);
    // Four lines go into a window of three rows. The line feed after "three" comes on the bottom
    // row, pushes "one" out and opens a new row for "four".
    put_text("one\r\ntwo\r\nthree\r\nfour");
    EXPECT_EQ(row_start(1, 13), "outside above");
    EXPECT_EQ(row_start(2, 3), "two");
    EXPECT_EQ(row_start(3, 5), "three");
    EXPECT_EQ(row_start(4, 4), "four");
    EXPECT_EQ(row_start(25, 11), "status line");
    // Column 41 is well past the end of "four", so its attribute comes from the scroll's fill:
    // background 1 over the grey foreground 7 gives 0x17.
    EXPECT_EQ(console_screen.attrs[3][40], 0x17) << "the new row is blank in the current attribute";
    EXPECT_EQ(console_screen.attrs[24][0], 0x5B);
}

TEST_F(Screen, GotoIsRelativeToTheWindowAndHeldInsideIt)
{
    struct Case {
        int column, row;
        int expect_x, expect_y;   // absolute
    };
    // The window's corner is at 11,3, so 5,2 lands on 11+5-1 = 15 and 3+2-1 = 4. The window is 10
    // by 4: 11,5 is one too far each way and is held at 20,6, and 0,0 is held at the corner.
    const Case cases[] = {
        {1, 1, 11, 3}, {5, 2, 15, 4}, {10, 4, 20, 6}, {11, 5, 20, 6}, {0, 0, 11, 3}, {255, 255, 20, 6},
    };
    for (const Case& c : cases) {
        screen_reset();
        screen_set_window(11, 3, 20, 6);
        screen_goto(c.column, c.row);
        EXPECT_EQ(console_screen.cursor_x, c.expect_x) << c.column << "," << c.row;
        EXPECT_EQ(console_screen.cursor_y, c.expect_y) << c.column << "," << c.row;
        EXPECT_EQ(screen_column(), c.expect_x - 10);
        EXPECT_EQ(screen_row(), c.expect_y - 2);
    }
}

TEST_F(Screen, AnImpossibleWindowIsIgnoredAndANewOneHomesTheCursor)
{
    screen_set_window(1, 1, 80, 24);
    screen_goto(7, 7);
    // Each of these four calls breaks one rule: left beyond right, a column below 1, a right edge
    // past 80, a bottom past 25. The cursor still at 7 shows that a refused window does not home
    // it either.
    screen_set_window(10, 5, 9, 8);
    screen_set_window(0, 1, 80, 24);
    screen_set_window(1, 1, 81, 24);
    screen_set_window(1, 1, 80, 26);
    EXPECT_EQ(console_screen.window_bottom, 24);
    EXPECT_EQ(console_screen.cursor_x, 7);
    screen_set_window(1, 1, 80, 23);
    EXPECT_EQ(console_screen.cursor_x, 1);
    EXPECT_EQ(console_screen.cursor_y, 1);
}

TEST_F(Screen, ClearingStaysInsideTheWindowInTheCurrentAttribute)
{
    // All 25 rows are filled, including the one below the window, so a clear that goes too far
    // would wipe the marks on row 25.
    for (int row = 1; row <= 25; row++)
        screen_write_at(1, row, std::string(80, '#'), 7);
    screen_set_window(1, 1, 80, 24);
    screen_set_background(4);
    screen_clear_window();
    EXPECT_EQ(screen_row_text(24), blanks(80));
    EXPECT_EQ(console_screen.attrs[23][79], 0x47);
    EXPECT_EQ(screen_row_text(25), std::string(80, '#'));
    EXPECT_EQ(console_screen.cursor_y, 1);

    screen_goto(1, 2);
    put_text("keep this");
    // Column 5 is the cell just after "keep". The clear takes in the cursor's own cell and runs to
    // the edge, and the cursor stays where it was.
    screen_goto(5, 2);
    screen_clear_eol();
    EXPECT_EQ(row_start(2, 10), "keep      ");
    EXPECT_EQ(screen_column(), 5);
}

TEST_F(Screen, DirectWritesIgnoreCursorAndWindowAndStopAtTheEdge)
{
    screen_set_window(1, 1, 80, 24);
    screen_goto(3, 3);
    screen_write_at(70, 25, "  12:34", 0x5E);
    // Only columns 78 to 80 are left, so ABC fits and DE is dropped, not wrapped to the next row.
    screen_write_at(78, 1, "ABCDE", 0x1F);
    EXPECT_EQ(screen_row_text(25).substr(69, 7), "  12:34");
    EXPECT_EQ(console_screen.attrs[24][72], 0x5E);
    EXPECT_EQ(screen_row_text(1).substr(77), "ABC");
    EXPECT_EQ(console_screen.cursor_x, 3);
    EXPECT_EQ(console_screen.cursor_y, 3);
    EXPECT_EQ(screen_row_text(0), "");
    EXPECT_EQ(screen_row_text(26), "");
}

TEST_F(Screen, ColoursAreTheAttributesNibbles)
{
    // The foreground is the low nibble and the background the high one, and setting either must
    // leave the other alone: 0x07 becomes 0x0E, then 0x5E, then 0x51. Background 12 comes out as
    // 4, its low three bits, giving 0x41.
    screen_set_foreground(14);
    EXPECT_EQ(console_screen.attribute, 0x0E);
    screen_set_background(5);
    EXPECT_EQ(console_screen.attribute, 0x5E);
    screen_set_foreground(1);
    EXPECT_EQ(console_screen.attribute, 0x51);
    screen_set_background(12);   // only 0-7 are backgrounds
    EXPECT_EQ(console_screen.attribute, 0x41);
    put_text("a");
    EXPECT_EQ(console_screen.attrs[0][0], 0x41);
}

}   // namespace

namespace {

// Where the cursor stood after each step of a run of teletype text, colour sequences, moves, clears
// and scrolls, inside a window and outside it.
std::vector<std::pair<int, int>> cursor_walk()
{
    const std::string steps[] = {
        "Hello\r\nworld",
        "\b\b\bX\a",
        std::string(95, 'w'),
        "\x1b[1;33mtext\x1b[0m\r\n\n\n",
        "\x1b[5;70Hlong enough to wrap past the edge",
        "\x0c",
        "\x1b[3Bdown\x1b[2Aup\x1b[10Cright\x1b[4Dleft",
        "\x1b[s\x1b[20;1Hsaved\x1b[u\x1b[K\x1b[2J",
        std::string(30, '\n') + "after a scroll",
    };
    std::vector<std::pair<int, int>> walk;
    // Setting the window homes the cursor but the attribute carries over from the caller, so two
    // walks compare equal only if the screen was reset before each.
    screen_set_window(3, 2, 60, 20);
    for (const std::string& step : steps) {
        ansi_put_run(reinterpret_cast<const uint8_t*>(step.data()), step.size());
        walk.push_back({console_screen.cursor_x, console_screen.cursor_y});
        // Row 19 is the bottom row of a window covering rows 2 to 20, so line feeds and wraps in
        // the second sending of the step scroll straight away.
        screen_goto(1, 19);
        screen_put_run(reinterpret_cast<const uint8_t*>(step.data()), step.size());
        walk.push_back({console_screen.cursor_x, console_screen.cursor_y});
        screen_clear_eol();
        screen_write_at(70, 25, "1:00", 0x1F);
        // This pair is no position: it carries the attribute and the row, so a colour that went
        // astray also makes the walks differ.
        walk.push_back({static_cast<int>(console_screen.attribute), screen_row()});
    }
    return walk;
}

TEST_F(Screen, WithoutCellsTheCursorWindowScrollingAndAttributeGoAsWithThem)
{
    std::vector<std::pair<int, int>> kept = cursor_walk();
    // The reset has to come before the cells are given up, because a reset turns keeping them on
    // again, as the end of this test checks.
    screen_reset();
    screen_stop_keeping_cells();
    EXPECT_EQ(cursor_walk(), kept);
    screen_reset();
    put_text("kept again");
    EXPECT_EQ(row_start(1, 10), "kept again") << "a fresh screen keeps its cells";
}

}   // namespace
