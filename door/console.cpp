/* The sysop's console on a real terminal, or nowhere (headless).
 *
 * Drawing: the terminal is brought up to the 80x25 screen in memory, cell by
 * cell, only where it differs from what was last drawn; PC attributes become
 * SGR colours and code page 437 becomes UTF-8. A terminal smaller than 80x25
 * shows the top-left part, with the status line (row 25) on its last row.
 *
 * Keys: the DOS keyboard's convention, a byte or 0 followed by a scan code.
 * Bytes from the terminal wait in `pending` until they make whole keys: an
 * escape sequence is held until it is complete, so that a sequence split
 * across reads never reaches the game as letters; a lone ESC is the ESC key
 * once 50 ms pass without more.
 */

#include "door/door.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr uint8_t escape = 0x1B;
constexpr uint8_t backspace = 8;
constexpr int64_t lone_escape_ms = 50;        // an ESC with nothing after it for this long is the ESC key
constexpr int64_t stale_sequence_ms = 1000;   // a sequence still unfinished after this long is dropped
constexpr int64_t size_check_ms = 500;        // how often the terminal's size is asked while drawing
constexpr int write_patience_ms = 1000;       // a terminal that takes nothing for this long is redrawn later
constexpr size_t forward_move_bytes = 4;      // ESC [ n C: unchanged cells cheaper to draw again than this
constexpr int64_t answered_draw_ms = 40;      // a key wait answered at once draws at most this often

struct ConsoleTerminal {
    int in_fd = -1;                 // keys come from here; -1: headless
    int out_fd = -1;                // the screen is drawn here
    bool own_fd = false;            // opened from OQUA_CONSOLE, closed at the end
    struct termios saved;           // the terminal's settings before raw mode
    uint8_t erase_key = 0x7F;       // the terminal's erase key, which is the DOS keyboard's BS
    int rows = screen_rows;         // the terminal's size
    int columns = screen_columns;
    int64_t size_checked_ms = -size_check_ms;
    bool shown_valid = false;       // shown_* hold what the terminal displays
    uint8_t shown_chars[screen_rows][screen_columns];
    uint8_t shown_attrs[screen_rows][screen_columns];
    std::string pending;            // bytes read that do not make a whole key yet
    int64_t pending_ms = 0;         // when bytes were last added to pending
    std::string keys;               // decoded keys, oldest first
    std::string drawing;            // the bytes of the last drawing; its room serves the next
    int64_t drawn_ms = 0;           // when the terminal was last brought up to the screen
};

static ConsoleTerminal terminal;    // the one console of this run

/* Unicode for each byte of code page 437, as the PC's character set showed it. */
static const uint16_t cp437_unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct FunctionKey {
    const char* sequence;   // what the terminal sends, ESC included
    uint8_t scan_code;      // what the DOS keyboard gave after the 0
};

/* F1-F10 as xterm, vt220 and the Linux console send them. */
static const FunctionKey function_keys[] = {
    {"\x1bOP", 0x3B},   {"\x1bOQ", 0x3C},   {"\x1bOR", 0x3D},   {"\x1bOS", 0x3E},
    {"\x1b[11~", 0x3B}, {"\x1b[12~", 0x3C}, {"\x1b[13~", 0x3D}, {"\x1b[14~", 0x3E},
    {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40}, {"\x1b[18~", 0x41}, {"\x1b[19~", 0x42},
    {"\x1b[20~", 0x43}, {"\x1b[21~", 0x44},
    {"\x1b[[A", 0x3B},  {"\x1b[[B", 0x3C},  {"\x1b[[C", 0x3D},  {"\x1b[[D", 0x3E},  {"\x1b[[E", 0x3F},
};

/* Tell the sysop why there is no console; the message goes where the sysop's lines go without one. */
static void report_no_console(const char* path, int error_number)
{
    sysop_message(std::string("The console ") + path + " cannot be used (" + std::strerror(error_number) +
                  "); running without a console");
}

/* Write all of bytes to the terminal; false when it would take nothing for too long or failed. */
static bool write_all(const std::string& bytes, bool& lost)
{
    size_t done = 0;
    int waited = 0;
    lost = false;
    while (done < bytes.size()) {
        ssize_t n = write(terminal.out_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && waited < write_patience_ms) {
            struct pollfd p = {terminal.out_fd, POLLOUT, 0};
            poll(&p, 1, 50);
            waited += 50;
        } else {
            lost = !(n < 0 && errno == EAGAIN);
            return false;
        }
    }
    return true;
}

/* Give the terminal back: settings restored, our own descriptor closed; the console is headless after. */
static void release_terminal()
{
    tcsetattr(terminal.in_fd, TCSANOW, &terminal.saved);
    if (terminal.own_fd)
        close(terminal.in_fd);
    terminal.in_fd = -1;
    terminal.out_fd = -1;
    terminal.own_fd = false;
    terminal.shown_valid = false;
    terminal.pending.clear();
}

/* Send bytes to the terminal; a terminal that has gone away leaves the console headless. */
static void send_to_terminal(const std::string& bytes)
{
    bool lost = false;
    if (write_all(bytes, lost))
        return;
    terminal.shown_valid = false;
    if (lost)
        release_terminal();
}

/* Raw mode for the sysop's keyboard: every key as it is typed, reads that never block. */
static bool enter_raw_mode()
{
    if (tcgetattr(terminal.in_fd, &terminal.saved) != 0)
        return false;
    struct termios raw = terminal.saved;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~OPOST;
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(terminal.in_fd, TCSANOW, &raw) != 0)
        return false;
    cc_t erase = terminal.saved.c_cc[VERASE];
    terminal.erase_key = erase == _POSIX_VDISABLE ? 0x7F : erase;
    return true;
}

/* Choose the console's terminal: OQUA_CONSOLE, else stdin and stdout when they are a terminal and not the caller's. */
void console_open(bool stdio_is_caller)
{
    if (terminal.in_fd >= 0)
        return;
    std::string keys = terminal.keys;
    terminal = ConsoleTerminal();
    terminal.keys = keys;
    const char* path = std::getenv("OQUA_CONSOLE");
    if (path && *path) {
        int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || !isatty(fd)) {
            int error_number = fd < 0 ? errno : ENOTTY;
            if (fd >= 0)
                close(fd);
            report_no_console(path, error_number);
            return;
        }
        terminal.in_fd = terminal.out_fd = fd;
        terminal.own_fd = true;
    } else if (!stdio_is_caller && isatty(0) && isatty(1)) {
        terminal.in_fd = 0;
        terminal.out_fd = 1;
    } else {
        return;
    }
    if (!enter_raw_mode()) {
        if (terminal.own_fd)
            close(terminal.in_fd);
        terminal.in_fd = terminal.out_fd = -1;
        terminal.own_fd = false;
        return;
    }
    send_to_terminal("\x1b[?1049h\x1b[?25h\x1b[0m\x1b[2J");
}

/* True when nothing is drawn and no local key can arrive. */
bool console_headless()
{
    return terminal.in_fd < 0;
}

/* The terminal's key side, for poll(); -1 when headless. */
int console_fd()
{
    return terminal.in_fd;
}

/* Ask the terminal's size now and then; a change means drawing everything again. */
static void check_terminal_size()
{
    int64_t now = monotonic_ms();
    if (now - terminal.size_checked_ms < size_check_ms)
        return;
    terminal.size_checked_ms = now;
    struct winsize size;
    int rows = screen_rows, columns = screen_columns;
    if (ioctl(terminal.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
    if (rows != terminal.rows || columns != terminal.columns) {
        terminal.rows = rows;
        terminal.columns = columns;
        terminal.shown_valid = false;
    }
}

/* The screen row shown on terminal row r: the top rows, and the status line on the last one when short. */
static int screen_row_on(int r)
{
    if (terminal.rows >= screen_rows || r < terminal.rows)
        return r;
    return screen_rows;
}

/* The terminal row that shows the cursor's screen row, held inside the terminal. */
static int terminal_row_of(int row)
{
    if (terminal.rows >= screen_rows)
        return row;
    if (row == screen_rows)
        return terminal.rows;
    return std::min(row, std::max(1, terminal.rows - 1));
}

/* Append a number in decimal. */
static void append_number(std::string& out, int n)
{
    char digits[12];
    char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

/* Append one parameter of an SGR sequence, with its separator after the first. */
static void append_parameter(std::string& out, bool& first, int code)
{
    if (!first)
        out += ';';
    first = false;
    append_number(out, code);
}

/* Append the SGR sequence that takes the terminal from attribute from (-1: not known) to attribute
 * to: colours, bright as the 90s, blink. A change of one colour or of blink alone sends only that part;
 * otherwise the sequence sets the whole attribute afresh. */
static void append_attribute(std::string& out, int from, uint8_t to)
{
    int text = ansi_pc_colour[to & 0x07] + ((to & 0x08) ? 90 : 30);
    int back = ansi_pc_colour[(to >> 4) & 0x07] + 40;
    if (from >= 0 && (from & 0x0F) != (to & 0x0F) && (from & 0x70) != (to & 0x70))
        from = -1;
    bool first = true;
    out += "\x1b[";
    if (from < 0)
        append_parameter(out, first, 0);
    if (from < 0 || (from & 0x0F) != (to & 0x0F))
        append_parameter(out, first, text);
    if (from < 0 || (from & 0x70) != (to & 0x70))
        append_parameter(out, first, back);
    if ((from < 0 && (to & 0x80)) || (from >= 0 && (from & 0x80) != (to & 0x80)))
        append_parameter(out, first, (to & 0x80) ? 5 : 25);
    out += 'm';
}

/* How many bytes a code page 437 byte takes as UTF-8. */
static size_t utf8_size(uint8_t c)
{
    uint16_t u = cp437_unicode[c];
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

/* Append a code page 437 byte as UTF-8. */
static void append_utf8(std::string& out, uint8_t c)
{
    uint16_t u = cp437_unicode[c];
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

struct DrawPen {
    int x = 0, y = 0;          // the terminal's cursor; 0 when not known
    int attribute = -1;        // the terminal's attribute; -1 when not known
};

/* Append the cursor's move to terminal row r, column x: forward along the row when it is there already. */
static void append_move(std::string& out, const DrawPen& pen, int r, int x)
{
    out += "\x1b[";
    if (pen.y == r && pen.x > 0 && pen.x < x) {
        append_number(out, x - pen.x);
        out += 'C';
        return;
    }
    append_number(out, r);
    out += ';';
    append_number(out, x);
    out += 'H';
}

/* The bytes that drawing the shown cells row[from..to) again in the pen's attribute costs; SIZE_MAX when
 * one of them has another attribute. */
static size_t redraw_cost(int row, int from, int to, int attribute)
{
    size_t cost = 0;
    for (int x = from; x < to; x++) {
        if (terminal.shown_attrs[row][x] != attribute)
            return SIZE_MAX;
        cost += utf8_size(terminal.shown_chars[row][x]);
    }
    return cost;
}

/* Append the drawing of one cell at terminal row r, column x (from 1): a few unchanged cells before it on
 * the row are drawn again where that is shorter than moving the cursor past them. */
static void draw_cell(std::string& out, DrawPen& pen, int r, int x, uint8_t c, uint8_t attribute)
{
    int row = screen_row_on(r) - 1;
    if (pen.x != x || pen.y != r) {
        bool along_row = pen.y == r && pen.x > 0 && pen.x < x;
        if (along_row && redraw_cost(row, pen.x - 1, x - 1, pen.attribute) <= forward_move_bytes) {
            for (int gap = pen.x - 1; gap < x - 1; gap++)
                append_utf8(out, terminal.shown_chars[row][gap]);
        } else {
            append_move(out, pen, r, x);
        }
    }
    if (pen.attribute != attribute) {
        append_attribute(out, pen.attribute, attribute);
        pen.attribute = attribute;
    }
    append_utf8(out, c);
    pen.y = r;
    pen.x = x < terminal.columns ? x + 1 : 0;
}

/* Append the cells of terminal row r that differ from what the terminal shows; a row that shows what
 * the screen holds is passed over whole. */
static void draw_row(std::string& out, DrawPen& pen, int r)
{
    int row = screen_row_on(r) - 1;
    int width = std::min(terminal.columns, screen_columns);
    const uint8_t* chars = console_screen.chars[row];
    const uint8_t* attrs = console_screen.attrs[row];
    if (terminal.shown_valid && std::memcmp(terminal.shown_chars[row], chars, width) == 0 &&
        std::memcmp(terminal.shown_attrs[row], attrs, width) == 0)
        return;
    for (int x = 0; x < width; x++) {
        if (terminal.shown_valid && terminal.shown_chars[row][x] == chars[x] && terminal.shown_attrs[row][x] == attrs[x])
            continue;
        draw_cell(out, pen, r, x + 1, chars[x], attrs[x]);
        terminal.shown_chars[row][x] = chars[x];
        terminal.shown_attrs[row][x] = attrs[x];
    }
}

/* Bring the terminal up to the screen in memory: changed cells, then the cursor. */
void console_draw()
{
    if (console_headless())
        return;
    check_terminal_size();
    if (terminal.shown_valid && !console_screen.changed)
        return;
    std::string& out = terminal.drawing;
    out.clear();
    if (!terminal.shown_valid)
        out += "\x1b[0m\x1b[2J";
    DrawPen pen;
    int rows = std::min(terminal.rows, screen_rows);
    for (int r = 1; r <= rows; r++)
        draw_row(out, pen, r);
    out += "\x1b[";
    append_number(out, terminal_row_of(console_screen.cursor_y));
    out += ';';
    append_number(out, std::min(console_screen.cursor_x, terminal.columns));
    out += 'H';
    terminal.shown_valid = true;
    console_screen.changed = false;
    terminal.drawn_ms = monotonic_ms();
    send_to_terminal(out);
}

/* Before a key wait: while its answer is already there, the drawing waits, up to 25 times a second,
 * as no one reads faster; a wait that blocks draws first, so the sysop never waits on an old screen. */
void console_draw_before_key(bool answered)
{
    if (answered && terminal.shown_valid && monotonic_ms() - terminal.drawn_ms < answered_draw_ms)
        return;
    console_draw();
}

enum class SequenceEnd { incomplete, complete, none };

/* How far the escape sequence at the start of pending reaches: ESC O x, ESC [ [ x, or ESC [ params final. */
static SequenceEnd sequence_length(const std::string& s, size_t& length)
{
    if (s.size() < 2)
        return SequenceEnd::incomplete;
    if (s[1] == 'O' || (s[1] == '[' && s.size() > 2 && s[2] == '[')) {
        length = s[1] == 'O' ? 3 : 4;
        return s.size() >= length ? SequenceEnd::complete : SequenceEnd::incomplete;
    }
    if (s[1] != '[')
        return SequenceEnd::none;
    size_t i = 2;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F)
        i++;
    if (i == s.size())
        return SequenceEnd::incomplete;
    bool final = s[i] >= 0x40 && s[i] <= 0x7E;
    length = final ? i + 1 : i;
    return SequenceEnd::complete;
}

/* The scan code of a function key's sequence, or 0 for every other extended key. */
static uint8_t function_key_scan(const std::string& sequence)
{
    for (const FunctionKey& key : function_keys)
        if (sequence == key.sequence)
            return key.scan_code;
    return 0;
}

/* How many bytes a UTF-8 sequence starting with lead takes; 0 for a byte that starts none. */
static size_t utf8_length(uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

/* A character typed as UTF-8, as its code page 437 byte; 0 when the PC had no such character. */
static uint8_t cp437_of_utf8(const std::string& s, size_t length)
{
    uint32_t u = static_cast<uint8_t>(s[0]) & (0x7F >> length);
    for (size_t i = 1; i < length; i++)
        u = u << 6 | (static_cast<uint8_t>(s[i]) & 0x3F);
    for (int c = 0x80; c < 256; c++)
        if (cp437_unicode[c] == u)
            return static_cast<uint8_t>(c);
    return 0;
}

/* Decode the escape sequence at the start of pending; false while it may still be completed. */
static bool take_escape(int64_t now)
{
    size_t length = 1;
    SequenceEnd end = sequence_length(terminal.pending, length);
    int64_t quiet = now - terminal.pending_ms;
    if (end == SequenceEnd::incomplete) {
        if (terminal.pending.size() == 1 && quiet >= lone_escape_ms)
            end = SequenceEnd::none;
        else if (quiet >= stale_sequence_ms)
            length = terminal.pending.size();
        else
            return false;
    }
    if (end == SequenceEnd::none) {
        terminal.keys += static_cast<char>(escape);
        terminal.pending.erase(0, 1);
        return true;
    }
    uint8_t scan = function_key_scan(terminal.pending.substr(0, length));
    if (scan != 0) {
        terminal.keys += '\0';
        terminal.keys += static_cast<char>(scan);
    }
    terminal.pending.erase(0, length);
    return true;
}

/* Decode a UTF-8 character at the start of pending; false while its bytes are still arriving. */
static bool take_utf8(int64_t now)
{
    size_t length = utf8_length(static_cast<uint8_t>(terminal.pending[0]));
    if (length == 0) {
        terminal.pending.erase(0, 1);
        return true;
    }
    if (terminal.pending.size() < length) {
        if (now - terminal.pending_ms < stale_sequence_ms)
            return false;
        terminal.pending.clear();
        return true;
    }
    uint8_t c = cp437_of_utf8(terminal.pending, length);
    if (c != 0)
        terminal.keys += static_cast<char>(c);
    terminal.pending.erase(0, length);
    return true;
}

/* Turn what pending holds into keys, as far as it makes whole keys. */
static void decode_pending(int64_t now)
{
    while (!terminal.pending.empty()) {
        uint8_t c = static_cast<uint8_t>(terminal.pending[0]);
        if (c == escape) {
            if (!take_escape(now))
                return;
        } else if (c >= 0x80) {
            if (!take_utf8(now))
                return;
        } else {
            // Ctrl-@ sends NUL, which the PC keyboard gave as an extended key of no use: a NUL
            // among the keys would make the next key read as a scan code (D as F10).
            if (c != 0)
                terminal.keys += static_cast<char>(c == terminal.erase_key ? backspace : c);
            terminal.pending.erase(0, 1);
        }
    }
}

/* Take what the terminal has sent and decode it; a terminal that has hung up leaves the console headless. */
void console_read_input()
{
    if (console_headless())
        return;
    uint8_t buffer[256];
    ssize_t n;
    while ((n = read(terminal.in_fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            terminal.pending.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
            terminal.pending_ms = monotonic_ms();
        }
    }
    bool failed = n < 0 && errno != EAGAIN;
    decode_pending(monotonic_ms());
    struct pollfd p = {terminal.in_fd, POLLIN, 0};
    bool hung_up = poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    if (hung_up || failed)
        release_terminal();
}

/* True when a key is ready; a lone ESC becomes the ESC key here once its 50 ms have passed. */
bool console_key_waiting()
{
    if (terminal.keys.empty() && !terminal.pending.empty())
        decode_pending(monotonic_ms());
    return !terminal.keys.empty();
}

/* True while bytes read from the terminal wait to become a key: the rest of a sequence, or the lone ESC's 50 ms. */
bool console_sequence_pending()
{
    return !terminal.pending.empty();
}

/* The next key in the DOS keyboard's convention; 0 also when no key is waiting. */
uint8_t console_get_key()
{
    if (!console_key_waiting())
        return 0;
    uint8_t key = static_cast<uint8_t>(terminal.keys[0]);
    terminal.keys.erase(0, 1);
    return key;
}

/* Take the extended key of this scan code from among the waiting keys, out of turn; false when none waits. */
bool console_take_extended_key(uint8_t scan_code)
{
    std::string& keys = terminal.keys;
    for (size_t i = 0; i + 1 < keys.size(); i += keys[i] == '\0' ? 2 : 1) {
        if (keys[i] == '\0' && static_cast<uint8_t>(keys[i + 1]) == scan_code) {
            keys.erase(i, 2);
            return true;
        }
    }
    return false;
}

/* A key as if the sysop had typed it; F-keys are pushed as 0 and then the scan code. */
void console_push_key(uint8_t key)
{
    terminal.keys += static_cast<char>(key);
}

/* The terminal's bell. */
void console_beep()
{
    if (!console_headless())
        send_to_terminal("\a");
}

/* Clear the console and give the terminal back as it was. */
void console_close()
{
    terminal.keys.clear();
    if (console_headless())
        return;
    send_to_terminal("\x1b[0m\x1b[2J\x1b[H\x1b[?1049l\x1b[?25h");
    if (!console_headless())
        release_terminal();
}
