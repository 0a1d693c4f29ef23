/* Text output to both sides: the caller's terminal and the sysop's console.
 *
 * Every character passes send_char's tests of the visit's limits and its
 * upkeep of the status line; a text's runs of plain characters pass them a
 * stretch at a time (text_runs.cpp), with the same effects in the same
 * order. Texts carry
 * the host game's colour codes, a backtick and one character; they become
 * ANSI sequences for the caller and attributes on the console. The sequences
 * the door makes itself (colour, cursor, erase, form feed) change the console
 * directly and go to the caller only, so a plain-text caller's console never
 * shows them as characters.
 */

#include "door/door.h"

#include "platform/platform.h"

#include <algorithm>
#include <cstring>
#include <string_view>

constexpr uint8_t form_feed = 0x0C;
constexpr int page_lines = 24;                        // line_counter value that ends a page of 23 lines
constexpr size_t max_line_text = dos_string_length;   // a line and its end are cut to this, like the host's strings

/* The ends of the visit that every character and every wait for room look for: a signal, the keyboard
 * time-out, the time limit, a lost carrier. */
static void act_on_ends()
{
    DoorState& door = door_state;
    act_on_signals();
    if (!door.local_mode && timer_expired(door.inactivity_timer))
        forced_exit(ExitReason::keyboard_timeout);
    if (timer_expired(door.time_limit_timer))
        forced_exit(ExitReason::time_limit);
    if (!door.local_mode && !line_carrier())
        forced_exit(ExitReason::carrier_lost);
}

/* Hand c to the caller's line. While the buffer stays full the door waits for room and every end of the
 * visit still works; once an end has begun, its farewell only waits until the line gives it up. */
static void put_to_line(uint8_t c)
{
    while (!line_put(c)) {
        clock_thaw();   // the wait takes time: the limits below and every later character read the clock anew
        wait_for_room();
        if (!line_farewell_begun()) {
            act_on_ends();
            kick_off_if_asked();   // no key wait comes while output waits, so F10 is looked for here
        }
    }
    if (line_failed()) {
        local_message("");
        sysop_message("Failed TO PutChar!");
        end_program(0);
    }
}

/* The tests of the visit's limits and the status line's upkeep that every character passes. */
static void pass_limits()
{
    bool own_reading = !clock_is_frozen();
    if (own_reading)
        clock_freeze();
    status_clock();
    act_on_ends();
    status_upkeep();
    if (own_reading)
        clock_thaw();
}

/* One character through the limits to the caller, and to the console unless it belongs to the door's
 * own sequence (echo false), which has changed the console directly. */
void send_alone(uint8_t c, bool echo)
{
    text_runs_spend();
    pass_limits();
    if (!door_state.local_mode)
        put_to_line(c);
    if (!echo)
        return;
    if (drop_info.graphics == 3)
        ansi_put(c);
    else
        screen_put(c);
}

/* The single path of every character: limits, status line, caller, console. */
void send_char(uint8_t c)
{
    send_alone(c, true);
}

/* Send the door's own control sequence to the caller; the console has been changed directly. */
static void send_sequence(std::string_view sequence)
{
    if (door_state.local_mode)
        return;
    send_run(reinterpret_cast<const uint8_t*>(sequence.data()), sequence.size(), false);
}

/* The length of the run of plain characters at the start of a text: up to a backtick that begins a code. */
static size_t plain_length(std::string_view text)
{
    size_t code = text.find('`');
    if (code == std::string_view::npos || code + 1 == text.size())
        return text.size();
    return code;
}

/* Send a text, turning its colour codes into colours and cursor moves, one run or code at a time; the
 * line is not ended. */
static void write_codes_in_runs(std::string_view text)
{
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        size_t plain = plain_length(text.substr(i));
        if (plain > 0) {
            send_run(reinterpret_cast<const uint8_t*>(text.data() + i), plain, true);
            i += plain;
            continue;
        }
        char code = text[i + 1];
        int colour = colour_of_code(code);
        if (colour >= 0) {
            set_colour(colour);
            i += 2;
        } else if (code == '*') {
            int column = code_column(text.substr(i + 2, 2));
            if (column >= 0)
                goto_xy(column, screen_row());
            i += 4;
        } else if (code == 'B' || code == 'b') {
            i += 2;
        } else {
            send_char('`');
            i++;
        }
    }
}

/* The length of what comes first in a text that is not empty: a colour or blank code, or one character;
 * npos for a cursor code, whose digits may reach into the line end. */
static size_t next_code_length(std::string_view text)
{
    if (text.size() < 2 || text[0] != '`')
        return 1;
    char letter = text[1];
    if (letter == '*')
        return std::string_view::npos;
    return colour_of_code(letter) >= 0 || letter == 'B' || letter == 'b' ? 2 : 1;
}

/* The rest of a text and its line end, joined into one text again, in runs. */
static void write_joined_in_runs(std::string_view text, std::string_view line_end)
{
    if (line_end.empty()) {
        write_codes_in_runs(text);
        return;
    }
    char joined[max_line_text];
    std::memcpy(joined, text.data(), text.size());
    std::memcpy(joined + text.size(), line_end.data(), line_end.size());
    write_codes_in_runs(std::string_view(joined, text.size() + line_end.size()));
}

/* Send a text and the line end that follows it, turning colour codes into colours and cursor moves. A text
 * goes out in microseconds, so one reading of the day clock serves all its characters, and one test of
 * the visit's limits most texts. */
static void write_codes(std::string_view text, std::string_view line_end)
{
    text_runs_begin();
    for (;;) {
        if (!clock_is_frozen())
            text_runs_begin();   // a wait for room has read the clock anew
        size_t sent = write_quietly(text, line_end);
        if (sent >= text.size()) {
            line_end = line_end.substr(sent - text.size());
            text = {};
        } else {
            text = text.substr(sent);
        }
        size_t next = text.empty() ? std::min<size_t>(line_end.size(), 1) : next_code_length(text);
        if (next == 0)
            break;
        if (next == std::string_view::npos) {
            write_joined_in_runs(text, line_end);
            break;
        }
        // Where something is due, the next character or code goes as it would alone, then the rest quietly again.
        std::string_view item = text.empty() ? line_end.substr(0, 1) : text.substr(0, next);
        write_codes_in_runs(item);
        if (text.empty())
            line_end.remove_prefix(1);
        else
            text.remove_prefix(next);
    }
    text_runs_end();
}

/* Send a text, turning its colour codes into colours and cursor moves; the line is not ended. */
void write_text(std::string_view text)
{
    write_codes(text, {});
}

/* A text and its line end, joined into one text of at most 255 characters, then the page count. */
void write_line(std::string_view text)
{
    DoorState& door = door_state;
    std::string_view body = text.substr(0, max_line_text);
    std::string_view line_end = std::string_view("\r\n").substr(0, max_line_text - body.size());
    write_codes(body, line_end);
    door.line_counter++;
    if (door.line_counter >= page_lines) {
        door.line_counter = 1;
        if (door.page_pause)
            more_prompt();
    }
}

/* The page pause: "<More>" until a key, then a fresh page. */
void more_prompt()
{
    write_text("<More>");
    get_key();
    write_text("\b\b\b\b\b\b      \b\b\b\b\b\b");   // the prompt blanked out, the cursor back where it began
    clear_screen();
}

/* Clear both screens and start a new page. */
void clear_screen()
{
    send_sequence(std::string(1, static_cast<char>(form_feed)));
    screen_clear_window();
    door_state.line_counter = 1;
    door_state.last_colour = 99;
}

/* Clear from the cursor to the end of the line on both sides. */
void clear_to_eol()
{
    send_sequence("\x1b[K");
    screen_clear_eol();
}

/* Place the cursor on both sides; the page count follows the row. */
void goto_xy(int column, int row)
{
    screen_goto(column, row);
    door_state.line_counter = static_cast<uint8_t>(row);
    send_sequence("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f");
}

/* The ANSI sequence of a foreground and a background: ESC [ b ; 3 n ; 4 n m. */
static std::string colour_pair_sequence(int foreground, int background)
{
    std::string sequence(foreground_sequence(foreground));
    sequence.insert(sequence.size() - 1, ";4");
    sequence.insert(sequence.size() - 1, 1, static_cast<char>('0' + ansi_pc_colour[background & 7]));
    return sequence;
}

/* Select a foreground on both sides; the colour already selected is not sent again. */
void set_colour(int colour)
{
    DoorState& door = door_state;
    if (!door.ansi_colour || colour == door.last_colour)
        return;
    door.last_colour = static_cast<uint8_t>(colour);
    screen_set_foreground(colour);
    door.current_colour = static_cast<uint8_t>(colour);
    send_sequence(foreground_sequence(colour));
}

/* Select a background on both sides; 8 to 15 stand for 0 to 7. */
void set_background(int colour)
{
    DoorState& door = door_state;
    if (!door.ansi_colour)
        return;
    if (colour >= 8)
        colour -= 8;
    screen_set_background(colour);
    door.current_background = static_cast<uint8_t>(colour);
    send_sequence("\x1b[" + std::to_string(40 + ansi_pc_colour[colour & 7]) + "m");
}

/* Select foreground and background in one sequence; last_colour is left as it is. */
void set_colours(int foreground, int background)
{
    DoorState& door = door_state;
    if (!door.ansi_colour)
        return;
    if (background >= 8)
        background -= 8;
    screen_set_foreground(foreground);
    door.current_colour = static_cast<uint8_t>(foreground);
    screen_set_background(background);
    door.current_background = static_cast<uint8_t>(background);
    send_sequence(colour_pair_sequence(foreground, background));
}

/* The menu-key marker: the key between angle brackets. */
void show_key_marker(char key, int bracket_colour, int key_colour)
{
    set_colour(bracket_colour);
    write_text("<");
    set_colour(key_colour);
    send_char(static_cast<uint8_t>(key));
    set_colour(bracket_colour);
    write_text(">");
}

/* Clear rows first to last from column on; nothing when first is past last. */
void clear_rows(int column, int first_row, int last_row)
{
    for (int row = first_row; row <= last_row; row++) {
        goto_xy(column, row);
        clear_to_eol();
    }
}

/* Clear the console's text window only; nothing is sent. */
void clear_local_screen()
{
    screen_clear_window();
}
