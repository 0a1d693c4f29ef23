/* The sysop's console screen in memory, as the PC's text mode held it.
 *
 * The cursor is kept in absolute screen coordinates (column 1-80, row 1-25);
 * the operations that take or give positions in the text window convert, as
 * the DOS CRT unit's GotoXY, WhereX and WhereY did. Teletype output stays
 * inside the window and scrolls it; direct writes ignore window and cursor.
 */

#include "door/door.h"

#include <algorithm>
#include <cstring>

ConsoleScreen console_screen;   // the 80x25 screen the sysop sees

constexpr uint8_t blank = ' ';

/* Fill columns left to right of one row with blanks in the given attribute. */
static void blank_cells(int row, int left, int right, uint8_t attribute)
{
    ConsoleScreen& screen = console_screen;
    screen.changed = true;
    if (!console_screen.cells_kept)
        return;
    for (int x = left; x <= right; x++) {
        screen.chars[row - 1][x - 1] = blank;
        screen.attrs[row - 1][x - 1] = attribute;
    }
}

/* Move the window's rows up by one; the freed bottom row is blank in the current attribute.
 * A window as wide as the screen is one block of rows and moves in one piece. Without cells there is
 * nothing to move: the cursor stays on the bottom row either way. */
static void scroll_window_up()
{
    if (!console_screen.cells_kept)
        return;
    ConsoleScreen& screen = console_screen;
    int width = screen.window_right - screen.window_left + 1;
    if (width == screen_columns) {
        size_t bytes = static_cast<size_t>(screen.window_bottom - screen.window_top) * screen_columns;
        std::memmove(screen.chars[screen.window_top - 1], screen.chars[screen.window_top], bytes);
        std::memmove(screen.attrs[screen.window_top - 1], screen.attrs[screen.window_top], bytes);
        blank_cells(screen.window_bottom, screen.window_left, screen.window_right, screen.attribute);
        return;
    }
    for (int y = screen.window_top; y < screen.window_bottom; y++) {
        std::memcpy(&screen.chars[y - 1][screen.window_left - 1], &screen.chars[y][screen.window_left - 1], width);
        std::memcpy(&screen.attrs[y - 1][screen.window_left - 1], &screen.attrs[y][screen.window_left - 1], width);
    }
    blank_cells(screen.window_bottom, screen.window_left, screen.window_right, screen.attribute);
}

/* One row down, scrolling the window when the cursor is on its bottom row. */
static void line_feed()
{
    ConsoleScreen& screen = console_screen;
    if (screen.cursor_y >= screen.window_bottom)
        scroll_window_up();
    else
        screen.cursor_y++;
    screen.changed = true;
}

/* Blank screen, grey on black, the whole screen as the window, cursor at home, no sequence half read; cells kept. */
void screen_reset()
{
    ConsoleScreen& screen = console_screen;
    ansi_reset();
    std::memset(screen.chars, blank, sizeof screen.chars);
    std::memset(screen.attrs, 7, sizeof screen.attrs);
    screen.window_left = 1;
    screen.window_top = 1;
    screen.window_right = screen_columns;
    screen.window_bottom = screen_rows;
    screen.cursor_x = 1;
    screen.cursor_y = 1;
    screen.attribute = 7;
    screen.changed = true;
    console_screen.cells_kept = true;
}

/* Write one byte as a teletype: CR, LF, BS and BEL act, every other byte is shown. */
void screen_put(uint8_t c)
{
    ConsoleScreen& screen = console_screen;
    switch (c) {
    case '\r': screen.cursor_x = screen.window_left; break;
    case '\n': line_feed(); break;
    case '\b':
        if (screen.cursor_x > screen.window_left)
            screen.cursor_x--;
        break;
    case '\a': console_beep(); return;
    default:
        if (console_screen.cells_kept) {
            screen.chars[screen.cursor_y - 1][screen.cursor_x - 1] = c;
            screen.attrs[screen.cursor_y - 1][screen.cursor_x - 1] = screen.attribute;
        }
        if (++screen.cursor_x > screen.window_right) {
            screen.cursor_x = screen.window_left;
            line_feed();
        }
        break;
    }
    screen.changed = true;
}

/* Bit c set for each control byte c that the teletype acts on rather than shows. */
constexpr uint32_t teletype_controls = 1u << '\r' | 1u << '\n' | 1u << '\b' | 1u << '\a';

/* True when one of the eight bytes at p is a control byte (below 32). */
static bool word_has_control(const uint8_t* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return bytes_below(word, 32) != 0;
}

/* How many leading bytes, up to limit, come before a control byte whose bit is in stop_controls;
 * eight at a time while none of them is a control byte at all. */
static size_t shown_length(const uint8_t* bytes, size_t limit, uint32_t stop_controls)
{
    size_t n = 0;
    for (;;) {
        while (n + 8 <= limit && !word_has_control(bytes + n))
            n += 8;
        size_t end = std::min(limit, n + 8);
        for (; n < end; n++) {
            uint8_t c = bytes[n];
            if (c < 32 && (stop_controls >> c & 1))
                return n;
        }
        if (n == limit)
            return n;
    }
}

/* Write the leading shown bytes of a run into the cursor's row, as screen_put would one by one, up
 * to the window's right edge (where the cursor wraps) or a control byte whose bit is in
 * stop_controls; how many were written. None when the cursor stands outside the window. */
size_t screen_put_cells(const uint8_t* bytes, size_t count, uint32_t stop_controls)
{
    ConsoleScreen& screen = console_screen;
    if (screen.cursor_x < screen.window_left || screen.cursor_x > screen.window_right)
        return 0;
    size_t room = static_cast<size_t>(screen.window_right - screen.cursor_x + 1);
    size_t n = shown_length(bytes, std::min(count, room), stop_controls);
    if (console_screen.cells_kept) {
        std::memcpy(&screen.chars[screen.cursor_y - 1][screen.cursor_x - 1], bytes, n);
        std::memset(&screen.attrs[screen.cursor_y - 1][screen.cursor_x - 1], screen.attribute, n);
    }
    screen.cursor_x += static_cast<int>(n);
    if (screen.cursor_x > screen.window_right) {
        screen.cursor_x = screen.window_left;
        line_feed();
    }
    screen.changed = true;
    return n;
}

/* Move the cursor over count shown bytes in one step, wrapping at the window's right edge and
 * scrolling at its bottom as screen_put does byte by byte. */
static void advance_over(size_t count)
{
    ConsoleScreen& screen = console_screen;
    size_t width = static_cast<size_t>(screen.window_right - screen.window_left + 1);
    size_t columns = static_cast<size_t>(screen.cursor_x - screen.window_left) + count;
    if (columns < width) {
        screen.cursor_x = screen.window_left + static_cast<int>(columns);   // the common case, without a division
        return;
    }
    screen.cursor_x = screen.window_left + static_cast<int>(columns % width);
    size_t rows = columns / width;
    if (screen.cursor_y < screen.window_bottom)
        screen.cursor_y = static_cast<int>(std::min<size_t>(screen.window_bottom, screen.cursor_y + rows));
}

/* Without cells, the cursor moved over count shown bytes at once, then over a line end of CR, LF or
 * both; false, with nothing done, when it stands outside the window. */
bool screen_advance_line(size_t count, std::string_view line_end)
{
    ConsoleScreen& screen = console_screen;
    if (screen.cursor_x < screen.window_left || screen.cursor_x > screen.window_right)
        return false;
    advance_over(count);
    for (char c : line_end) {
        if (c == '\r')
            screen.cursor_x = screen.window_left;
        else
            line_feed();
    }
    screen.changed = true;
    return true;
}

/* Without cells, what a run of bytes does to the cursor, as screen_put would do it one by one: shown
 * bytes, CR, LF and BS moved over at once; how many leading bytes were taken, up to another control byte
 * whose bit is in stop_controls. None when the cursor stands outside the window. */
size_t screen_advance(const uint8_t* bytes, size_t count, uint32_t stop_controls)
{
    ConsoleScreen& screen = console_screen;
    if (screen.cursor_x < screen.window_left || screen.cursor_x > screen.window_right)
        return 0;
    size_t taken = 0;
    while (taken < count) {
        uint8_t c = bytes[taken];
        if (c == '\r') {
            screen.cursor_x = screen.window_left;
        } else if (c == '\n') {
            line_feed();
        } else if (c == '\b') {
            screen.cursor_x -= screen.cursor_x > screen.window_left ? 1 : 0;
        } else if (c < 32 && (stop_controls >> c & 1)) {
            break;
        } else {
            size_t shown = shown_length(bytes + taken, count - taken, stop_controls);
            advance_over(shown);
            taken += shown;
            continue;
        }
        taken++;
    }
    screen.changed = true;
    return taken;
}

/* Write a run of bytes as screen_put would one by one. */
void screen_put_run(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        size_t written = console_screen.cells_kept ? screen_put_cells(bytes, count, teletype_controls)
                                                   : screen_advance(bytes, count, teletype_controls);
        if (written == 0) {
            screen_put(*bytes);
            written = 1;
        }
        bytes += written;
        count -= written;
    }
}

/* Blank the window in the current attribute and put the cursor at its top left. */
void screen_clear_window()
{
    ConsoleScreen& screen = console_screen;
    for (int y = screen.window_top; y <= screen.window_bottom; y++)
        blank_cells(y, screen.window_left, screen.window_right, screen.attribute);
    screen.cursor_x = screen.window_left;
    screen.cursor_y = screen.window_top;
}

/* Blank from the cursor to the window's right edge; the cursor stays. */
void screen_clear_eol()
{
    ConsoleScreen& screen = console_screen;
    blank_cells(screen.cursor_y, screen.cursor_x, screen.window_right, screen.attribute);
}

/* Put the cursor at a window position; positions outside the window are held at its edges. */
void screen_goto(int column, int row)
{
    ConsoleScreen& screen = console_screen;
    screen.cursor_x = std::clamp(screen.window_left + column - 1, screen.window_left, screen.window_right);
    screen.cursor_y = std::clamp(screen.window_top + row - 1, screen.window_top, screen.window_bottom);
    screen.changed = true;
}

/* The cursor's column counted from the window's left edge, from 1. */
int screen_column()
{
    return console_screen.cursor_x - console_screen.window_left + 1;
}

/* The cursor's row counted from the window's top, from 1. */
int screen_row()
{
    return console_screen.cursor_y - console_screen.window_top + 1;
}

/* A new text window in absolute coordinates, cursor at its top left; an impossible window is ignored. */
void screen_set_window(int left, int top, int right, int bottom)
{
    ConsoleScreen& screen = console_screen;
    if (left < 1 || top < 1 || right > screen_columns || bottom > screen_rows || left > right || top > bottom)
        return;
    screen.window_left = left;
    screen.window_top = top;
    screen.window_right = right;
    screen.window_bottom = bottom;
    screen.cursor_x = left;
    screen.cursor_y = top;
    screen.changed = true;
}

/* The text colour 0-15 in the attribute's low nibble; the background stays. */
void screen_set_foreground(int colour)
{
    console_screen.attribute = static_cast<uint8_t>((console_screen.attribute & 0xF0) | (colour & 0x0F));
}

/* The background colour 0-7 in the attribute's high nibble; blink and text colour stay. */
void screen_set_background(int colour)
{
    console_screen.attribute = static_cast<uint8_t>((console_screen.attribute & 0x8F) | (colour & 0x07) << 4);
}

/* Write characters straight into a row at absolute coordinates, as video memory takes them. */
void screen_write_at(int column, int row, const std::string& text, uint8_t attribute)
{
    ConsoleScreen& screen = console_screen;
    if (row < 1 || row > screen_rows || !console_screen.cells_kept)
        return;
    for (size_t i = 0; i < text.size(); i++) {
        int x = column + static_cast<int>(i);
        if (x < 1 || x > screen_columns)
            continue;
        screen.chars[row - 1][x - 1] = static_cast<uint8_t>(text[i]);
        screen.attrs[row - 1][x - 1] = attribute;
    }
    screen.changed = true;
}

/* A console that will never be shown needs no cells: from now on only the cursor, the window, the
 * scrolling and the attribute are kept, which the mail editor and the ANSI interpreter steer by. */
void screen_stop_keeping_cells()
{
    console_screen.cells_kept = false;
}

/* The 80 characters of an absolute row, for tests and diagnostics. */
std::string screen_row_text(int row)
{
    if (row < 1 || row > screen_rows)
        return std::string();
    return std::string(reinterpret_cast<const char*>(console_screen.chars[row - 1]), screen_columns);
}
