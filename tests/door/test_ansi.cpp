// The local ANSI interpreter: what the caller's bytes do to the console screen.

#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "tests/support/entry_points.h"

namespace {

// Feeds byte strings to the door's ANSI interpreter and checks the cursor, characters and
// attributes they leave on the screen. ansi_text hands ansi_put one byte at a time, so a half-read
// sequence lives in the interpreter and can go on in a later call. That state and the screen are
// global: the fixture resets them before each test, and the tests that walk a table reset again
// for each row, or one row's colour and cursor would leak into the next. Attributes are PC text
// bytes: text colour in bits 0-2, bright in bit 3, background in bits 4-6, blink in bit 7.
void ansi_text(const std::string& bytes)
{
    for (char c : bytes)
        ansi_put(static_cast<uint8_t>(c));
}

class Ansi : public ::testing::Test {
  protected:
    void SetUp() override { screen_reset(); }
};

TEST_F(Ansi, CursorSequencesMoveInsideTheWindow)
{
    struct Case {
        const char* input;
        int column, row;
    };
    // A parameter that is missing or 0 counts as 1, and a move stops at the window's edge: five up
    // from row 2 ends on row 1, twenty right from column 75 on column 80.
    const Case cases[] = {
        {"\x1b[5;10H", 10, 5},
        {"\x1b[5;10f", 10, 5},
        {"\x1b[7H", 1, 7},
        {"\x1b[5;10H\x1b[H", 1, 1},
        {"\x1b[0;0H", 1, 1},
        {"\x1b[99;99H", 80, 24},
        {"\x1b[24;99999;1;1;1H", 80, 24},   // five parameters of up to five digits
        {"\x1b[10;10H\x1b[3A", 10, 7},
        {"\x1b[10;10H\x1b[A", 10, 9},
        {"\x1b[10;10H\x1b[0A", 10, 9},
        {"\x1b[2;10H\x1b[5A", 10, 1},
        {"\x1b[10;10H\x1b[4B", 10, 14},
        {"\x1b[20;10H\x1b[9B", 10, 24},
        {"\x1b[10;10H\x1b[5C", 15, 10},
        {"\x1b[10;75H\x1b[20C", 80, 10},
        {"\x1b[10;10H\x1b[3D", 7, 10},
        {"\x1b[10;3H\x1b[9D", 1, 10},
        {"\x1b[3;4H\x1b[s\x1b[10;10Hxy\x1b[u", 4, 3},
        {"ab\x1b[sc\r\n\x1b[u", 3, 1},
    };
    for (const Case& c : cases) {
        screen_reset();
        // The window leaves out row 25, so a move to row 99 must stop at 24.
        screen_set_window(1, 1, 80, 24);
        ansi_text(c.input);
        // The message starts one byte in, which keeps the leading ESC out of the failure text.
        EXPECT_EQ(screen_column(), c.column) << c.input + 1;
        EXPECT_EQ(screen_row(), c.row) << c.input + 1;
    }
}

TEST_F(Ansi, PositionsCountFromTheWindowsCorner)
{
    screen_set_window(11, 3, 30, 10);
    ansi_text("\x1b[2;5HX");
    // Window column 5 is screen column 11 + 5 - 1 = 15, index 14, and window row 2 is screen row 3
    // + 2 - 1 = 4.
    EXPECT_EQ(screen_row_text(4)[14], 'X');
    ansi_text("\x1b[30;1H");
    // cursor_y counts from the top of the screen, so row 30 stops at the window's bottom, 10.
    EXPECT_EQ(console_screen.cursor_y, 10);
}

TEST_F(Ansi, GraphicRenditionComposesTheAttribute)
{
    struct Case {
        const char* input;
        uint8_t attribute;
    };
    // ANSI and the PC number colours differently: 34 is blue, PC colour 1, and 31 is red, PC
    // colour 4. So 1;33 gives bright 8 plus 6, 0x0E. Reverse swaps the two colours but not bright:
    // 0x79 becomes 0x1F. Code 8 gives the text the background's colour: 0x17 becomes 0x11.
    const Case cases[] = {
        {"\x1b[0;36m", 0x03},
        {"\x1b[1;33m", 0x0E},
        {"\x1b[1;30m", 0x08},
        {"\x1b[0;34m", 0x01},
        {"\x1b[31m", 0x04},
        {"\x1b[44m", 0x17},
        {"\x1b[1;37;41m", 0x4F},
        {"\x1b[0;30;46m", 0x30},
        {"\x1b[1;36m\x1b[45m", 0x5B},
        {"\x1b[4m", 0x0F},
        {"\x1b[5m", 0x87},
        {"\x1b[6m", 0x87},
        {"\x1b[7m", 0x70},
        {"\x1b[1;34;47m\x1b[7m", 0x1F},   // bright stays with the text
        {"\x1b[7m\x1b[27m", 0x07},
        {"\x1b[8m", 0x00},
        {"\x1b[44m\x1b[8m", 0x11},
        {"\x1b[1;31;44m\x1b[0m", 0x07},
        {"\x1b[1;31;44m\x1b[m", 0x07},
        {"\x1b[22;39;49m", 0x07},   // codes ANSI.SYS did not know change nothing
        {"\x1b[1m\x1b[32m", 0x0A},
    };
    for (const Case& c : cases) {
        screen_reset();
        ansi_text(c.input);
        EXPECT_EQ(console_screen.attribute, c.attribute) << c.input + 1;
    }
}

TEST_F(Ansi, AColourSetOnTheScreenDirectlyIsTheStartingPoint)
{
    ansi_text("\x1b[7m");
    // The direct calls turn the reversed 0x70 into 0x0E. The following 44 must build on that,
    // giving 0x1E, without applying the earlier reverse again.
    screen_set_foreground(14);
    screen_set_background(0);
    ansi_text("\x1b[44m");
    EXPECT_EQ(console_screen.attribute, 0x1E);
    ansi_text("X");
    EXPECT_EQ(console_screen.attrs[0][0], 0x1E);
}

TEST_F(Ansi, UnrecognisedSequencesAreWrittenOutAsCharacters)
{
    struct Case {
        const char* input;
        const char* shown;
    };
    const Case cases[] = {
        {"\x1b[5z", "\x1b[5z"},
        {"\x1bXy", "\x1bXy"},
        {"\x1b[?25h", "\x1b[?25h"},
        {"\x1b[123456A", "\x1b[123456A"},             // six digits
        {"\x1b[1;2;3;4;5;6m", "\x1b[1;2;3;4;5;6m"},   // six parameters
        {"\x1b\x1b[C!", "\x1b !"},                    // a second ESC starts afresh
    };
    for (const Case& c : cases) {
        screen_reset();
        ansi_text(c.input);
        std::string shown = c.shown;
        EXPECT_EQ(screen_row_text(1).substr(0, shown.size()), shown) << c.input + 1;
        // The m with six parameters must be shown without also changing the colour.
        EXPECT_EQ(console_screen.attribute, 7) << c.input + 1;
    }
}

TEST_F(Ansi, EraseSequencesBlankPartsOfLineAndScreen)
{
    struct Case {
        const char* input;
        const char* row1;
        const char* row2;
        int column, row;
    };
    // Erasing towards the start includes the cursor's own cell: 1K at column 3 blanks columns 1 to
    // 3 and leaves "def". 2J and the form feed also send the cursor home, while J and K leave it
    // in place.
    const Case cases[] = {
        {"abcdef\r\nghij\x1b[1;3H\x1b[K", "ab    ", "ghij  ", 3, 1},
        {"abcdef\r\nghij\x1b[1;3H\x1b[0K", "ab    ", "ghij  ", 3, 1},
        {"abcdef\r\nghij\x1b[1;3H\x1b[1K", "   def", "ghij  ", 3, 1},
        {"abcdef\r\nghij\x1b[1;3H\x1b[2K", "      ", "ghij  ", 3, 1},
        {"abcdef\r\nghij\x1b[2J", "      ", "      ", 1, 1},
        {"abcdef\r\nghij\x1b[1;3H\x1b[J", "ab    ", "      ", 3, 1},
        {"abcdef\r\nghij\x1b[2;2H\x1b[1J", "      ", "  ij  ", 2, 2},
        {"abcdef\r\nghij\x0c", "      ", "      ", 1, 1},
    };
    for (const Case& c : cases) {
        screen_reset();
        ansi_text(c.input);
        EXPECT_EQ(screen_row_text(1).substr(0, 6), c.row1) << c.input;
        EXPECT_EQ(screen_row_text(2).substr(0, 6), c.row2) << c.input;
        EXPECT_EQ(screen_column(), c.column) << c.input;
        EXPECT_EQ(screen_row(), c.row) << c.input;
    }
}

TEST_F(Ansi, ClearingPaintsTheCurrentBackgroundOnlyInsideTheWindow)
{
    screen_write_at(1, 25, "status", 0x5B);
    screen_set_window(1, 1, 80, 24);
    ansi_text("\x1b[1;37;44m\x0c");
    EXPECT_EQ(console_screen.attrs[23][79], 0x1F);
    EXPECT_EQ(screen_row_text(25).substr(0, 6), "status");
    EXPECT_EQ(console_screen.attrs[24][0], 0x5B);
}

TEST_F(Ansi, LineFeedScrollsWithoutPaintingTheNewLine)
{
    screen_set_window(1, 1, 80, 3);
    // The cursor is on the window's last row, so the line feed moves "bottom" from row 3 up to row
    // 2.
    ansi_text("\x1b[1;33;41m\x1b[3;1Hbottom\r\n");
    EXPECT_EQ(screen_row_text(2).substr(0, 6), "bottom");
    EXPECT_EQ(console_screen.attrs[2][0], 0x0E) << "the new row keeps the text colour, not the background";
    EXPECT_EQ(console_screen.attrs[2][79], 0x0E);
    EXPECT_EQ(console_screen.attribute, 0x4E) << "the background is still selected afterwards";
    ansi_text("x");
    EXPECT_EQ(console_screen.attrs[2][0], 0x4E);
}

TEST_F(Ansi, TextAfterASequenceIsWrittenInItsColour)
{
    ansi_text("\x1b[0;36mYou awaken on the beach.");
    // The sentence has 24 characters; the 25th compared is the untouched blank under the cursor.
    EXPECT_EQ(screen_row_text(1).substr(0, 25), "You awaken on the beach. ");
    EXPECT_EQ(console_screen.attrs[0][0], 0x03);
    EXPECT_EQ(screen_column(), 25);
}

TEST_F(Ansi, ResetForgetsAHalfReadSequence)
{
    ansi_text("\x1b[12");
    screen_reset();
    // Had the sequence survived the reset, this A would complete it as a cursor move and never
    // appear.
    ansi_text("A");
    EXPECT_EQ(screen_row_text(1)[0], 'A');
}

}   // namespace
