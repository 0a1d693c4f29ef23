// The sysop's console: the status line, its clock, the function keys and the chat.

#include <gtest/gtest.h>

#include "door/door.h"
#include "tests/door/door_fixture.h"
#include "tests/support/harness.h"

// A function key arrives as two bytes, a zero and then a scan code. The length 2 must be given,
// because a string built from the literal alone would stop at the zero and be empty. Joining with
// + keeps the zero.
static const std::string f1("\0\x3B", 2), f2("\0\x3C", 2), f7("\0\x41", 2), f8("\0\x42", 2), f10("\0\x44", 2);

static std::string status_text()
{
    std::string text = screen_row_text(25);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the result is an
    // empty string. The tests use that to tell that nothing was drawn.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

/* A visit whose next character draws the status line. */
static void status_visit(bool remote)
{
    harness_reset(remote);
    drop_info.first_name = "Marina";
    drop_info.last_name = "Reef";
    drop_info.caller_baud = 38400;
    // A count of 10 lets the next clock calls pass without drawing, so no digits end up in the row
    // that status_text() reads.
    door_state.clock_delay = 10;
}

TEST(StatusLine, TheCallerLineIsDrawnAtTheFirstCharacter)
{
    struct Case {
        bool remote;
        std::string text;
    };
    const Case cases[] = {
        {false, "Marina Reef \x10Oquarine " OQUA_VERSION " \x10Node 1 Local"},
        {true, "Marina Reef \x10Oquarine " OQUA_VERSION " \x10Node 1 38400"},
    };
    for (const Case& c : cases) {
        status_visit(c.remote);
        write_text("x");
        EXPECT_EQ(status_text(), c.text);
        EXPECT_EQ(console_screen.attrs[24][0], 0x5F);
        // The attribute changes at the first \x10: "Marina Reef " fills indexes 0 to 11, so the
        // mark stands at index 12. Index 79 lies beyond the text and shows that the colour runs on
        // to the edge.
        EXPECT_EQ(console_screen.attrs[24][12], 0x5B);
        EXPECT_EQ(console_screen.attrs[24][79], 0x5B);
        // A remote caller gets the bare character and a local visit sends nothing, so the status
        // line stays on the sysop's screen.
        EXPECT_EQ(harness_plain(harness_output()), c.remote ? "x" : "");
        EXPECT_EQ(console_screen.chars[0][0], 'x');
    }
}

TEST(StatusLine, F1ShowsTheHelpLineAndF1AgainTheCallerLine)
{
    status_visit(true);
    drop_info.graphics = 1;
    door_state.driver_name = "UART";
    write_text("x");
    harness_local_keys(f1 + "a");
    EXPECT_EQ(get_key(), 'a');
    // The literal is broken after \x10 because F is a hex digit: written in one piece, "\x10F2"
    // would be read as one longer escape.
    EXPECT_EQ(status_text(), "F1 Help \x10"
                             "F2 Chat \x10"
                             "F7 +2 \x10"
                             "F8 -2 \x10"
                             "F10 Kick Off\x10.ASC \x10UART");
    harness_local_keys(f1 + "b");
    EXPECT_EQ(get_key(), 'b');
    EXPECT_EQ(status_text(), "Marina Reef \x10Oquarine " OQUA_VERSION " \x10Node 1 38400");
}

TEST(StatusLine, ARedrawWaitsUntilThePassCountComesRoundToOneAfterWrappingPast1000)
{
    status_visit(false);
    // Starting at 999 lets three calls cover the whole turn: 999 goes to 1000, 1000 wraps to 0 and
    // raises status_redraw, and 0 goes to 1, where the line is drawn and the flag lowered.
    door_state.poll_count = 999;
    status_upkeep();
    EXPECT_EQ(door_state.poll_count, 1000);
    status_upkeep();
    EXPECT_EQ(door_state.poll_count, 0);
    EXPECT_TRUE(door_state.status_redraw);
    EXPECT_EQ(status_text(), "");
    status_upkeep();
    EXPECT_EQ(door_state.poll_count, 1);
    EXPECT_FALSE(door_state.status_redraw);
    EXPECT_EQ(status_text(), "Marina Reef \x10Oquarine " OQUA_VERSION " \x10Node 1 Local");
    screen_write_at(1, 25, std::string(80, ' '), 0x07);
    door_state.poll_count = 0;
    status_upkeep();
    EXPECT_EQ(status_text(), "");   // at 1 again, but nothing asked for a redraw
}

TEST(StatusLine, DrawingKeepsTheCallersWindowAndCursor)
{
    status_visit(true);
    goto_xy(10, 5);
    set_colour(14);
    write_text("x");
    EXPECT_EQ(console_screen.cursor_x, 11);
    EXPECT_EQ(console_screen.cursor_y, 5);
    EXPECT_EQ(console_screen.attribute, 14);
    EXPECT_EQ(console_screen.window_bottom, 24);
}

TEST(StatusClock, ShowsMinutesAndSecondsLeftInYellowOnMagenta)
{
    struct Case {
        int32_t seconds;
        std::string text;
    };
    const Case cases[] = {
        {3600, "    60:00"}, {125, "     2:05"}, {61, "     1:01"}, {60, "     0:00"}, {59, "     0:59"}};
    for (const Case& c : cases) {
        harness_reset();
        timer_start(door_state.time_limit_timer, c.seconds);
        status_clock();
        // The clock's field is nine cells wide, columns 70 to 78, with the time set to its right:
        // 125 seconds are 2 minutes and 5 seconds, shown after five blanks.
        EXPECT_EQ(screen_row_text(25).substr(69, 9), c.text) << c.seconds;
        EXPECT_EQ(console_screen.attrs[24][69], 0x5E);
        EXPECT_EQ(door_state.clock_delay, 10);
    }
}

TEST(StatusClock, SkipsTenCallsAfterAChange)
{
    harness_reset();
    status_clock();
    clock_advance_ms(5000);
    // The first draw set the count to 10. These ten calls use it up without looking at the time,
    // and the eleventh draws 3600 - 5 seconds as 59:55.
    for (int i = 0; i < 10; i++)
        status_clock();
    EXPECT_EQ(screen_row_text(25).substr(69, 9), "    60:00");
    status_clock();
    EXPECT_EQ(screen_row_text(25).substr(69, 9), "    59:55");
}

TEST(SysopKeys, F7FiveTimesGivesTenMinutesButNotToTheDropFile)
{
    DoorWorld world = door_world();
    door_state.drop_file_read = true;
    harness_local_keys(f7 + f7 + f7 + f7 + f7 + "k");
    EXPECT_EQ(get_key(), 'k');
    // Five presses of two minutes turn 60 minutes into 70. The drop file still gets 60, as minutes
    // granted by the sysop are left out of what goes back to the host.
    EXPECT_EQ(timer_seconds_left(door_state.time_limit_timer), 70 * 60);
    door_state.clock_delay = 0;
    status_clock();
    EXPECT_EQ(screen_row_text(25).substr(69, 9), "    70:00");
    door_shutdown();
    EXPECT_TRUE(contains(read_file(world.host + "INFO.1"), "\r\n60\r\n"));
}

TEST(SysopKeys, F8NearTheEndEndsTheVisitAtTheNextTest)
{
    DoorWorld world = door_world();
    clock_advance_ms(59 * 60 * 1000);
    // The jump of 59 minutes would also run out the inactivity timer, so it is started afresh. One
    // minute remains, F8 takes two, and the time limit is what ends the visit.
    timer_start(door_state.inactivity_timer, 180);
    harness_local_keys(f8);
    harness_keys("k");
    EXPECT_THROW(get_key(), ProgramEnded);
    EXPECT_TRUE(contains(harness_console(), "(*** Time limit exceeded ***)"));
}

TEST(SysopKeys, F10TellsTheCallerAndEndsTheVisitThroughTheChain)
{
    DoorWorld world = door_world();
    door_state.drop_file_read = true;
    // This test goes in without door_start, so it puts the shutdown on the exit chain itself.
    // Ending the program through F10 then runs it, which is what writes INFO.1.
    add_exit_hook(door_shutdown);
    load_player_record();
    harness_local_keys(f10);
    try {
        get_key();
        FAIL() << "the visit went on";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exit_code, 0);
    }
    EXPECT_EQ(harness_plain(harness_output()), "\r\nReturning TO BBS, please stAND-by....\r\n");
    EXPECT_TRUE(file_exists(world.host + "INFO.1"));
    EXPECT_EQ(stored_record(world, 1).online, 1);
}

TEST(SysopKeys, OtherFunctionKeysDoNothing)
{
    harness_reset(false);
    // Five pairs of zero and scan code plus the z make 11 bytes, and the length is given because
    // of the zeros inside.
    harness_local_keys(std::string("\0\x3D\0\x3E\0\x3F\0\x40\0\x43z", 11));
    EXPECT_EQ(get_key(), 'z');
}

TEST(Chat, EndsWithEscapeAndHandsBackThree)
{
    harness_reset();
    harness_local_keys(f2 + "hi\x1b");
    // The whole chat runs inside this one get_key() call, which returns 3 once the escape is
    // typed. By then the screen under the chat has been put back, so row 20 is blank again.
    EXPECT_EQ(get_key(), 3);
    std::string sent = harness_plain(harness_output());
    EXPECT_TRUE(contains(sent, " With a blinding FLASH! A higher power appears before you!"));
    EXPECT_FALSE(contains(sent, "[ESC] to exit."));
    EXPECT_FALSE(door_state.chat_running);
    EXPECT_EQ(screen_row_text(20), std::string(80, ' '));
}

TEST(Chat, EachSideTypesInItsOwnColour)
{
    DoorWorld world = door_world();
    harness_local_keys(f2 + "s");
    harness_keys("c");
    // Without an escape the chat ends by ProgramEnded, which leaves its screen and output in place
    // to be looked at.
    EXPECT_THROW(get_key(), ProgramEnded);
    EXPECT_TRUE(contains(harness_output(), "\xAF\x1b[1;36ms\x1b[1;33mc"));
    EXPECT_TRUE(contains(harness_console(), "[ESC] to exit."));
}

TEST(Chat, F2DuringAChatDoesNothing)
{
    harness_reset();
    door_state.chat_running = true;
    harness_local_keys(f2 + "k");
    EXPECT_EQ(get_key(), 'k');
    EXPECT_FALSE(contains(harness_plain(harness_output()), "FLASH"));
}

TEST(Chat, AWordTypedPastColumn75MovesToTheNextLine)
{
    harness_reset();
    std::string words = std::string(70, 'a') + " bcdxe\bfg";
    harness_local_keys(f2 + words + "\x1b");
    get_key();
    EXPECT_EQ(screen_row_text(20), std::string(80, ' '));
    DoorWorld world = door_world();
    harness_local_keys(f2 + words);
    try {
        get_key();
    } catch (const ProgramEnded&) {
    }
    // The mark and 70 letters fill 71 columns and the blank is the 72nd, so "bcd" reaches column
    // 75. The next letter carries the whole word to row 21, where the backspace takes the e away
    // again.
    EXPECT_EQ(screen_row_text(20).substr(0, 72), "\xAF" + std::string(70, 'a') + " ");
    EXPECT_EQ(screen_row_text(20).substr(72), std::string(8, ' '));
    EXPECT_EQ(screen_row_text(21).substr(0, 6), "bcdxfg");
}

TEST(Chat, ReachingRow24ClearsTheTopHalfAndGoesOnInRow19)
{
    DoorWorld world = door_world();
    harness_local_keys(f2 + "one\rtwo\rthree\rfour\rfive\rsix");
    EXPECT_THROW(get_key(), ProgramEnded);
    // The first five lines stand in rows 20 to 24. The return after "five" clears the upper rows
    // and goes on in row 19, while "three" in row 22 and "five" in row 24 stay.
    EXPECT_EQ(screen_row_text(19).substr(0, 4), "\xAF"
                                                "six");
    EXPECT_EQ(screen_row_text(21), std::string(80, ' '));
    EXPECT_EQ(screen_row_text(22).substr(0, 7), "\xAF"
                                                "three ");
    EXPECT_EQ(screen_row_text(24).substr(0, 6), "\xAF"
                                                "five ");
}
