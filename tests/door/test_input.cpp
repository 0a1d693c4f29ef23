// Keys, lines and numbers from both sides, and the visit's limits.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "door/door.h"
#include "tests/door/door_fixture.h"
#include "tests/support/harness.h"

// Drives the door's input side: number conversion, countdown timers, the key wait, line editing
// and forced exits. Most tests queue keys with harness_keys for the caller or harness_local_keys
// for the console, call a reader, then compare the returned keys, the echo and the console rows.
// Time moves by clock_advance_ms, so limits of minutes are tested without waiting. A visit that
// ends does so by throwing ProgramEnded, which lets a test go on and inspect the stored record.
// The state behind all this is global, so loops that read keys or end visits set up afresh for
// every case.
TEST(ConvertNumber, FollowsTheNumberRule)
{
    struct Case {
        std::string text;
        bool valid;
        int32_t value;
    };
    // Blanks may lead but not trail, and one sign may come before the $ of a hexadecimal number.
    // Decimal text must fit the signed 32-bit range, so 2147483648 fails. Hexadecimal text may
    // fill all 32 bits and is taken as two's complement: $FFFFFFFF is -1, while $100000000 needs a
    // 33rd bit and fails.
    const Case cases[] = {
        {"12", true, 12},
        {" 12", true, 12},
        {"   -7", true, -7},
        {"+5", true, 5},
        {"$1F", true, 31},
        {"$1f", true, 31},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"$100000000", false, 0},
        {"99999999999999999999", false, 0},
        {"12a", false, 0},
        {"12 ", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"1F", false, 0},
        {"--1", false, 0},
    };
    for (const Case& c : cases) {
        // Starting at 99 shows that a failed conversion stores 0 instead of leaving the variable
        // as it was.
        int32_t value = 99;
        EXPECT_EQ(convert_number(c.text, value), c.valid) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(ReadNumbers, ALineTypedByTheCallerIsConverted)
{
    struct Case {
        std::string typed;
        int32_t as_long;
        int16_t as_integer;
        uint16_t as_word;
    };
    // A number too big for the narrower type reads as 0 and is not cut down to its low bits: 40000
    // is 0 as an integer but 40000 as a word, and -5 is 0 as a word.
    const Case cases[] = {
        {"12a\r", 0, 0, 0},  {" 12\r", 12, 12, 12},        {"$1F\r", 31, 31, 31},    {"\r", 0, 0, 0},
        {"-5\r", -5, -5, 0}, {"40000\r", 40000, 0, 40000}, {"70000\r", 70000, 0, 0}, {"-32768\r", -32768, -32768, 0},
    };
    for (const Case& c : cases) {
        harness_reset();
        // Each of the three readers below uses up one line to its Enter, so the same line is typed
        // three times.
        harness_keys(c.typed + c.typed + c.typed);
        EXPECT_EQ(read_long(), c.as_long) << c.typed;
        EXPECT_EQ(read_integer(), c.as_integer) << c.typed;
        EXPECT_EQ(read_word(), c.as_word) << c.typed;
    }
}

TEST(Timers, TicksAndSecondsConvertInWholeNumbers)
{
    // The rate is about 18.2 ticks a second: 180 seconds make 3277 ticks, and 3277 ticks convert
    // back to 180. Longer spans than a day are held at ticks_per_day, as 200000 seconds shows.
    EXPECT_EQ(seconds_to_ticks(0), 0);
    EXPECT_EQ(seconds_to_ticks(180), 3277);
    EXPECT_EQ(seconds_to_ticks(3600), 65543);
    EXPECT_EQ(seconds_to_ticks(86399), 1573025);
    EXPECT_EQ(seconds_to_ticks(86400), ticks_per_day) << "a whole day is never more ticks than the day clock counts";
    EXPECT_EQ(seconds_to_ticks(200000), ticks_per_day);
    EXPECT_EQ(ticks_to_seconds(0), 0);
    EXPECT_EQ(ticks_to_seconds(3277), 180);
    EXPECT_EQ(ticks_to_seconds(65543), 3600);
}

TEST(Timers, ExpireOnlyPastTheirEnd)
{
    harness_reset();
    CountdownTimer timer;
    timer_start(timer, 10);
    EXPECT_FALSE(timer_expired(timer));
    EXPECT_EQ(timer_seconds_left(timer), 10);
    // The checks stand at 9.5 and 10.2 seconds of a 10-second timer. A tick lasts about 55 ms, so
    // rounding to ticks cannot tip either result.
    clock_advance_ms(9500);
    EXPECT_FALSE(timer_expired(timer));
    clock_advance_ms(700);
    EXPECT_TRUE(timer_expired(timer));
    EXPECT_EQ(timer_seconds_left(timer), 0);
    clock_advance_ms(60000);
    EXPECT_EQ(timer_seconds_left(timer), 0);
}

TEST(Timers, MidnightNeitherEndsNorStretchesATimer)
{
    harness_reset();
    // The clock starts a minute before midnight, so after two minutes day_ticks() is lower than
    // the timer's start tick. Elapsed time must therefore be worked out across the wrap; a plain
    // subtraction would be negative.
    clock_use_fake(ticks_per_day - seconds_to_ticks(60));
    CountdownTimer timer;
    timer_start(timer, 300);
    clock_advance_ms(120 * 1000);
    EXPECT_LT(day_ticks(), timer.start_tick);
    EXPECT_FALSE(timer_expired(timer));
    // 300 less 120 leaves 180 seconds, give or take one for tick rounding. The next two steps
    // reach 299 and then 301 seconds, either side of the end.
    EXPECT_NEAR(timer_seconds_left(timer), 180, 1);
    clock_advance_ms(179 * 1000);
    EXPECT_FALSE(timer_expired(timer));
    clock_advance_ms(2 * 1000);
    EXPECT_TRUE(timer_expired(timer));
}

TEST(Timers, TheDayClockWrapsAtMidnight)
{
    harness_reset();
    clock_use_fake(ticks_per_day - 1);
    EXPECT_EQ(day_ticks(), ticks_per_day - 1);
    // 100 ms is nearly two ticks, enough to pass the day's last tick and start again near 0.
    clock_advance_ms(100);
    EXPECT_LT(day_ticks(), 10);
}

TEST(GetKey, TakesTheCallersKeysInOrder)
{
    DoorWorld world = door_world();   // the caller's hang-up at the end saves the record there
    harness_keys("ab");
    EXPECT_EQ(get_key(), 'a');
    EXPECT_TRUE(door_state.key_from_caller);
    EXPECT_EQ(get_key(), 'b');
    EXPECT_THROW(get_key(), ProgramEnded);
}

TEST(GetKey, EnterSentAsCrLfOrCrNulCountsOnceAndALfAloneIsEnter)
{
    struct Case {
        std::string typed;
        std::string keys;   // what the game reads, each Enter as '|'
    };
    // An LF is dropped when it directly follows a CR, and so is a NUL. In CR LF LF the first LF
    // belongs to the CR and the second is an Enter of its own, making two. LF CR also makes two,
    // since an LF does not absorb a CR after it. The first text gives its length because it holds
    // a NUL.
    const Case cases[] = {
        {std::string("\r\nx\r\0y", 6), "|x|y"},
        {"x\ny\n", "x|y|"},
        {"\n\n", "||"},
        {"\r\n\n", "||"},
        {"\r\r\n", "||"},
        {"\n\r", "||"},
    };
    for (const Case& c : cases) {
        DoorWorld world = door_world();   // the caller's hang-up at the end saves the record there
        harness_keys(c.typed);
        std::string keys;
        for (size_t i = 0; i < c.keys.size(); i++) {
            uint8_t key = get_key();
            keys += key == '\r' ? '|' : static_cast<char>(key);
        }
        EXPECT_EQ(keys, c.keys) << harness_plain(c.typed);
        EXPECT_THROW(get_key(), ProgramEnded) << "a key too many from " << harness_plain(c.typed);
    }
}

TEST(LineGet, AnEntersLfThatCameLastLeavesTheNextLfItsOwnEnter)
{
    harness_reset();
    line_open_memory();
    line_memory_input("\r\n");
    EXPECT_EQ(line_get(), '\r');
    EXPECT_EQ(line_get(), -1);
    line_memory_input("\n");
    EXPECT_EQ(line_get(), '\r');
    // A CR is handed over at once, without waiting to see whether an LF follows. The memory of it
    // must outlast the empty read, or the LF arriving later would count as a second Enter.
    line_memory_input("\r");
    EXPECT_EQ(line_get(), '\r');
    EXPECT_EQ(line_get(), -1);
    line_memory_input("\n");
    EXPECT_EQ(line_get(), -1) << "the LF of a CR LF split between two reads";
}

TEST(GetKey, KeysWaitingOnBothSidesAreAllTaken)
{
    harness_reset();
    harness_local_keys("st");
    harness_keys("cd");
    std::string keys;
    std::string from_caller;
    for (int i = 0; i < 4; i++) {
        keys += static_cast<char>(get_key());
        // key_from_caller describes the latest key, so it is noted before the next get_key. The
        // console's keys come out ahead of the caller's.
        from_caller += door_state.key_from_caller ? 'c' : 's';
    }
    EXPECT_EQ(keys, "stcd");
    EXPECT_EQ(from_caller, "sscc");
}

TEST(GetKey, TheSysopsKeysDoNotKeepTheCallerAwake)
{
    DoorWorld world = door_world();
    harness_keys("c");
    clock_advance_ms(100 * 1000);
    EXPECT_EQ(get_key(), 'c');
    // Taking 'c' restarts the caller's keyboard timer; without that, 279 seconds would have gone
    // by here and 's' would not be returned. The 's' does not restart it, so two seconds later the
    // caller has been silent for 181 and the visit ends, although 't' is waiting.
    clock_advance_ms(179 * 1000);
    harness_local_keys("s");
    EXPECT_EQ(get_key(), 's');
    clock_advance_ms(2 * 1000);
    harness_local_keys("t");
    EXPECT_THROW(get_key(), ProgramEnded);
    EXPECT_TRUE(contains(harness_console(), "Keyboard Timeout!"));
}

TEST(GetKey, ExtendedConsoleKeysAreIgnored)
{
    harness_reset(false);
    // An extended key is a NUL and a code byte. Both must be taken together, or the codes 0x48 and
    // 0x3D would come through as 'H' and '='.
    harness_local_keys(std::string("\0\x48\0\x3Dz", 5));
    EXPECT_EQ(get_key(), 'z');
}

TEST(GetKey, TheWaitGivesItsTimeAwayWhenThePassCountModHundredIs99)
{
    // Each pass counts three: the caller's poll, its status upkeep and the wait's own upkeep; the
    // count is 299 at the check of pass 100, where the wait first blocks. The memory line's caller
    // has typed nothing and hangs up in that block, which the upkeep right after finds at count 300.
    DoorWorld world = door_world();
    EXPECT_THROW(get_key(), ProgramEnded);
    EXPECT_EQ(door_state.poll_count, 300);
    EXPECT_TRUE(contains(harness_console(), "Carrier Dropped, returning TO BBS."));
}

TEST(GetKey, ASilentCallerIsTimedOut)
{
    DoorWorld world = door_world();
    clock_advance_ms(181 * 1000);
    EXPECT_THROW(get_key(), ProgramEnded);
    EXPECT_TRUE(contains(harness_console(), "Keyboard Timeout!"));
    // The visitor's own record is saved as offline, while the other player's record keeps its
    // flag.
    EXPECT_EQ(stored_record(world, 1).online, 0);
    EXPECT_EQ(stored_record(world, 0).online, 1);
}

TEST(GetKey, ALocalVisitIsNeverTimedOutByTheKeyboard)
{
    harness_reset(false);
    // Twenty minutes is far beyond the silence that ends a remote visit. The write_text at the end
    // matters too, because printing also checks the limits and would throw.
    clock_advance_ms(20 * 60 * 1000);
    harness_local_keys("k");
    EXPECT_EQ(get_key(), 'k');
    write_text("still here");
}

TEST(GetKey, TheCallerHangingUpEndsTheVisit)
{
    DoorWorld world = door_world();
    try {
        get_key();
        FAIL() << "the wait went on";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.exit_code, 0);
    }
    EXPECT_TRUE(contains(harness_console(), "Carrier Dropped, returning TO BBS."));
    EXPECT_FALSE(door_state.record_loaded);
}

TEST(PollCaller, AReceiveErrorIsReportedOnceAndInputGoesOn)
{
    DoorWorld world = door_world();
    // The BBS's line on standard input is one that can be polled but not read: a directory.
    int saved_in = dup(0), saved_out = dup(1);
    int unreadable = open(world.host.c_str(), O_RDONLY | O_DIRECTORY);
    int sink = open("/dev/null", O_WRONLY);
    dup2(unreadable, 0);
    dup2(sink, 1);
    bool opened = line_open_stdio();
    testing::internal::CaptureStderr();
    line_wait(0);
    int first = poll_caller();
    int second = poll_caller();
    std::string said = testing::internal::GetCapturedStderr();
    line_close();
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    for (int fd : {saved_in, saved_out, unreadable, sink})
        close(fd);
    // This check waits until the descriptors are restored: a failed ASSERT returns at once and
    // would leave the later tests with their output going to /dev/null.
    ASSERT_TRUE(opened);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
    // The report is an empty row, the text and nothing more. Row 4 stays blank because the second
    // poll fails again without reporting again.
    EXPECT_EQ(screen_row_text(1), std::string(80, ' '));
    EXPECT_EQ(screen_row_text(2), std::string(80, ' '));
    EXPECT_EQ(screen_row_text(3).substr(0, 10), "LineError ");
    EXPECT_EQ(screen_row_text(4), std::string(80, ' '));
    EXPECT_EQ(said, "oqua node 1: LineError\n");
    EXPECT_FALSE(door_state.record_loaded);
}

TEST(ReadLine, EchoesEditsAndEndsAtEnter)
{
    harness_reset();
    harness_keys("ab\bc\x01\r");
    // The backspace removes 'b' from the line and is echoed as back, blank, back. The control byte
    // 0x01 is both kept and echoed as a full stop.
    EXPECT_EQ(read_line(), "ac.");
    EXPECT_EQ(harness_output(), "ab\b \bc.\r\n");
}

TEST(ReadLine, TheCallersDeleteIsBackspace)
{
    harness_reset();
    harness_keys("55\x7f\r");
    EXPECT_EQ(read_line(), "5");
    EXPECT_EQ(harness_output(), "55\b \b\r\n");
    // The third delete finds the line empty and does nothing, leaving 7. The literal is split
    // because a 7 right after \x7f would be read as part of the hexadecimal escape.
    harness_keys("12\x7f\x7f\x7f"
                 "7\r");
    EXPECT_EQ(read_long(), 7);
}

TEST(ReadLine, ABackspaceOnAnEmptyLineDoesNothing)
{
    harness_reset();
    harness_keys("\b\bx\r");
    EXPECT_EQ(read_line(), "x");
    EXPECT_EQ(harness_output(), "x\r\n");
}

TEST(ReadLine, KeepsAtMost255CharactersButEchoesThemAll)
{
    harness_reset();
    harness_keys(std::string(255, 'a') + "bc\r");
    EXPECT_EQ(read_line(), std::string(255, 'a'));
    EXPECT_EQ(harness_output().substr(0, 257), std::string(255, 'a') + "bc");
}

TEST(PressAnyKey, LeavesTheCursorWhereThePromptBegan)
{
    harness_reset();
    goto_xy(1, 5);
    // Takes away the cursor sequence just sent, so that the comparison below starts at the prompt.
    harness_output();
    harness_keys(" ");
    press_any_key();
    // The prompt is 28 characters long and is overwritten with 28 blanks. The 30 backspaces are
    // two more than needed, which the console absorbs by stopping at column 1.
    EXPECT_EQ(harness_output(),
              "\x1b[1;37mPress any key to continue.  \x1b[5;1f" + std::string(28, ' ') + std::string(30, '\b'));
    EXPECT_EQ(console_screen.cursor_x, 1);
    EXPECT_EQ(console_screen.cursor_y, 5);
    EXPECT_EQ(screen_row_text(5), std::string(80, ' '));
}

TEST(ForcedExit, SavesTheRecordWithTheOnlineFlagsClearedAndRunsTheChain)
{
    DoorWorld world = door_world();
    static int game_hook_runs;
    // The counter is static so that a lambda without captures can reach it. A static is
    // initialised once per process, so it is set to 0 here for repeated runs.
    game_hook_runs = 0;
    add_exit_hook([] { game_hook_runs++; });
    EXPECT_THROW(forced_exit(ExitReason::time_limit), ProgramEnded);
    PlayerRecord saved = stored_record(world, 1);
    EXPECT_EQ(saved.name, "Player 1");
    EXPECT_EQ(saved.online, 0);
    EXPECT_EQ(saved.exit_clear_flag, 0);
    EXPECT_EQ(saved.gold, 2000);
    EXPECT_EQ(game_hook_runs, 1);
    EXPECT_FALSE(door_state.record_loaded);
    EXPECT_TRUE(contains(harness_console(), "(*** Time limit exceeded ***)"));
}

TEST(ForcedExit, EachReasonHasItsLineBetweenTwoEmptyOnesOnTheConsoleOnly)
{
    struct Case {
        ExitReason reason;
        std::string line;
    };
    const Case cases[] = {
        {ExitReason::time_limit, "(*** Time limit exceeded ***)"},
        {ExitReason::carrier_lost, "Carrier Dropped, returning TO BBS."},
        {ExitReason::keyboard_timeout, "Keyboard Timeout!"},
    };
    for (const Case& c : cases) {
        DoorWorld world = door_world();
        goto_xy(1, 3);
        // Empties the output, so that the empty result at the end proves the caller was sent no
        // part of the message.
        harness_output();
        EXPECT_THROW(forced_exit(c.reason), ProgramEnded);
        EXPECT_EQ(screen_row_text(3), std::string(80, ' ')) << c.line;
        EXPECT_EQ(screen_row_text(4), c.line + std::string(80 - c.line.size(), ' '));
        EXPECT_EQ(screen_row_text(5), std::string(80, ' ')) << c.line;
        EXPECT_EQ(console_screen.cursor_y, 6) << c.line;
        EXPECT_EQ(harness_output(), "") << c.line;
    }
}

TEST(KeyWait, AnAnswerAlreadyThereLeavesTheOutputBufferedUntilTheAnswersRunOut)
{
    DoorWorld world = door_world();
    // A pseudo-terminal shows when bytes really leave the door: the master side plays the caller,
    // and the marker writes to the same device between the door's own writes.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    ASSERT_TRUE(line_open_device(ptsname(master)));
    int marker = open(ptsname(master), O_WRONLY | O_NOCTTY);   // writes of its own between the door's
    ASSERT_GE(marker, 0);
    ASSERT_EQ(write(master, "ab", 2), 2);
    write_text("1");
    EXPECT_EQ(get_key(), 'a');   // nothing was there yet: "1" goes out, then both keys come in
    write_text("2");
    EXPECT_EQ(get_key(), 'b');   // the answer was there: "2" waits
    ASSERT_EQ(write(marker, "|", 1), 1);
    write_text("3");
    ASSERT_TRUE(line_flush(1000));
    std::string got;
    char buffer[16];
    struct pollfd p = {master, POLLIN, 0};
    // Four bytes are expected, and the one-second poll makes missing output a failed comparison
    // instead of a hang.
    while (got.size() < 4 && poll(&p, 1, 1000) == 1) {
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
    }
    // Had the second get_key sent its output before taking the waiting 'b', this would read
    // "12|3".
    EXPECT_EQ(got, "1|23") << "what waited went out later, in its order";
    line_close();
    close(marker);
    close(master);
}
