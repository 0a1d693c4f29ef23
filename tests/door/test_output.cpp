// Text output to the caller and the console: colour codes, lines, pages, colours.

#include <gtest/gtest.h>

#include "door/door.h"
#include "tests/door/door_fixture.h"
#include "tests/support/harness.h"

// Checks the two results of the output calls: the exact bytes sent to the caller and the
// characters, colours and cursor left on the console. harness_output hands over what was sent
// since it was last called, so tests also call it bare to discard setup output. The remembered
// colour and the line counter last from call to call, and several tests depend on that. The final
// group shows how a send can end the visit with ProgramEnded. The helper here returns a console
// row without trailing blanks; a blank row gives an empty string, since npos + 1 is 0.
static std::string trimmed_row(int row)
{
    std::string text = screen_row_text(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(WriteText, ColourCodesBecomeSequencesForTheCaller)
{
    struct Case {
        std::string text;
        std::string sent;
    };
    // The colour digits follow the PC palette, where blue is 1 and red is 4, while the sequences
    // use 34 for blue and 31 for red; bright colours add the leading 1. A repeated colour sends
    // nothing. After a backquote and a star, up to two characters give a column: " 7" is 7, but
    // "4X" is no number, so the code vanishes and just Y remains. An unknown code such as z is
    // printed as it stands.
    const Case cases[] = {
        {"`3You awaken on the beach.", "\x1b[0;36mYou awaken on the beach."},
        {"`3a`3b", "\x1b[0;36mab"},
        {"``1x", "`\x1b[0;34mx"},
        {"`zq", "`zq"},
        {"`bx`By", "xy"},
        {"end`", "end`"},
        {"`", "`"},
        {"`!`@`#`$`%", "\x1b[1;36m\x1b[1;31m\x1b[1;35m\x1b[1;33m\x1b[1;37m"},
        {"`8`9`0", "\x1b[1;30m\x1b[1;34m\x1b[1;32m"},
        {"`1`2`4`5`6`7", "\x1b[0;34m\x1b[0;32m\x1b[0;31m\x1b[0;35m\x1b[0;33m\x1b[0;37m"},
        {"`*40X", "\x1b[1;40fX"},
        {"`* 7X", "\x1b[1;7fX"},
        {"`*4XY", "Y"},
        {"`*4", "\x1b[1;4f"},
        {"`*", ""},
    };
    for (const Case& c : cases) {
        harness_reset();
        write_text(c.text);
        EXPECT_EQ(harness_output(), c.sent) << c.text;
    }
}

TEST(WriteText, ColourCodesChangeTheConsole)
{
    harness_reset();
    write_text("`3ab`*40X");
    EXPECT_EQ(console_screen.chars[0][0], 'a');
    EXPECT_EQ(console_screen.attrs[0][0], 3);
    // Column 40 is index 39, and writing X there moves the cursor on to 41.
    EXPECT_EQ(console_screen.chars[0][39], 'X');
    EXPECT_EQ(console_screen.cursor_x, 41);
}

TEST(WriteText, PlainTextCallerGetsNoColourAndTheConsoleKeepsItsColour)
{
    harness_reset();
    door_state.ansi_colour = false;
    drop_info.graphics = 1;
    write_text("`3You awaken on the beach.");
    EXPECT_EQ(harness_output(), "You awaken on the beach.");
    // Attribute 7 is what the console had before: the colour code is dropped for both sides, not
    // just for the caller.
    EXPECT_EQ(console_screen.attrs[0][0], 7);
}

TEST(WriteText, PlainTextCallerStillGetsCursorMovesButTheConsoleShowsNoEscapes)
{
    harness_reset();
    door_state.ansi_colour = false;
    drop_info.graphics = 1;
    goto_xy(5, 3);
    write_text("hi");
    clear_to_eol();
    // Without colour the caller still gets positioning and erasing. The console carries out the
    // same moves, so "hi" stands at column 5 with no escape characters around it.
    EXPECT_EQ(harness_output(), "\x1b[3;5fhi\x1b[K");
    EXPECT_EQ(trimmed_row(3), "    hi");
}

TEST(WriteText, LocalModeSendsNothingButTheConsoleFollows)
{
    harness_reset(false);
    write_text("`3ab");
    clear_screen();
    goto_xy(10, 4);
    write_text("c");
    clear_to_eol();
    EXPECT_EQ(harness_output(), "");
    EXPECT_EQ(console_screen.chars[3][9], 'c');
    // Colour 3 was set before the screen was cleared, and text written afterwards still has it.
    EXPECT_EQ(console_screen.attrs[3][9], 3);
}

TEST(SetColour, RepeatsAreSuppressedUntilTheScreenIsCleared)
{
    harness_reset();
    set_colour(3);
    set_colour(3);
    EXPECT_EQ(harness_output(), "\x1b[0;36m");
    // Clearing sends a form feed and forgets the remembered colour, so the next set_colour(3) is
    // sent again.
    clear_screen();
    set_colour(3);
    EXPECT_EQ(harness_output(), "\x0c\x1b[0;36m");
}

TEST(SetColour, SetColoursLeavesTheRepeatMemoryAlone)
{
    harness_reset();
    set_colour(3);
    set_colours(14, 1);
    // This sends nothing, because the remembered colour is still 3 even though set_colours has
    // changed the screen to 14 on 1. The console attribute holds the background in its high four
    // bits, hence 0x1E.
    set_colour(3);
    EXPECT_EQ(harness_output(), "\x1b[0;36m\x1b[1;33;44m");
    EXPECT_EQ(console_screen.attribute, 0x1E);
    set_colours(2, 9);
    EXPECT_EQ(harness_output(), "\x1b[0;32;44m");
}

TEST(SetColour, BackgroundsAboveSevenAreReduced)
{
    harness_reset();
    set_background(12);
    // 12 is reduced by 8 to 4, which is red and goes out as 41. Unlike foreground colours, the
    // same background is sent again when repeated.
    EXPECT_EQ(harness_output(), "\x1b[41m");
    EXPECT_EQ(door_state.current_background, 4);
    EXPECT_EQ(console_screen.attribute >> 4, 4);
    set_background(12);
    EXPECT_EQ(harness_output(), "\x1b[41m");
}

TEST(SetColour, BlackIsReachedOnlyThroughSetColour)
{
    harness_reset();
    // In text, backquote 0 means bright green, so that code cannot give black.
    set_colour(0);
    EXPECT_EQ(harness_output(), "\x1b[0;30m");
}

TEST(WriteLine, TheLineEndIsJoinedWithinTheTextLimit)
{
    struct Case {
        size_t length;
        std::string end;
    };
    // Text and line end share a limit of 255 characters: 253 leaves room for CR LF, 254 for the CR
    // alone and 255 for neither. The line is counted in every case.
    const Case cases[] = {{253, "\r\n"}, {254, "\r"}, {255, ""}};
    for (const Case& c : cases) {
        harness_reset();
        write_line(std::string(c.length, 'x'));
        EXPECT_EQ(harness_output(), std::string(c.length, 'x') + c.end) << c.length;
        EXPECT_EQ(door_state.line_counter, 2) << c.length;
    }
}

TEST(WriteLine, APagePausesAfterTwentyThreeLines)
{
    harness_reset();
    // The key is queued in advance because the pause comes inside the loop, during the 23rd
    // write_line.
    harness_keys("k");
    clear_screen();
    harness_output();
    for (int i = 1; i <= 23; i++)
        write_line("line " + std::to_string(i));
    std::string page = harness_output();
    EXPECT_TRUE(contains(page, "line 23\r\n<More>"));
    // The six characters of <More> are wiped by six backspaces, six blanks and six backspaces;
    // with the form feed that makes 19 bytes. The new page restarts the count, so one more line
    // brings it to 2.
    EXPECT_EQ(page.substr(page.size() - 19), "\b\b\b\b\b\b      \b\b\b\b\b\b\x0c");
    write_line("line 24");
    EXPECT_EQ(harness_output(), "line 24\r\n");
    EXPECT_EQ(door_state.line_counter, 2);
}

TEST(WriteLine, NoPauseWhenPagePauseIsOff)
{
    harness_reset();
    door_state.page_pause = false;
    for (int i = 0; i < 30; i++)
        write_line("x");
    EXPECT_FALSE(contains(harness_plain(harness_output()), "<More>"));
}

TEST(GotoXY, SendsTheCursorSequenceAndSetsTheLineCount)
{
    harness_reset();
    goto_xy(22, 7);
    EXPECT_EQ(harness_output(), "\x1b[7;22f");
    // The count takes the cursor's row, so the page pause reckons from where the text now stands.
    EXPECT_EQ(door_state.line_counter, 7);
    EXPECT_EQ(console_screen.cursor_x, 22);
    EXPECT_EQ(console_screen.cursor_y, 7);
}

TEST(ShowKeyMarker, BracketsTheKeyInItsColours)
{
    harness_reset();
    show_key_marker('B', 12, 11);
    EXPECT_EQ(harness_output(), "\x1b[1;31m<\x1b[1;36mB\x1b[1;31m>");
}

TEST(ClearRows, ClearsEachRowFromTheColumn)
{
    harness_reset();
    clear_rows(1, 20, 21);
    EXPECT_EQ(harness_output(), "\x1b[20;1f\x1b[K\x1b[21;1f\x1b[K");
    // A first row below the last one is an empty range and sends nothing.
    clear_rows(1, 5, 4);
    EXPECT_EQ(harness_output(), "");
}

TEST(SendChar, ASilentCallerIsTimedOutWhileTheGamePrints)
{
    DoorWorld world = door_world();
    clock_advance_ms(181 * 1000);
    // The limits are checked before the character goes out, which is why the output stays empty.
    EXPECT_THROW(write_text("x"), ProgramEnded);
    EXPECT_EQ(harness_output(), "");
    EXPECT_TRUE(contains(harness_console(), "Keyboard Timeout!"));
    PlayerRecord saved = stored_record(world, 1);
    EXPECT_EQ(saved.online, 0);
    EXPECT_EQ(saved.exit_clear_flag, 0);
}

TEST(SendChar, TheTimeLimitEndsTheVisitInLocalModeToo)
{
    DoorWorld world = door_world(false);
    // The keyboard limit does not apply to a local visit, so the message below can come just from
    // the time limit.
    clock_advance_ms(61 * 60 * 1000);
    EXPECT_THROW(write_text("x"), ProgramEnded);
    EXPECT_TRUE(contains(harness_console(), "(*** Time limit exceeded ***)"));
}

TEST(SendChar, ALostCarrierEndsTheVisitBeforeTheCharacterIsSent)
{
    DoorWorld world = door_world();
    write_text("a");
    line_memory_hang_up();
    EXPECT_THROW(write_text("b"), ProgramEnded);
    EXPECT_EQ(harness_output(), "a");
    EXPECT_TRUE(contains(harness_console(), "Carrier Dropped, returning TO BBS."));
}

TEST(SendChar, ALineThatRefusesWritesEndsTheVisitWithFailedPutChar)
{
    static std::string rows;   // the two rows above the cursor as the chain found them, before the shutdown clears them
    DoorWorld world = door_world();
    ASSERT_TRUE(line_open_device("/dev/full"));   // every write fails with "no space", not a hang-up
    door_state.drop_file_read = true;
    add_exit_hook(door_shutdown);
    // Hooks run last added first. This one is added after door_shutdown so that it copies the rows
    // before the shutdown clears them.
    add_exit_hook([] {
        int row = console_screen.cursor_y;
        rows = screen_row_text(row - 2) + screen_row_text(row - 1);
    });
    load_player_record();
    testing::internal::CaptureStderr();
    try {
        // 2076 characters with CR LF fill the 2078-byte buffer exactly; the text after them forces
        // a write to the device, and that write fails.
        write_text(std::string(2076, 'x') + "\r\n" + "the line's buffer of 2078 bytes is full here");
        FAIL() << "the visit went on";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exit_code, 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "oqua node 1: Failed TO PutChar!\n");
    EXPECT_EQ(rows, std::string(80, ' ') + "Failed TO PutChar!" + std::string(62, ' '));
    EXPECT_EQ(line_kind(), LineKind::none);
    EXPECT_TRUE(file_exists(world.host + "INFO.1"));
    // Unlike the forced exits, this ending leaves the stored online flag set.
    EXPECT_EQ(stored_record(world, 1).online, 1);
}
