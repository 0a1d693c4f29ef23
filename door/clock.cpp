/* The PC day clock on Linux.
 *
 * The local time of day is read once, at the first use, and carried forward
 * by the monotonic clock from there, so that setting the system clock or the
 * end of daylight saving time during a visit neither ends nor stretches it.
 * Ticks run at 1,573,040 a day (18.2 a second) and wrap to 0 at midnight.
 * Every character sent reads the day clock, so it is read from the coarse
 * monotonic clock (a few milliseconds fine, a tick is 55) and the tick count
 * is worked out again only when that reading has moved.
 * Another source of ticks and pauses can stand in for the system's clocks:
 * the tests' fake clock, which moves only by pauses and advances.
 */

#include "door/door.h"

#include <ctime>

// The day clock: the local time of day at the first reading, carried forward by the monotonic clock.
struct DayClock {
    bool started = false;                  // the first reading has been taken
    int64_t base_ms_of_day = 0;            // local time of day at the first reading, in milliseconds
    int64_t base_monotonic_ms = 0;         // the coarse monotonic clock at that moment, in milliseconds
    const ClockSource* source = nullptr;   // another source of ticks and pauses; nullptr: the system's clocks
    bool frozen = false;                   // one reading answers every reading: a character's pass reads the clock once
    int32_t frozen_ticks = 0;              // the reading that answers them
    int64_t last_coarse_ms = -1;           // the coarse reading the tick count below was worked out from
    int32_t last_ticks = 0;                // the tick count worked out from last_coarse_ms
};

static DayClock day_clock;   // the clock of this run

/* Milliseconds of one of the system's clocks. */
static int64_t milliseconds_of(clockid_t clock)
{
    struct timespec t;
    clock_gettime(clock, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

/* Milliseconds of the monotonic clock, for waits that must not follow the wall clock. */
int64_t monotonic_ms()
{
    return milliseconds_of(CLOCK_MONOTONIC);
}

/* Milliseconds of the coarse monotonic clock, which the day clock follows. */
static int64_t coarse_ms()
{
    return milliseconds_of(CLOCK_MONOTONIC_COARSE);
}

/* Note the local time of day and the monotonic clock at the same moment. */
static void start_day_clock()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct tm local;
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    day_clock.base_ms_of_day =
        ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * int64_t{1000} + now.tv_nsec / 1000000;
    day_clock.base_monotonic_ms = coarse_ms();
    day_clock.started = true;
}

/* Ticks of a time of day in milliseconds, wrapped at a day. */
int32_t ticks_of_ms(int64_t ms)
{
    return static_cast<int32_t>(ms % ms_per_day * ticks_per_day / ms_per_day);
}

/* The day tick count read from the clocks; apart from day_ticks, so that a frozen reading, which every
 * limit test of a character asks for, costs a test and a load and not the clock reading's stack frame. */
[[gnu::noinline]] static int32_t read_day_ticks()
{
    if (day_clock.source)
        return day_clock.source->ticks();
    if (!day_clock.started)
        start_day_clock();
    int64_t now = coarse_ms();
    if (now != day_clock.last_coarse_ms) {
        day_clock.last_coarse_ms = now;
        day_clock.last_ticks = ticks_of_ms(day_clock.base_ms_of_day + now - day_clock.base_monotonic_ms);
    }
    return day_clock.last_ticks;
}

/* The day tick count: 0 at local midnight, 18.2 a second. */
int32_t day_ticks()
{
    return day_clock.frozen ? day_clock.frozen_ticks : read_day_ticks();
}

/* Read the clock once and answer every later reading with it, until clock_thaw. */
void clock_freeze()
{
    day_clock.frozen_ticks = read_day_ticks();
    day_clock.frozen = true;
}

/* Readings follow the clock again. */
void clock_thaw()
{
    day_clock.frozen = false;
}

/* True while one reading answers every reading. */
bool clock_is_frozen()
{
    return day_clock.frozen;
}

/* A pause: what is buffered for the caller is sent first, then the rest of the time is waited; a
 * signal that ends the visit, come before the pause or during it, cuts it short, so the end it asks for
 * comes at once. */
void sleep_ms(int milliseconds)
{
    clock_thaw();
    if (day_clock.source) {
        line_flush(0);
        day_clock.source->pause(milliseconds);
        return;
    }
    int64_t end = monotonic_ms() + milliseconds;
    line_flush(milliseconds);
    console_draw();
    for (int64_t left = end - monotonic_ms(); left > 0; left = end - monotonic_ms()) {
        if (door_poll(nullptr, 0, static_cast<int>(left)) < 0 && signal_ends_visit())
            return;
    }
}

/* Today's local calendar date; the fake clock keeps the real date. */
void local_date(int& year, int& month, int& day)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

/* Ticks and pauses from another source from now on (nullptr: the system's clocks), nothing frozen. */
void clock_use(const ClockSource* source)
{
    day_clock.source = source;
    day_clock.frozen = false;
}
