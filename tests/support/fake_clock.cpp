/* The tests' clock: it stands still but for the pauses the door takes and
 * the advances a test makes, so a visit of an hour runs in a moment and
 * every limit falls due exactly when a test says. The calendar date stays
 * the real one.
 */

#include <cstdint>

#include "door/door.h"
#include "tests/support/entry_points.h"

// The fake clock's reading.
struct FakeClock {
    bool in_use = false;     // the door's clock reads this one
    int64_t ms_of_day = 0;   // milliseconds since midnight, not wrapped
};

static FakeClock fake_clock;   // the one fake clock

/* The day tick count of the fake reading. */
static int32_t fake_ticks()
{
    return ticks_of_ms(fake_clock.ms_of_day);
}

static const ClockSource fake_source = {fake_ticks, clock_advance_ms};

/* From now on the clock stands at ticks and moves only by pauses and advances. */
void clock_use_fake(int32_t ticks)
{
    fake_clock.in_use = true;
    fake_clock.ms_of_day = static_cast<int64_t>(ticks) * ms_per_day / ticks_per_day;
    clock_use(&fake_source);
    if (static_cast<int64_t>(day_ticks()) < ticks)
        fake_clock.ms_of_day++;
}

/* The fake clock's milliseconds since midnight, not wrapped. */
int64_t clock_fake_ms()
{
    return fake_clock.ms_of_day;
}

/* Move the fake clock on. */
void clock_advance_ms(int milliseconds)
{
    fake_clock.ms_of_day += milliseconds;
}

/* True while the fake clock is in use. */
bool clock_is_fake()
{
    return fake_clock.in_use;
}
