// The status line's clock against the line it sits on: the clock skips the
// same seconds it already shows, yet comes back whenever the status line is
// drawn over it.

#include <gtest/gtest.h>

#include "door/door.h"
#include "tests/support/harness.h"

static const std::string f1("\0\x3B", 2);

static std::string clock_cells()
{
    return screen_row_text(25).substr(69, 9);
}

TEST(StatusClockRedraw, TheClockReturnsAfterEachStatusLineOfTheSameSecond)
{
    harness_reset(false);
    status_clock();
    ASSERT_EQ(clock_cells(), "    60:00");
    for (int press = 0; press < 2; press++) {
        harness_local_keys(f1 + "k");
        EXPECT_EQ(get_key(), 'k');
        door_state.clock_delay = 0;
        status_clock();
        EXPECT_EQ(clock_cells(), "    60:00") << "after F1 number " << press + 1;
        EXPECT_EQ(console_screen.attrs[24][69], 0x5E);
    }
}

TEST(StatusClockRedraw, AFreshVisitDrawsItsClockAtTheSameSecondLeft)
{
    harness_reset(false);
    status_clock();
    harness_reset(false);
    EXPECT_EQ(clock_cells(), "         ");
    status_clock();
    EXPECT_EQ(clock_cells(), "    60:00");
}

TEST(StatusClockRedraw, EveryCharacterSentCountsDownTheSkippedCalls)
{
    harness_reset(true);
    door_state.clock_delay = 0;
    write_text("a");   // the clock, then the first status line over it
    EXPECT_EQ(door_state.clock_delay, 10);
    EXPECT_EQ(clock_cells(), "         ");
    write_text("bcd");
    EXPECT_EQ(door_state.clock_delay, 7);
    clock_advance_ms(3000);
    write_text("efghijk");
    EXPECT_EQ(clock_cells(), "         ");
    write_text("l");
    EXPECT_EQ(clock_cells(), "    59:57");
    EXPECT_EQ(door_state.clock_delay, 10);
}
