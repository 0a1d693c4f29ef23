// The key wait's passes that find nothing are counted at once rather than
// run: the counts, the status clock and the status line's drawing step come
// out as if every pass had run, and the wait still blocks at every pass whose
// count is 99 mod 100.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "door/door.h"
#include "tests/door/door_fixture.h"
#include "tests/support/harness.h"

namespace {

// The visit a case of passes starts from.
struct PassCase {
    bool remote;
    uint16_t poll_count;
    uint16_t clock_delay;
    bool clock_stale;      // the clock shows a time that has gone by
    size_t quiet_passes;   // what status_quiet_waits answers for the visit's pass
};

/* One pass of the key wait that finds nothing, its counts in their order, the block left out. */
void run_pass(bool remote)
{
    if (remote) {
        door_state.poll_count++;
        status_clock();
        status_upkeep();
    }
    status_upkeep();
    status_clock();
}

TEST(QuietWaits, CountAsTheClockAndTheUpkeepWouldHave)
{
    const PassCase cases[] = {
        {true, 5, 0, false, 331},  {true, 5, 10, true, 5},     {true, 5, 11, true, 5},    {true, 998, 0, false, 0},
        {true, 997, 7, false, 1},  {true, 0, 0, false, 0},     {true, 1000, 0, false, 0}, {false, 5, 0, false, 995},
        {false, 999, 3, false, 1}, {false, 1000, 0, false, 0}, {false, 5, 10, true, 10},  {true, 400, 200, true, 100},
    };
    for (const PassCase& c : cases) {
        std::string label = std::string(c.remote ? "remote" : "local") + " count " + std::to_string(c.poll_count) +
                            " delay " + std::to_string(c.clock_delay) + (c.clock_stale ? " stale" : "");
        harness_reset(c.remote);
        door_state.status_redraw = false;
        door_state.clock_delay = 0;
        status_clock();
        ASSERT_FALSE(door_state.clock_text.empty()) << label;
        if (c.clock_stale)
            clock_advance_ms(60000);
        door_state.poll_count = c.poll_count;
        door_state.clock_delay = c.clock_delay;
        clock_freeze();
        size_t passes = status_quiet_waits(c.remote ? 3 : 1, c.remote ? 2 : 1);
        EXPECT_EQ(passes, c.quiet_passes) << label;
        std::string clock_text = door_state.clock_text;
        uint8_t status_row[screen_columns];
        std::memcpy(status_row, console_screen.chars[screen_rows - 1], screen_columns);
        for (size_t i = 0; i < passes; i++) {
            run_pass(c.remote);
            EXPECT_GT(door_state.poll_count, 1) << label << ": the count came round at pass " << i + 1;
        }
        EXPECT_EQ(door_state.clock_text, clock_text) << label;
        EXPECT_EQ(0, std::memcmp(status_row, console_screen.chars[screen_rows - 1], screen_columns)) << label;
        uint16_t run_count = door_state.poll_count, run_delay = door_state.clock_delay;
        door_state.poll_count = c.poll_count;
        door_state.clock_delay = c.clock_delay;
        status_count(passes * (c.remote ? 3 : 1), passes * (c.remote ? 2 : 1));
        EXPECT_EQ(door_state.poll_count, run_count) << label;
        EXPECT_EQ(door_state.clock_delay, run_delay) << label;
        clock_thaw();
    }
}

TEST(KeyWait, BlocksAtEveryHundredthPassAndDrawsWhenTheCountComesRound)
{
    // Three counts a pass; the counts at the key and the blocks taken, as a wait that runs every pass has
    // them. The count wraps past 1000 after the third block, and the drawing step at 1 puts the window
    // right again.
    struct Case {
        int blocks;   // the last brings the key
        uint16_t poll_count;
        bool window_put_right;
    } cases[] = {{1, 302, false}, {2, 602, false}, {3, 902, false}, {4, 102, true}, {5, 402, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        harness_reset();
        door_state.status_redraw = false;
        screen_set_window(10, 5, 30, 12);
        harness_keys("k");
        line_memory_hold(c.blocks);
        int64_t start_ms = clock_fake_ms();
        EXPECT_EQ(get_key(), 'k');
        EXPECT_EQ(door_state.poll_count, c.poll_count);
        EXPECT_EQ(clock_fake_ms() - start_ms, 100 * c.blocks) << "each block moves the fake clock on";
        EXPECT_EQ(console_screen.window_left == 1 && console_screen.window_bottom == 24, c.window_put_right);
    }
}

TEST(KeyWait, ALocalWaitBlocksAtItsHundredthPassWithTheClockDueOnTheWayDrawn)
{
    // One count and one clock call a pass. The clock shows a minute ago and skips 51 more calls, so pass
    // 52 draws it anew; the check of pass 100 finds 99 and, with no console to wait on, ends the visit.
    harness_reset(false);
    door_state.status_redraw = false;
    door_state.clock_delay = 0;
    status_clock();
    std::string shown = door_state.clock_text;
    clock_advance_ms(60000);
    door_state.clock_delay = 51;
    EXPECT_THROW(get_key(), ProgramEnded);
    EXPECT_EQ(door_state.poll_count, 99);
    EXPECT_NE(door_state.clock_text, shown);
    EXPECT_EQ(screen_row_text(25).substr(69, 9), door_state.clock_text);
}

}   // namespace
