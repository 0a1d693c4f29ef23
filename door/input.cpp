/* Keys from both sides, edited lines and numbers, and the visit's limits.
 *
 * The caller's keys and the sysop's keys merge into one stream in the key
 * wait. Its passes are cheap (the line's received bytes and the console's
 * keys are already in memory); every hundredth gives the processor away in
 * release_time_slice, which blocks until input may be waiting. The passes in
 * between could only find what the one before found, so they are counted at
 * once rather than run. Timers count ticks of the day clock and survive one
 * midnight.
 */

#include "door/door.h"

#include "platform/platform.h"

#include <algorithm>

constexpr uint8_t key_tab = 9;
constexpr size_t line_capacity = dos_string_length;

/* Seconds as day-clock ticks, never more than one day. */
int32_t seconds_to_ticks(int32_t seconds)
{
    int64_t ticks = static_cast<int64_t>(seconds) * ticks_in_tick_seconds / tick_seconds;
    return ticks > ticks_per_day ? ticks_per_day : static_cast<int32_t>(ticks);
}

/* Day-clock ticks as seconds. */
int32_t ticks_to_seconds(int32_t ticks)
{
    return static_cast<int32_t>((static_cast<int64_t>(ticks) + 9) * tick_seconds / ticks_in_tick_seconds);
}

/* Start a timer of the given seconds from now. */
void timer_start(CountdownTimer& timer, int32_t seconds)
{
    timer.start_tick = day_ticks();
    timer.end_tick = timer.start_tick + seconds_to_ticks(seconds);
}

/* The clock as seen from the timer's start: a reading below the start means midnight has passed. */
static int32_t ticks_since_start_day(const CountdownTimer& timer)
{
    int32_t now = day_ticks();
    return now < timer.start_tick ? now + ticks_per_day : now;
}

/* True once the timer's end has passed. */
bool timer_expired(const CountdownTimer& timer)
{
    return ticks_since_start_day(timer) > timer.end_tick;
}

/* Ticks left on the timer, never negative; the timer expires one tick after none is left. */
int32_t timer_ticks_left(const CountdownTimer& timer)
{
    int32_t ticks = timer.end_tick - ticks_since_start_day(timer);
    return ticks < 0 ? 0 : ticks;
}

/* Whole seconds left on the timer, never negative. */
int32_t timer_seconds_left(const CountdownTimer& timer)
{
    return ticks_to_seconds(timer_ticks_left(timer));
}

/* A character from the caller, or -1; every call tests the limits of a remote visit. */
int poll_caller()
{
    DoorState& door = door_state;
    door.poll_count++;
    status_clock();
    status_upkeep();
    act_on_signals();
    if (!line_carrier())
        forced_exit(ExitReason::carrier_lost);
    if (timer_expired(door.time_limit_timer))
        forced_exit(ExitReason::time_limit);
    int c = line_get();
    if (line_receive_error()) {
        local_message("");
        local_message("");
        sysop_message("LineError");
    }
    if (c >= 0) {
        timer_start(door.inactivity_timer, inactivity_seconds);
        return c;
    }
    if (timer_expired(door.inactivity_timer))
        forced_exit(ExitReason::keyboard_timeout);
    return -1;
}

/* A key of the console; the sysop's function keys are acted on and give 0, or 3 after a chat. */
uint8_t read_local_key()
{
    uint8_t key = console_get_key();
    if (key != 0)
        return key;
    uint8_t scan = console_get_key();
    if (scan >= scan_f1 && scan <= scan_f10)
        return sysop_key(scan - scan_f1 + 1);
    return 0;
}

/* One pass of the key wait: a console key first, else the caller's character; neither is ever dropped. */
static uint8_t wait_pass()
{
    DoorState& door = door_state;
    door.key_from_caller = false;
    if (console_key_waiting())
        return read_local_key();
    if (door.local_mode)
        return 0;
    int c = poll_caller();
    if (c < 0)
        return 0;
    door.key_from_caller = true;
    return static_cast<uint8_t>(c);
}

// A pass of the key wait that finds no key, as the status line's counts see it.
struct WaitPass {
    size_t counts_before_check;   // counts made before the pass looks whether to give the processor away
    size_t counts;                // counts made in all
    size_t clock_calls;           // calls of the status clock
};

constexpr WaitPass remote_pass = {2, 3, 2};   // the caller's poll and its upkeep, then the wait's own upkeep
constexpr WaitPass local_pass = {0, 1, 1};    // the wait's own upkeep alone

/* The passes that could only find what the last one found go by at once, counted as they would have
 * counted: no byte arrives without a system call, and under one clock reading no limit, clock text or
 * lone ESC changes. The pass that gives the processor away, and one that would draw or make the clock
 * anew, are left to run. */
static void skip_quiet_passes()
{
    DoorState& door = door_state;
    if (signal_ends_visit() || line_input_waiting() || console_key_waiting() || console_sequence_pending())
        return;
    const WaitPass& pass = door.local_mode ? local_pass : remote_pass;
    // Counts from the next pass's check to one that finds 99 mod 100, made up of whole passes.
    size_t gap = (199 - (door.poll_count + pass.counts_before_check) % 100) % 100;
    while (gap % pass.counts != 0)
        gap += 100;
    size_t passes = std::min(gap / pass.counts, status_quiet_waits(pass.counts, pass.clock_calls));
    status_count(passes * pass.counts, passes * pass.clock_calls);
}

/* Wait for a key from either side. */
uint8_t wait_key()
{
    DoorState& door = door_state;
    // Other nodes and the sysop change the directories while the caller reads: a start-up's reads of them end here.
    drop_directory_indexes();
    // An answer already there lets what is buffered go with a later write: the same bytes, fewer writes.
    bool answered = line_input_waiting() || console_key_waiting();
    if (!answered)
        line_flush(0);
    console_draw_before_key(answered);
    door.poll_count = 0;
    for (;;) {
        clock_freeze();   // one clock reading serves the whole pass
        uint8_t key = wait_pass();
        if (key != 0) {
            clock_thaw();
            return key;
        }
        if (door.poll_count % 100 == 99) {
            clock_thaw();
            release_time_slice();
            clock_freeze();
        }
        act_on_signals();
        status_upkeep();
        status_clock();
        skip_quiet_passes();
        clock_thaw();
    }
}

/* One key from either side; the reader has seen the page. */
uint8_t get_key()
{
    DoorState& door = door_state;
    if (!door.local_mode && timer_expired(door.inactivity_timer))
        forced_exit(ExitReason::keyboard_timeout);
    door.line_counter = 1;
    return wait_key();
}

/* A key for line input: BS, TAB, CR and printable characters; anything else reads as ".". */
uint8_t read_filtered_key()
{
    uint8_t key = get_key();
    if (key == key_backspace || key == key_tab || key == key_enter || (key >= 32 && key <= 126))
        return key;
    return '.';
}

/* An edited line, echoed, ended by Enter; at most 255 characters are kept. */
std::string read_line()
{
    door_state.line_counter = 1;
    std::string text;
    for (;;) {
        uint8_t key = read_filtered_key();
        if (key == key_enter)
            break;
        if (key != key_backspace) {
            if (text.size() < line_capacity)
                text += static_cast<char>(key);
            write_text(std::string(1, static_cast<char>(key)));
        } else if (!text.empty()) {
            text.pop_back();
            write_text("\b \b");
        }
    }
    write_line("");
    return text;
}

/* The value of a hexadecimal digit, or -1. */
static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* The number rule: blanks, a sign, then decimal digits or "$" and hex digits, nothing after; false leaves 0. */
bool convert_number(const std::string& text, int32_t& value)
{
    value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        i++;
    }
    if (i == text.size())
        return false;
    // Decimal numbers must fit a signed 32-bit value; hexadecimal ones are a 32-bit pattern.
    uint64_t limit = base == 16 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    uint64_t magnitude = 0;
    for (; i < text.size(); i++) {
        int digit = hex_digit(text[i]);
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (magnitude > limit)
            return false;
    }
    uint32_t bits = static_cast<uint32_t>(magnitude);
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
}

/* A line read as a number; 0 when it is no number or not within low to high. */
static int32_t read_number(int32_t low, int32_t high)
{
    int32_t value;
    if (!convert_number(read_line(), value) || value < low || value > high)
        return 0;
    return value;
}

/* A line read as a 16-bit signed number. */
int16_t read_integer()
{
    return static_cast<int16_t>(read_number(-32768, 32767));
}

/* A line read as a 16-bit unsigned number. */
uint16_t read_word()
{
    return static_cast<uint16_t>(read_number(0, 65535));
}

/* A line read as a 32-bit signed number. */
int32_t read_long()
{
    int32_t value;
    convert_number(read_line(), value);
    return value;
}

/* "Press any key to continue." until a key, then the prompt is wiped and the cursor is back where it was. */
void press_any_key()
{
    set_colour(15);
    int column = screen_column();
    int row = screen_row();
    write_text("Press any key to continue.  ");
    get_key();
    goto_xy(column, row);
    write_text(std::string(28, ' '));
    for (int i = 0; i < 30; i++)
        write_text("\b");
}

/* The end of a visit by its limits: the record saved as an abnormal exit, a line for the sysop, the chain. */
void forced_exit(ExitReason reason)
{
    clock_thaw();
    if (door_state.forced_exit_running)
        end_program(0);
    door_state.forced_exit_running = true;
    line_begin_farewell();
    abort_save();
    door_state.record_loaded = false;
    const char* message = reason == ExitReason::time_limit     ? "(*** Time limit exceeded ***)"
                          : reason == ExitReason::carrier_lost ? "Carrier Dropped, returning TO BBS."
                                                               : "Keyboard Timeout!";
    local_message("");
    sysop_message(message);
    local_message("");
    sleep_ms(1000);
    end_program(0);
}
