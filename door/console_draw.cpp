/* Drawing the sysop's console: the terminal is brought up to the 80x25
 * screen in memory, cell by cell, only where it differs from what was last
 * drawn; PC attributes become SGR colours and code page 437 becomes UTF-8. A
 * terminal smaller than 80x25 shows the top-left part, with the status line
 * (row 25) on its last row.
 */

#include "door/door.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/platform.h"

constexpr int64_t size_check_ms = 500;     // how often the terminal's size is asked while drawing
constexpr size_t forward_move_bytes = 4;   // ESC [ n C: unchanged cells cheaper to draw again than this
constexpr int64_t answered_draw_ms = 40;   // a key wait answered at once draws at most this often

// What the console's terminal shows, as far as the door knows.
struct ConsoleDrawing {
    int rows = screen_rows;   // the terminal's size
    int columns = screen_columns;
    int64_t size_checked_ms = -size_check_ms;           // when the size was last asked
    bool shown_valid = false;                           // shown_* hold what the terminal displays
    uint8_t shown_chars[screen_rows][screen_columns];   // what each cell of the terminal shows
    uint8_t shown_attrs[screen_rows][screen_columns];   // and in which attribute
    std::string drawing;                                // the bytes of the last drawing; its room serves the next
    int64_t drawn_ms = 0;                               // when the terminal was last brought up to the screen
    int cursor_row = 0, cursor_column = 0;              // where the last drawing left the cursor; 0 when not known
};

static ConsoleDrawing drawn;   // the console's terminal, as drawn

/* Ask the terminal's size now and then; a change means drawing everything again. */
static void check_terminal_size()
{
    int64_t now = monotonic_ms();
    if (now - drawn.size_checked_ms < size_check_ms)
        return;
    drawn.size_checked_ms = now;
    int rows = screen_rows, columns = screen_columns;
    console_terminal_size(rows, columns);
    if (rows != drawn.rows || columns != drawn.columns) {
        drawn.rows = rows;
        drawn.columns = columns;
        drawn.shown_valid = false;
    }
}

/* The screen row shown on terminal row r: the top rows, and the status line on the last one when short. */
static int screen_row_on(int r)
{
    if (drawn.rows >= screen_rows || r < drawn.rows)
        return r;
    return screen_rows;
}

/* The terminal row that shows the cursor's screen row, held inside the terminal. */
static int terminal_row_of(int row)
{
    if (drawn.rows >= screen_rows)
        return row;
    if (row == screen_rows)
        return drawn.rows;
    return std::min(row, std::max(1, drawn.rows - 1));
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

struct DrawPen {
    int x = 0, y = 0;     // the terminal's cursor; 0 when not known
    int attribute = -1;   // the terminal's attribute; -1 when not known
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
        if (drawn.shown_attrs[row][x] != attribute)
            return SIZE_MAX;
        cost += cp437_utf8_size(drawn.shown_chars[row][x]);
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
                append_cp437_utf8(out, drawn.shown_chars[row][gap]);
        } else {
            append_move(out, pen, r, x);
        }
    }
    if (pen.attribute != attribute) {
        append_attribute(out, pen.attribute, attribute);
        pen.attribute = attribute;
    }
    append_cp437_utf8(out, c);
    pen.y = r;
    pen.x = x < drawn.columns ? x + 1 : 0;
}

/* Append the cells of terminal row r that differ from what the terminal shows; a row that shows what
 * the screen holds is passed over whole. */
static void draw_row(std::string& out, DrawPen& pen, int r)
{
    int row = screen_row_on(r) - 1;
    int width = std::min(drawn.columns, screen_columns);
    const uint8_t* chars = console_screen.chars[row];
    const uint8_t* attrs = console_screen.attrs[row];
    if (drawn.shown_valid && std::memcmp(drawn.shown_chars[row], chars, width) == 0 &&
        std::memcmp(drawn.shown_attrs[row], attrs, width) == 0)
        return;
    for (int x = 0; x < width; x++) {
        if (drawn.shown_valid && drawn.shown_chars[row][x] == chars[x] && drawn.shown_attrs[row][x] == attrs[x])
            continue;
        draw_cell(out, pen, r, x + 1, chars[x], attrs[x]);
        drawn.shown_chars[row][x] = chars[x];
        drawn.shown_attrs[row][x] = attrs[x];
    }
}

/* Bring the terminal up to the screen in memory: changed cells, then the cursor. */
void console_draw()
{
    if (console_headless())
        return;
    check_terminal_size();
    if (drawn.shown_valid && !console_screen.changed)
        return;
    std::string& out = drawn.drawing;
    out.clear();
    if (!drawn.shown_valid)
        out += "\x1b[0m\x1b[2J";
    DrawPen pen;
    int rows = std::min(drawn.rows, screen_rows);
    for (int r = 1; r <= rows; r++)
        draw_row(out, pen, r);
    int cursor_row = terminal_row_of(console_screen.cursor_y);
    int cursor_column = std::min(console_screen.cursor_x, drawn.columns);
    // A screen written again as it stood, the cursor back where it was: the terminal shows it already.
    bool shown_already = out.empty() && cursor_row == drawn.cursor_row && cursor_column == drawn.cursor_column;
    drawn.shown_valid = true;
    console_screen.changed = false;
    drawn.drawn_ms = monotonic_ms();
    if (shown_already)
        return;
    out += "\x1b[";
    append_number(out, cursor_row);
    out += ';';
    append_number(out, cursor_column);
    out += 'H';
    drawn.cursor_row = cursor_row;
    drawn.cursor_column = cursor_column;
    console_send(out);
}

/* Before a key wait: while its answer is already there, the drawing waits, up to 25 times a second,
 * as no one reads faster; a wait that blocks draws first, so the sysop never waits on an old screen. */
void console_draw_before_key(bool answered)
{
    if (answered && drawn.shown_valid && monotonic_ms() - drawn.drawn_ms < answered_draw_ms)
        return;
    console_draw();
}

/* The terminal's display is not known any more: the next drawing draws it all. */
void console_drawing_lost()
{
    drawn.shown_valid = false;
}

/* A terminal of its own: 80x25 until asked, nothing known to be shown. */
void console_drawing_reset()
{
    drawn = ConsoleDrawing{};
}
