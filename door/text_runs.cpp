/* Text in runs: a text's plain characters go to the caller and the console
 * a stretch at a time, with the same effects, in the same order, as one
 * character at a time through send_char.
 *
 * The invariant, kept here alone: a character goes quietly (into the line's
 * buffer and onto the console, the status line's counts moved on, nothing
 * else done) only within the allowance, and the allowance is worked out
 * under one frozen clock reading at which the limits were tested and found
 * clear, the line's buffer has room for every character of it, and the
 * status clock and upkeep would do nothing for them but count. Nothing a
 * text does between its runs (a colour, a cursor move) changes a limit's
 * answer. Whatever may change one spends what is left: a character sent
 * alone (it may wait for room, see a hang-up, draw the status line), and a
 * new clock reading.
 */

#include "door/door.h"

#include <algorithm>

// The text being sent in runs.
struct TextRuns {
    size_t quiet_allowance = 0;   // characters that may still go quietly under the frozen reading
};

static TextRuns text_runs;   // the runs of this run's texts

/* How many characters from now would pass the limits with nothing to do but count, the buffer taking
 * them without a write; 0 when something is due at the next one (a limit, the line, the status line). */
static size_t clear_passes()
{
    DoorState& door = door_state;
    size_t passes = status_quiet_passes();
    if (!door.local_mode) {
        passes = std::min(passes, line_room());
        if (passes == 0 || timer_expired(door.inactivity_timer) || !line_carrier())
            return 0;
    }
    if (timer_expired(door.time_limit_timer))
        return 0;
    return passes;
}

/* How many of the next count characters go as a quiet stretch; they are counted. A signal that comes
 * meanwhile is acted on by the next character, as if it had come just after them. */
static size_t quiet_stretch(size_t count)
{
    if (signal_ends_visit())
        return 0;
    if (text_runs.quiet_allowance == 0)
        text_runs.quiet_allowance = clear_passes();
    size_t quiet = std::min(count, text_runs.quiet_allowance);
    text_runs.quiet_allowance -= quiet;
    status_count_passes(quiet);
    return quiet;
}

/* The console's share of a run of characters. */
void echo_run(const uint8_t* bytes, size_t count)
{
    if (drop_info.graphics == 3)
        ansi_put_run(bytes, count);
    else
        screen_put_run(bytes, count);
}

/* Send a run of characters with the effects of one character at a time, in the same order: stretches
 * that pass every test at once go to the line and the console as blocks; the character at which
 * something is due (the buffer full, the status line due, a limit reached) goes alone. */
void send_run(const uint8_t* bytes, size_t count, bool echo)
{
    while (count > 0) {
        bool own_reading = !clock_is_frozen();
        if (own_reading)
            text_runs_begin();
        size_t quiet = quiet_stretch(count);
        if (own_reading)
            text_runs_end();
        if (quiet == 0) {
            send_alone(*bytes, echo);
            quiet = 1;
        } else {
            if (!door_state.local_mode)
                line_put_run(bytes, quiet);
            if (echo)
                echo_run(bytes, quiet);
        }
        bytes += quiet;
        count -= quiet;
    }
}

/* True when the console would do no more with shown characters than move its cursor over them: it keeps
 * no cells, and no sequence is half read. */
bool echo_keeps_cursor_only()
{
    return !console_screen.cells_kept && (drop_info.graphics != 3 || ansi_in_text());
}

/* For a whole text under its reading: how many passes may go quietly now; none when a signal waits. */
size_t text_runs_allowance()
{
    return signal_ends_visit() ? 0 : clear_passes();
}

/* Passes that text_runs_allowance allowed, counted as the status line counts them; whatever a run was
 * allowed before them is spent, since they have taken from the same room. */
void text_runs_pass_quietly(size_t passes)
{
    status_count_passes(passes);
    text_runs.quiet_allowance = 0;
}

/* A text begins or a run takes its own reading: the clock frozen, nothing allowed yet. */
void text_runs_begin()
{
    clock_freeze();
    text_runs.quiet_allowance = 0;
}

/* A character goes alone: it may wait, see a hang-up or draw the status line, so what was allowed is spent. */
void text_runs_spend()
{
    text_runs.quiet_allowance = 0;
}

/* The text or the run is done: the clock thawed, what was allowed spent. */
void text_runs_end()
{
    clock_thaw();
    text_runs.quiet_allowance = 0;
}

/* Tests: no text is being sent, nothing is allowed to go quietly. */
void text_runs_reset()
{
    text_runs = TextRuns{};
}
