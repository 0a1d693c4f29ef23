/* The sysop's side of the console: the status line on row 25 with the
 * caller's time left, the function keys, and the chat.
 *
 * The status line and its clock are written straight into row 25 of the
 * console, never to the caller, and never disturb the text window: rows 1 to
 * 24 are the caller's view. The chat uses rows 19 to 24 of both screens in
 * two halves, 19-21 and 22-24, clearing the half ahead of the cursor so the
 * screen never scrolls.
 */

#include "door/door.h"

#include <algorithm>

constexpr uint8_t status_attribute = 0x5B;   // light cyan on magenta
constexpr uint8_t name_attribute = 0x5F;     // white on magenta
constexpr uint8_t clock_attribute = 0x5E;    // yellow on magenta
constexpr int status_row = screen_rows;
constexpr int clock_column = 70;
constexpr int window_bottom = screen_rows - 1;   // the caller's rows; row 25 is the status line
constexpr char field_mark = '\x10';              // a right-pointing triangle
constexpr char chat_mark = '\xAF';               // "»"
constexpr int chat_wrap_column = 75;
constexpr uint16_t clock_hold_calls = 10;   // calls of the clock skipped after it changed
constexpr const char* sysop_kick_off = "The sysop's F10 ended the visit.";   // the log's line of the kick-off

/* The clock's text: minutes padded with blanks to 6, ":", seconds padded with "0" to 2; its length. */
static size_t format_clock(char* text, int32_t minutes, int32_t seconds)
{
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + minutes % 10);
        minutes /= 10;
    } while (minutes > 0);
    size_t length = 0;
    for (size_t pad = count; pad < 6; pad++)
        text[length++] = ' ';
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = ':';
    text[length++] = static_cast<char>('0' + seconds / 10);
    text[length++] = static_cast<char>('0' + seconds % 10);
    return length;
}

/* True when the clock, asked now, would find its text already shown. */
bool status_clock_shown()
{
    return !door_state.clock_text.empty() &&
           timer_seconds_left(door_state.time_limit_timer) == door_state.clock_seconds;
}

/* The clock skips its next ten calls: after start-up and after every change, so a character costs no
 * clock text. */
void status_clock_hold()
{
    door_state.clock_delay = clock_hold_calls;
}

/* For characters about to be sent under one clock reading: how many from now would find the status
 * clock and the upkeep with nothing to do but count. The character at which the clock is made anew
 * or the pass count comes round to 1 is left to send_char. */
size_t status_quiet_passes()
{
    DoorState& door = door_state;
    if (door.poll_count == 0 || door.poll_count > status_poll_wrap)
        return 0;
    size_t passes = status_poll_wrap + 1 - door.poll_count;
    if (door.clock_delay < passes && !status_clock_shown())
        passes = door.clock_delay;
    return passes;
}

/* For passes of the key wait under one clock reading, each counting step times and calling the clock
 * calls times: how many from now would find the status clock and the upkeep with nothing to do but
 * count, the count never coming round in them. */
size_t status_quiet_waits(size_t step, size_t calls)
{
    DoorState& door = door_state;
    if (door.poll_count == 0 || door.poll_count > status_poll_wrap)
        return 0;
    size_t passes = (status_poll_wrap - door.poll_count) / step;
    if (!status_clock_shown())
        passes = std::min<size_t>(passes, door.clock_delay / calls);
    return passes;
}

/* Count what status_quiet_passes or status_quiet_waits allowed, as the clock and the upkeep would have. */
void status_count(size_t counts, size_t calls)
{
    DoorState& door = door_state;
    door.clock_delay = static_cast<uint16_t>(door.clock_delay - std::min<size_t>(door.clock_delay, calls));
    door.poll_count = static_cast<uint16_t>(door.poll_count + counts);
    if (door.poll_count > status_poll_wrap)
        door.poll_count = 0;
}

/* Count passes that status_quiet_passes allowed: each one count and one call of the clock. */
void status_count_passes(size_t count)
{
    status_count(count, count);
}

/* Refresh the time-left clock in row 25; after a change the next ten calls are skipped.
 * It runs for every character sent, so a new text is made without allocating. */
void status_clock()
{
    DoorState& door = door_state;
    if (door.clock_delay > 0) {
        door.clock_delay--;
        return;
    }
    if (status_clock_shown())
        return;   // the same text as shown: every character and every pass of the key wait ask
    int32_t seconds = timer_seconds_left(door.time_limit_timer);
    int32_t rest = timer_seconds_left(door.time_limit_timer) % 60;
    door_state.clock_seconds = seconds;
    int32_t minutes = seconds > 60 ? seconds / 60 : 0;
    char text[16];
    size_t length = format_clock(text, minutes, rest);
    if (door.clock_text.size() == length && door.clock_text.compare(0, length, text, length) == 0)
        return;
    door.clock_text.assign(text, length);
    screen_write_at(clock_column, status_row, door.clock_text, clock_attribute);
    status_clock_hold();
}

/* The caller line: names, program, node and speed. */
static void draw_caller_line(int& column)
{
    DoorState& door = door_state;
    std::string names = drop_info.first_name + " " + drop_info.last_name;
    screen_write_at(column, status_row, names, name_attribute);
    column += static_cast<int>(names.size());
    std::string rest = std::string(" ") + field_mark + door.program_title + " " + door.program_version + " " +
                       field_mark + "Node " + std::to_string(door.node) +
                       (door.local_mode ? std::string(" Local") : " " + std::to_string(drop_info.caller_baud));
    screen_write_at(column, status_row, rest, status_attribute);
}

/* The help line: the function keys, the graphics file kind and the serial driver. */
static void draw_help_line(int column)
{
    std::string text = std::string("F1 Help ") + field_mark + "F2 Chat " + field_mark + "F7 +2 " + field_mark +
                       "F8 -2 " + field_mark + "F10 Kick Off" + field_mark +
                       (drop_info.graphics == 1 ? ".ASC" : ".ANS") + " " + field_mark + door_state.driver_name + " ";
    screen_write_at(column, status_row, text, status_attribute);
}

/* Draw the status line of the current mode into row 25. */
static void draw_status_line()
{
    screen_write_at(1, status_row, std::string(screen_columns, ' '), status_attribute);
    int column = 1;
    if (door_state.status_mode == 1)
        draw_caller_line(column);
    else
        draw_help_line(column);
    door_state.clock_text.clear();
}

/* Test the limits; when the pass count comes round to 1, redraw the status line if asked and put the window right. */
void status_upkeep()
{
    DoorState& door = door_state;
    door.poll_count++;
    if (timer_expired(door.time_limit_timer))
        forced_exit(ExitReason::time_limit);
    if (!door.local_mode && !line_carrier())
        forced_exit(ExitReason::carrier_lost);
    if (door.poll_count > status_poll_wrap)
        door.poll_count = 0;
    if (door.poll_count != 1)
        return;
    ConsoleScreen& screen = console_screen;
    int column = screen.cursor_x, row = screen.cursor_y;
    uint8_t attribute = screen.attribute;
    if (door.status_redraw) {
        door.status_redraw = false;
        draw_status_line();
    }
    screen.attribute = attribute;
    if (screen.window_left != 1 || screen.window_top != 1 || screen.window_right != screen_columns ||
        screen.window_bottom != window_bottom)
        screen_set_window(1, 1, screen_columns, window_bottom);
    screen.cursor_x = column;
    screen.cursor_y = row > window_bottom ? window_bottom : row;
}

/* The kick-off: the caller is told, then the visit ends through the exit-hook chain. */
void kick_off(const std::string& reason)
{
    log_message(reason);
    line_begin_farewell();
    write_line("");
    write_line("Returning TO BBS, please stAND-by....");
    end_program(0);
}

/* F10 waiting among the console's keys, taken out of turn: the kick-off at once; the other keys keep their turn. */
void kick_off_if_asked()
{
    if (console_take_extended_key(scan_f10))
        kick_off(sysop_kick_off);
}

/* A sysop function key F1 to F10; the key wait receives 0, or 3 after a chat. */
uint8_t sysop_key(int function_key)
{
    DoorState& door = door_state;
    switch (function_key) {
    case 1:
        door.status_mode = door.status_mode == 1 ? 2 : 1;
        door.poll_count = 0;
        door.status_redraw = true;
        status_upkeep();
        return 0;
    case 2:
        if (door.chat_running)
            return 0;
        door.chat_running = true;
        sysop_chat();
        door.chat_running = false;
        return 3;
    case 7: adjust_time(120); return 0;
    case 8: adjust_time(-120); return 0;
    case 10: kick_off(sysop_kick_off);
    default: return 0;
    }
}

/* Move the visible time limit; the minutes written back to the drop file stay. */
void adjust_time(int32_t seconds)
{
    CountdownTimer& timer = door_state.time_limit_timer;
    timer_start(timer, timer_seconds_left(timer) + seconds);
}

/* A new chat line; the half of the chat area ahead of the cursor is cleared first. */
static void chat_new_line(bool line_end)
{
    if (screen_row() == 24) {
        clear_rows(1, 19, 21);
        goto_xy(1, 19);
        write_text(std::string(1, chat_mark));
    } else if (line_end) {
        write_line("");
    }
    if (screen_row() == 22) {
        clear_rows(1, 22, 24);
        goto_xy(1, 22);
    }
}

/* The chat's heading and its empty area. */
static void open_chat()
{
    goto_xy(1, 19);
    set_colours(0, 11);
    write_text(" With a blinding FLASH! A higher power appears before you!");
    for (char c : std::string("[ESC] to exit."))
        screen_put(static_cast<uint8_t>(c));
    clear_to_eol();
    set_colours(7, 0);
    clear_rows(1, 20, 24);
    goto_xy(1, 20);
    write_text(std::string(1, chat_mark));
    set_colour(11);
}

struct ChatLine {
    int wrap_column = 0;        // the column after the last blank of the line; 0 before any
    std::string word;           // the word being typed
    bool from_caller = false;   // whose keys are being shown
};

/* Enter in the chat: a new line, or a wrap to the top half from row 24. */
static void chat_enter(ChatLine& chat)
{
    if (screen_row() > 23) {
        chat_new_line(false);
    } else {
        write_text("\n");
        if (screen_row() == 22)
            chat_new_line(false);
        write_text(std::string(1, chat_mark));
    }
    chat.wrap_column = 0;
    chat.word.clear();
}

/* Past column 75 the unfinished word moves to a new line. */
static void chat_wrap(ChatLine& chat)
{
    if (chat.wrap_column == 0) {
        chat_new_line(true);
        return;
    }
    while (screen_column() > chat.wrap_column)
        write_text("\b \b");
    chat_new_line(true);
    write_text(chat.word);
}

/* One key of the chat, echoed on both sides in the colour of whoever typed it. */
static void chat_key(ChatLine& chat, uint8_t key)
{
    if (door_state.key_from_caller != chat.from_caller) {
        chat.from_caller = door_state.key_from_caller;
        set_colour(chat.from_caller ? 14 : 11);
    }
    write_text(std::string(1, static_cast<char>(key)));
    if (key == key_backspace) {
        write_text(" \b");
        if (!chat.word.empty())
            chat.word.pop_back();
    } else if (key == key_enter) {
        chat_enter(chat);
    } else if (key == ' ') {
        chat.wrap_column = screen_column();
        chat.word.clear();
    } else {
        chat.word += static_cast<char>(key);
    }
    if (screen_column() > chat_wrap_column)
        chat_wrap(chat);
}

/* The chat between sysop and caller, until the sysop or the caller presses ESC. */
void sysop_chat()
{
    open_chat();
    ChatLine chat;
    uint8_t key;
    do {
        key = get_key();
        chat_key(chat, key);
    } while (key != key_escape);
    set_colours(7, 0);
    clear_rows(1, 19, 24);
}
