/* How long a waiting door may sleep: until the time limit, the keyboard
 * time-out, the sysop's clock or a half-typed key sequence needs it, and a
 * second at most, so that a node idling at a prompt costs next to nothing.
 */

#include "door/door.h"

#include <algorithm>

constexpr int64_t longest_sleep_ms = 1000;   // a waiting door looks at its limits at least this often

/* Ticks until the status line's clock shows another second, given the ticks left on the visit. */
static int32_t ticks_to_clock_change(int32_t ticks_left)
{
    int32_t shown = ticks_to_seconds(ticks_left);
    int32_t ticks = 1;
    while (ticks < ticks_left && ticks_to_seconds(ticks_left - ticks) == shown)
        ticks++;
    return ticks;
}

/* How long the door may sleep before the time limit, the keyboard time-out, the sysop's clock or
 * a half-typed key sequence needs it; input, a hang-up and signals end the sleep sooner. */
static int quiet_ms()
{
    DoorState& door = door_state;
    int32_t ticks_left = timer_ticks_left(door.time_limit_timer);
    int32_t ticks = ticks_left + 1;
    if (!door.local_mode)
        ticks = std::min(ticks, timer_ticks_left(door.inactivity_timer) + 1);
    if (!console_headless())
        ticks = std::min(ticks, ticks_to_clock_change(ticks_left));
    int64_t ms = static_cast<int64_t>(ticks) * ms_per_day / ticks_per_day + 1;
    if (console_sequence_pending())
        ms = std::min<int64_t>(ms, lone_escape_ms);
    return static_cast<int>(std::min<int64_t>(ms, longest_sleep_ms));
}

/* Give the processor away until input may be waiting or something falls due; a waiting door
 * wakes about once a second, so a node idling at a prompt costs next to nothing. */
void release_time_slice()
{
    if (door_state.local_mode && console_headless() && !console_key_waiting())
        end_for_want_of_console();
    line_wait(quiet_ms());
}

/* Wait while the caller's line takes no output, until it takes some, input may be waiting or something
 * falls due. */
void wait_for_room()
{
    line_wait_room(quiet_ms());
}
