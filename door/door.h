// The door layer of oqua: the visit's frame between the host game, the
// caller's line and the sysop's console. Every character the game shows passes
// send_char's tests (a text's runs a stretch at a time), every key comes from
// the key wait; both test the visit's limits. Texts are byte strings in code
// page 437 that carry the host game's colour codes (a backtick and one
// character).
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <string>
#include <string_view>

#include "game/records/player_record.h"

struct Replacement;   // platform/platform.h: what a shared file's replacement could not keep

// Ticks of the PC day clock: 18.2 a second, 1,573,040 a day, 0 at midnight.
constexpr int32_t ticks_per_day = 1573040;
constexpr int64_t ticks_in_tick_seconds = 1675;   // the tick rate of the timers: 1675 ticks in
constexpr int64_t tick_seconds = 92;              // 92 seconds, 18.2 a second
// The console's text screen: 80 columns of 25 rows, the last one the status line.
constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
// ANSI colour 0-7 <-> PC colour 0-7, either way: the two palettes' orders.
inline constexpr uint8_t ansi_pc_colour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

/* Eight bytes at a time: the lowest byte of word below limit (1 to 128) has its high bit set in the
 * answer, which is 0 when no byte is below it; bytes above the lowest may be marked wrongly. */
constexpr uint64_t bytes_below(uint64_t word, uint8_t limit)
{
    constexpr uint64_t ones = 0x0101010101010101u;
    constexpr uint64_t highs = 0x8080808080808080u;
    return (word - ones * limit) & ~word & highs;
}
constexpr int64_t ms_per_day = 86400000;
constexpr int inactivity_seconds = 180;       // the keyboard time-out: seconds without a character from the caller
constexpr uint8_t scan_f1 = 0x3B;             // the DOS keyboard's scan code of F1; F2 to F10 follow it
constexpr uint8_t scan_f10 = 0x44;            // F10, the sysop's kick-off key
constexpr uint16_t status_poll_wrap = 1000;   // passes of the status upkeep before its count comes round to 1 again
constexpr uint8_t key_backspace = 8;          // BS: the DOS keyboard's Backspace, and the caller's DEL
constexpr uint8_t key_enter = 13;             // CR: Enter
constexpr uint8_t key_escape = 27;            // ESC
constexpr int lone_escape_ms = 50;            // an ESC on the console with nothing after it this long is the ESC key

struct CountdownTimer {
    int32_t start_tick = 0;   // day tick when started
    int32_t end_tick = 0;     // start_tick + duration in ticks, not wrapped at midnight
};

enum class ExitReason { time_limit, carrier_lost, keyboard_timeout };

// The drop file INFO.<node>, line by line.
struct DropInfo {
    uint16_t player_number = 0;   // line 1; record number in the host's player file, from 0
    uint8_t graphics = 0;         // line 2; 1 plain text, 3 ANSI colour
    bool rip = false;             // line 3; "RIP YES"
    bool has_fairy = false;       // line 4; "FAIRY YES"; the game's Water Pixie
    int32_t minutes_left = 0;     // line 5; minutes of the visit
    std::string handle;           // line 6; the player's name in prompts, news and mail
    std::string first_name;       // line 7; status line only
    std::string last_name;        // line 8; status line only
    uint8_t com_port = 0;         // line 9; 0 local, 1-8 COM1-COM8
    int32_t caller_baud = 0;      // line 10; status line only
    int32_t port_baud = 0;        // line 11; carried through
    bool use_fossil = false;      // line 12; "FOSSIL" (the BBS's line on stdin/stdout) or "INTERNAL"
    std::string host_status;      // line 13; the host's own word, carried through
    bool clean_mode = false;      // line 14; "CLEAN MODE ON"
};

struct DoorState {
    // Visit
    std::string module_dir;            // directory of the program, ending in '/'
    std::string node_text;             // first parameter as typed; names the drop file
    uint8_t node = 0;                  // first parameter as a number; 0 shown as 1
    std::string host_dir;              // second parameter, '/' appended unless empty or ending in '/', '\' or ':'
    std::string player_file_path;      // host_dir + "PLAYER.DAT"
    std::string drop_file_path;        // host_dir + "INFO." + node_text
    bool local_mode = false;           // no caller's line: the console is the caller
    bool ansi_colour = false;          // colour sequences are sent (graphics other than 1)
    uint8_t port_index = 0;            // COM1-COM8 as 0-7
    bool drop_file_read = false;       // the drop file was read and is written back at the end
    bool port_open = false;            // the caller's line was taken over and is restored at the end
    bool record_loaded = false;        // the player record is in memory and is saved at shutdown
    uint64_t player_file_device = 0;   // the player file the record was read from, where it goes back
    uint64_t player_file_inode = 0;
    int player_lock_fd = -1;           // Oqua<n>.in, held until the record and the drop file are back; -1 none
    bool player_elsewhere = false;     // another node has this player: this visit writes no record
    CountdownTimer inactivity_timer;   // 180 seconds without a character from the caller
    CountdownTimer time_limit_timer;   // the visible time limit; moved by F7 and F8
    CountdownTimer minutes_timer;      // the minutes written back to the drop file
    int multitasker = 0;               // 0-5; always 0 on Linux (no DESQview, Windows, OS/2, NT)
    std::string program_title;         // = "Oquarine" // status line, usage message (max 60)
    std::string program_version;       // = "2.1"      // status line (max 10)
    std::string driver_name;           // "Fossil" or "UART"; status line
    // Output
    uint8_t current_colour = 7;       // foreground last selected
    uint8_t current_background = 0;   // background last selected
    uint8_t last_colour = 99;         // foreground last sent by set_colour; 99 = none
    uint8_t line_counter = 1;         // lines written since the page began
    bool page_pause = true;           // "<More>" after 23 lines
    // Input and limits
    bool key_from_caller = false;       // the last key of the key wait came from the caller
    uint16_t poll_count = 0;            // passes through the poll loops
    bool forced_exit_running = false;   // a limit found again while the forced exit runs only ends the program
    // Sysop console
    int status_mode = 1;          // 1 caller line, 2 help line
    bool status_redraw = true;    // draw the status line at the next due upkeep
    uint16_t clock_delay = 0;     // calls of the clock still to skip; 10 after start-up
    std::string clock_text;       // the clock text last written (max 11)
    int32_t clock_seconds = -1;   // the seconds left that clock_text shows
    bool chat_running = false;    // a sysop chat is in progress
};

extern DoorState door_state;   // the one visit of this run
extern DropInfo drop_info;     // the drop file as read, changed by the game, written back
extern PlayerRecord player;    // the caller's own record of the host's player file

// visit.cpp
void door_start(int argc, char** argv);         // command line, drop file, line, timers, banner
[[noreturn]] void end_for_want_of_console();    // a local visit without a console: no key can ever come
void door_shutdown();                           // the normal end of the door layer
std::string serial_device_path(int com_port);   // an INTERNAL port's device: $OQUA_COM<n>, else /dev/ttyS<n-1>
std::string caller_line_text();                 // the line drop_info names, in words for the sysop

// command_line.cpp
void read_command_line(int argc, char** argv);   // node, host directory and file names; the usage lines end a bad one
std::string bare_start_problem(const char* argv0);   // the log line of a start by a bare name
std::string check_hint();                            // " oqua --check NODE LORD_DIR says more." for this command line

// program_directory.cpp
std::string program_directory(const char* argv0);   // argv[0]'s directory, ending in '/'; empty for a bare name

// drop_file.cpp
constexpr int drop_lines = 14;   // the lines of INFO.<node>
void read_drop_file();           // or the "NOT found" end
bool read_drop_lines(std::string lines[drop_lines], int& count, std::string& problem,
                     bool& missing);   // as a visit reads them, nothing changed; false with what is wrong
void parse_drop_lines(const std::string lines[drop_lines]);   // the conversions of each line
void format_drop_lines(std::string lines[drop_lines]);        // the lines as written back
bool write_drop_file();                                       // false when it could not be written
void report_drop_file_unwritten();   // the "NOT found" line for a write-back that failed, with errno's words

// player_file.cpp
void load_player_record();   // record player_number of player_file_path
void save_player_record();   // back into the file it was read from
void abort_save();           // the save of the forced exits

// player_lock.cpp
bool try_player_lock(std::string& node);   // this node claims the player; false: held on node, or errno
void lock_player();                        // before the record is loaded: claimed, or the visit ended
void unlock_player();                      // the claim removed and let go once the record and drop file are back

// exit_hooks.cpp
void add_exit_hook(void (*action)());           // run last-added first when the program is ended
void add_door_hook(void (*action)());           // the door's own hook, below every one added later
void remove_door_hooks();                       // the door's hook and every one added after it taken off
[[noreturn]] void end_program(int exit_code);   // run the exit-hook chain, then exit
[[noreturn]] void end_at_once(int exit_code);   // exit without the chain: the door's end has given everything back
[[noreturn]] void end_with_report(const std::string& report);   // the report for the sysop, then the chain; exit code 1
[[noreturn]] void fatal_file_error(int error_number, const char* action,
                                   const std::string& path);   // a failed file operation reported, then the chain

// wait_timing.cpp
void release_time_slice();   // block until input, a limit or the clock is due; 1 s at most
void wait_for_room();        // the same while the caller's line takes no output, until it takes some

// banner.cpp
void show_start_banner();   // the box crediting the door interface, on both sides

// output.cpp
void send_char(uint8_t c);                // the single path of every character
void send_alone(uint8_t c, bool echo);    // one character through the limits; echo false: the door's own sequence
void write_text(std::string_view text);   // colour codes interpreted, no line end
void write_line(std::string_view text);   // with CR LF and the page count
void more_prompt();                       // "<More>" until a key, then a fresh page
void clear_screen();                      // both screens cleared, a new page
void clear_to_eol();                      // from the cursor to the line's end, both sides
void goto_xy(int column, int row);        // the cursor on both sides; the page count follows the row
void set_colour(int colour);              // a foreground on both sides; the colour already selected is not sent again
void set_background(int colour);          // a background on both sides; 8 to 15 stand for 0 to 7
void set_colours(int foreground, int background);   // both in one sequence; last_colour left as it is
void show_key_marker(char key, int bracket_colour,
                     int key_colour);   // the menu-key marker: the key between angle brackets
void clear_rows(int column, int first_row,
                int last_row);   // rows first to last from column on; nothing when first is past last
void clear_local_screen();       // the console's text window only, nothing sent

// colour_codes.cpp
constexpr size_t foreground_sequence_length = 7;     // ESC [ 0 ; 3 n m, or 1 for a bright colour
extern const std::array<int8_t, 256> code_colours;   // the colour each code character names, -1 for none
extern const std::array<std::array<char, foreground_sequence_length>, 16> foreground_sequences;
int code_column(std::string_view digits);   // a "`*nn" code's column; -1 when it does not convert

/* The colour a code character names, or -1; no letter names one, so case does not count. */
inline int colour_of_code(char code)
{
    return code_colours[static_cast<uint8_t>(code)];
}

/* The caller's sequence that selects a foreground 0-15. */
inline std::string_view foreground_sequence(int colour)
{
    return std::string_view(foreground_sequences[colour & 15].data(), foreground_sequence_length);
}

// quiet_text.cpp
size_t write_quietly(std::string_view text,
                     std::string_view line_end);   // as far as the text goes quietly, made at once; how far

// text_runs.cpp
void text_runs_begin();   // a text or a run: the clock frozen, nothing allowed yet
void send_run(const uint8_t* bytes, size_t count, bool echo);   // plain characters, quiet stretches as blocks
void text_runs_spend();                                         // a character goes alone: what was allowed is spent
void text_runs_end();                                           // the clock thawed, what was allowed spent
size_t text_runs_allowance();   // under a text's reading: passes that may go quietly now, none when one is due
void text_runs_pass_quietly(size_t passes);          // passes text_runs_allowance allowed, counted
void echo_run(const uint8_t* bytes, size_t count);   // the console's share of plain characters
bool echo_keeps_cursor_only();   // shown characters only move the console's cursor: no cells, no sequence half read

// input.cpp
int32_t seconds_to_ticks(int32_t seconds);                  // never more than one day
int32_t ticks_to_seconds(int32_t ticks);                    // day-clock ticks as seconds
void timer_start(CountdownTimer& timer, int32_t seconds);   // the given seconds from now
bool timer_expired(const CountdownTimer& timer);            // true once the timer's end has passed
int32_t timer_seconds_left(const CountdownTimer& timer);    // whole seconds, never negative
int32_t timer_ticks_left(const CountdownTimer& timer);      // never negative
//
// Which key reader to call:
//   get_key            the game's key at a menu or prompt: the keyboard time-out tested, the page begun anew
//   read_filtered_key  a key of typed text (read_line): get_key, anything but BS, TAB, CR and 32-126 read as "."
//   wait_key           the key wait under get_key, either side, limits and status line kept; not for the game itself
//   read_local_key     the key wait's console key, F1-F10 acted on; not for the game itself
//   console_get_key    console_keys.cpp's raw queue (a byte, or 0 and a scan code); read_local_key's alone
//   term_read_key      platform/: the setup program's and monster editor's own terminal; never in the door
int poll_caller();             // a character from the caller, or -1
uint8_t read_local_key();      // a console key; 0 for extended keys
uint8_t wait_key();            // a key from either side
uint8_t get_key();             // a key the reader has seen the page for
uint8_t read_filtered_key();   // BS, TAB, CR and 32-126; anything else reads as "."
std::string read_line();       // an edited line, echoed, ended by Enter; 255 characters kept
bool convert_number(const std::string& text, int32_t& value);   // the number rule; false leaves 0
int16_t read_integer();                                         // a line as a 16-bit signed number
uint16_t read_word();                                           // a line as a 16-bit unsigned number
int32_t read_long();                                            // a line as a 32-bit signed number
void press_any_key();                                           // "Press any key to continue." until a key, then wiped
[[noreturn]] void
forced_exit(ExitReason reason);   // a limit ends the visit: abnormal-exit save, the sysop's line, the chain

// sysop.cpp
void status_clock_hold();                                // the clock's next ten calls skipped
size_t status_quiet_passes();                            // characters from now the clock and upkeep only count
void status_count_passes(size_t count);                  // count that many, as the clock and upkeep would
size_t status_quiet_waits(size_t step, size_t calls);    // key-wait passes of that shape that only count
void status_count(size_t counts, size_t calls);          // counts and clock calls, as the upkeep and clock would
void status_clock();                                     // the time-left clock on row 25
void status_upkeep();                                    // limits, and the status line when due
bool status_clock_shown();                               // the clock, asked now, would find its text already shown
uint8_t sysop_key(int function_key);                     // F1-F10; 0, or 3 after a chat
void adjust_time(int32_t seconds);                       // move the visible time limit; the drop file's minutes stay
void sysop_chat();                                       // until the sysop or the caller presses ESC
[[noreturn]] void kick_off(const std::string& reason);   // F10 or a signal: the reason logged, the farewell, the chain
void kick_off_if_asked();   // F10 among the console's waiting keys, out of turn: the kick-off

// log.cpp
//
// The sysop's lines: routine ones on the console only, the rest also in the
// sysop's log on standard error, "oqua node N: " first, never on the caller's line.
void log_start();                              // closed standard descriptors get /dev/null
void log_mode_chosen(bool stdio_is_caller);    // the drop file has said whose stdio is
void local_message(const std::string& text);   // a line on the console only
void log_message(const std::string& text);     // a line in the sysop's log only
void sysop_message(const std::string& text);   // a line on the console and in the log
void report_replacement(const Replacement& notes, const std::string& shared);   // a link, a group, a directory
void log_release();   // the console gave its terminal back: the lines kept back written

// screen.cpp
//
// The sysop's console: an 80x25 text screen in memory, a character and a PC
// attribute byte (background in the high nibble) per cell. Columns and rows
// count from 1. The window confines teletype output; row 25 is the status line.
struct ConsoleScreen {
    uint8_t chars[screen_rows][screen_columns];   // code page 437 character of each cell, [row - 1][column - 1]
    uint8_t attrs[screen_rows][screen_columns];   // PC attribute of each cell
    int cursor_x = 1, cursor_y = 1;               // absolute column 1-80 and row 1-25
    int window_left = 1, window_top = 1, window_right = screen_columns, window_bottom = screen_rows;   // absolute
    uint8_t attribute = 7;    // the attribute teletype output and clears write with
    bool changed = true;      // cells or cursor changed since the terminal was last drawn
    bool cells_kept = true;   // false once no console will ever show the cells: cursor, window and attribute go on
};
extern ConsoleScreen console_screen;

void screen_reset();                                       // blank, grey on black, whole window; ansi_reset too
void screen_put(uint8_t c);                                // teletype: CR, LF, BS, BEL handled; scrolls the window
void screen_put_run(const uint8_t* bytes, size_t count);   // screen_put of each byte
size_t screen_put_cells(const uint8_t* bytes, size_t count,
                        uint32_t stop_controls);                     // shown bytes up to the window's edge; how many
bool screen_advance_line(size_t count, std::string_view line_end);   // without cells: shown bytes, then CR LF
size_t screen_advance(const uint8_t* bytes, size_t count,
                      uint32_t stop_controls);   // without cells: the cursor over shown bytes, CR, LF, BS at once
void screen_clear_window();                      // blank in the current attribute, cursor at the top left
void screen_clear_eol();                         // to the window's right edge; the cursor stays
void screen_goto(int column, int row);           // relative to the window, clipped
int screen_column();                             // cursor column in the window
int screen_row();                                // cursor row in the window
void screen_set_window(int left, int top, int right,
                       int bottom);       // absolute coordinates, cursor at its top left; an impossible one ignored
void screen_set_foreground(int colour);   // 0-15, the attribute's low nibble
void screen_set_background(int colour);   // 0-7, the attribute's high nibble; blink stays
void screen_write_at(int column, int row, const std::string& text, uint8_t attribute);   // direct, no cursor
void screen_stop_keeping_cells();   // no console will show them: cursor, window, attribute only

// ansi.cpp
bool ansi_in_text();                                     // outside a sequence: the next byte is text
void ansi_put(uint8_t c);                                // the local ANSI interpreter writing the screen
void ansi_put_run(const uint8_t* bytes, size_t count);   // ansi_put of each byte
void ansi_reset();                                       // forget a half-read sequence and the rendition

// console.cpp
//
// Where the sysop sees the screen: a real terminal (OQUA_CONSOLE, or stdin and
// stdout when they are a terminal and not the caller's line), or nowhere.
void console_open(bool stdio_is_caller);               // choose the terminal, raw mode; headless if none
bool console_headless();                               // nothing drawn, no local key can arrive
void console_terminal_size(int& rows, int& columns);   // as the terminal says; unchanged when it cannot
uint8_t console_erase_key();                           // the terminal's erase key, the DOS keyboard's BS
int console_fd();                                      // the terminal to poll for keys, -1 when headless
void console_send(const std::string& bytes);           // to the terminal; one that has gone leaves the console headless
void console_beep();                                   // BEL: the terminal's bell
void console_release_terminal();                       // settings back, own descriptor closed; headless after
void console_close();                                  // clear, restore the terminal, no key left waiting

// console_draw.cpp
void console_draw();                           // bring the terminal up to the screen in memory
void console_draw_before_key(bool answered);   // the same, at most 25 times a second while answered
void console_drawing_lost();                   // what the terminal shows is not known: the next drawing is whole
void console_drawing_reset();                  // a new terminal: 80x25 until asked, nothing shown

// console_keys.cpp
void console_read_input();                           // take what the terminal sent; decode keys
bool console_key_waiting();                          // a key is ready; a lone ESC becomes the ESC key after its 50 ms
bool console_sequence_pending();                     // bytes of an unfinished key wait for the rest or a time-out
uint8_t console_get_key();                           // DOS keyboard: a byte, or 0 and then a scan code
bool console_take_extended_key(uint8_t scan_code);   // that key from among the waiting ones, out of turn; false if none
void console_keys_drop_pending();                    // bytes of a terminal that has gone or is new, dropped
void console_keys_reset();                           // no key waiting, nothing half decoded
void console_keys_feed(const std::string& bytes, int64_t now_ms);   // bytes sent at now_ms (console_read_input's)

// line.cpp
//
// The caller's line. Output is buffered and flushed before every wait and
// when full; it is dropped only once an end's farewell has had its two
// seconds. Carrier is what the line last reported. A backend moves the bytes
// (SQLite's io methods are the model): the descriptors of line_fd.cpp, or
// the tests' memory; the buffer and every rule stay in line.cpp.
enum class LineKind { none, stdio, device, memory };
struct LineSettings {
    int32_t speed = 0;
    char parity = 'N';
    int data_bits = 8;
    int stop_bits = 1;
};
struct LineBackend {
    long (*write)(const uint8_t* bytes, size_t count);   // bytes the line took now, 0 when full; -1 + errno
    int (*read_byte)();                                  // the next byte received, or -1
    bool (*input_waiting)();                             // bytes received and not yet taken
    void (*wait)(int timeout_ms);        // the key wait's block: input, room for output, the console, a hang-up
    void (*wait_room)(int timeout_ms);   // the same while output waits for room
    bool (*flush)(int timeout_ms);       // until the line takes more output; false once it hung up
    void (*close)();                     // the line given back as it was taken over
    int64_t (*clock_ms)();               // the clock its waits are timed by
};

void line_open(LineKind kind, const LineBackend& backend);   // a backend's line in use, nothing buffered
void line_lost();                                            // the backend saw the caller go
bool line_put(uint8_t c);                                    // false when the buffer is full and c was not taken (yet)
size_t line_room();   // bytes the buffer takes without a write; 0 after a failed write
void line_put_run(const uint8_t* bytes, size_t count);   // bytes that line_room said fit
uint8_t* line_free_space();            // where line_room's bytes may be made in place; none without a line
void line_queue_made(size_t count);    // that many bytes made there are queued
bool line_flush(int timeout_ms);       // false when the line failed or stayed full
int line_get();                        // a received byte (DEL as BS, a LF alone as CR), or -1
bool line_input_waiting();             // bytes from the caller received and not yet taken
bool line_carrier();                   // the caller is connected, as the line last reported
bool line_failed();                    // a write failed other than by hang-up
bool line_output_waits();              // bytes wait in the buffer for the line
void line_wait(int timeout_ms);        // poll the line and the console
void line_wait_room(int timeout_ms);   // the same while output waits, until the line takes some
void line_begin_farewell();            // an end has begun: waits end two seconds from the first call
bool line_farewell_begun();            // true once an end has begun its farewell
void line_close();                     // send what is buffered, restore, close

// line_fd.cpp
extern const LineBackend descriptor_line;         // the caller's line on descriptors; with none open, the console alone
bool line_open_stdio();                           // FOSSIL: the BBS's line on stdin/stdout
bool line_open_device(const std::string& path);   // INTERNAL: a serial device
bool is_hang_up_error(int error_number);          // the error says the other end has gone
bool line_receive_error();                        // a read failed, input discarded; true once
int line_fd();                                    // to poll, -1 for none

// serial.cpp
bool serial_take_over(int fd, LineSettings& settings);   // save settings, clear HUPCL, raw mode
void serial_restore(int fd);                             // the saved settings back, HUPCL kept clear
bool serial_modem_control(int fd);                       // a serial port without CLOCAL whose DCD can be read
bool serial_carrier(int fd);                             // DCD; true when the modem lines cannot be read

// clock.cpp
struct ClockSource {
    int32_t (*ticks)();                // the day tick count now
    void (*pause)(int milliseconds);   // a pause, once the line has been flushed
};
int32_t day_ticks();               // 0 at local midnight, 18.2 a second
int32_t ticks_of_ms(int64_t ms);   // a time of day in milliseconds as ticks, wrapped at a day
void sleep_ms(int milliseconds);   // buffered output sent first; a signal that ends the visit cuts it short
void local_date(int& year, int& month, int& day);   // today's local calendar date
void clock_use(const ClockSource* source);          // ticks and pauses from there; nullptr: the system's clocks
int64_t monotonic_ms();                             // the real monotonic clock, for bounded waits
void clock_freeze();                                // one reading answers every later one until clock_thaw
void clock_thaw();                                  // readings follow the clock again
bool clock_is_frozen();                             // one reading answers every reading

// signals.cpp
void install_signal_handlers();                     // SIGHUP, SIGTERM, SIGINT set flags; SIGPIPE, SIGXFSZ ignored
extern volatile sig_atomic_t hangup_signalled;      // SIGHUP: the carrier was lost
extern volatile sig_atomic_t terminate_signalled;   // SIGTERM, SIGINT (its number): end like the kick-off key
void act_on_signals();                              // from send_char and the key wait: the ends the flags ask for
bool signal_ends_visit();                           // a SIGHUP, SIGTERM or SIGINT not yet acted on
int door_poll(struct pollfd* fds, nfds_t count,
              int timeout_ms);   // every wait of the door: -1 + EINTR for such a signal
