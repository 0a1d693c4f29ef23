/* The local ANSI interpreter: the console shows what the caller sees.
 *
 * It understands what the DOS ANSI.SYS driver understood: ESC [ with up to
 * five numeric parameters of up to five digits, then one of the final letters
 * of the command table below. Anything else that starts with ESC is written
 * out as the characters it is made of. The graphic rendition is kept as its
 * parts (colours, bright, blink, reverse, concealed) and composed into the
 * screen's attribute; a colour set on the screen directly (the door's
 * set_colour in local mode) is taken as the new starting point.
 */

#include "door/door.h"

#include <algorithm>

constexpr uint8_t escape = 0x1B;
constexpr uint8_t form_feed = 0x0C;
constexpr int max_parameters = 5;
constexpr int max_digits = 5;

enum class AnsiState { text, escape, parameters };

struct AnsiParser {
    AnsiState state = AnsiState::text;    // text, after ESC, or among the parameters after ESC [
    uint8_t sequence[40];                 // the bytes of the sequence so far, written out if it is not understood
    int length = 0;                       // bytes in sequence
    int32_t parameters[max_parameters];   // the numbers read so far
    int count = 0;                        // parameters begun, the one being read included
    int digits = 0;                       // digits of the parameter being read
};

struct Rendition {
    int foreground = 7;       // 0-7, PC colour order
    int background = 0;       // 0-7
    bool bright = false;      // SGR 1 (and 4, as ANSI.SYS had it)
    bool blink = false;       // SGR 5 or 6
    bool reverse = false;     // SGR 7: foreground and background swapped
    bool concealed = false;   // SGR 8: text in the background colour
    uint8_t composed = 7;     // the attribute last composed from the parts
};

// The interpreter: what it has read of a sequence and what it draws with.
struct AnsiInterpreter {
    AnsiParser parser;      // the sequence being read
    Rendition rendition;    // the graphic rendition of the interpreter
    int saved_column = 1;   // ESC [ s, in window coordinates
    int saved_row = 1;
};

static AnsiInterpreter ansi;   // the console's interpreter

// ANSI colour number 0-7 for a PC colour 0-7, and back: the table is its own inverse.

/* Take the screen's attribute apart when something other than the interpreter changed it. */
static void adopt_screen_attribute()
{
    uint8_t attribute = console_screen.attribute;
    if (attribute == ansi.rendition.composed)
        return;
    ansi.rendition.foreground = attribute & 0x07;
    ansi.rendition.bright = (attribute & 0x08) != 0;
    ansi.rendition.background = (attribute >> 4) & 0x07;
    ansi.rendition.blink = (attribute & 0x80) != 0;
    ansi.rendition.reverse = false;
    ansi.rendition.concealed = false;
    ansi.rendition.composed = attribute;
}

/* Put the parts of the rendition together into the screen's attribute. */
static void compose_attribute()
{
    Rendition& r = ansi.rendition;
    int text = r.reverse ? r.background : r.foreground;
    int back = r.reverse ? r.foreground : r.background;
    if (r.concealed)
        text = back;
    int attribute = text | (r.bright ? 0x08 : 0) | back << 4 | (r.blink ? 0x80 : 0);
    r.composed = static_cast<uint8_t>(attribute);
    console_screen.attribute = r.composed;
}

/* The value of parameter i, or the default when it was not given (or given as 0 where 0 means 1). */
static int parameter(int i, int fallback)
{
    if (i >= ansi.parser.count || ansi.parser.parameters[i] == 0)
        return fallback;
    return ansi.parser.parameters[i];
}

/* ESC [ n A: up n rows, not past the window's top. */
static void cursor_up()
{
    screen_goto(screen_column(), std::max(1, screen_row() - parameter(0, 1)));
}

/* ESC [ n B: down n rows, not past the window's bottom. */
static void cursor_down()
{
    screen_goto(screen_column(), screen_row() + parameter(0, 1));
}

/* ESC [ n C: right n columns, not past the window's right edge. */
static void cursor_forward()
{
    screen_goto(screen_column() + parameter(0, 1), screen_row());
}

/* ESC [ n D: left n columns, not past the window's left edge. */
static void cursor_back()
{
    screen_goto(std::max(1, screen_column() - parameter(0, 1)), screen_row());
}

/* ESC [ row ; column H (or f): a window position, held inside the window. */
static void cursor_position()
{
    screen_goto(parameter(1, 1), parameter(0, 1));
}

/* Blank columns from..to of an absolute row; the cursor stays where it is. */
static void erase_span(int row, int from, int to)
{
    screen_write_at(from, row, std::string(static_cast<size_t>(to - from + 1), ' '), console_screen.attribute);
}

/* ESC [ n J: 0 erases to the end of the window, 1 from its start, 2 all of it with the cursor home. */
static void erase_display()
{
    ConsoleScreen& screen = console_screen;
    int mode = ansi.parser.count > 0 ? ansi.parser.parameters[0] : 0;
    if (mode == 2) {
        screen_clear_window();
    } else if (mode == 0) {
        erase_span(screen.cursor_y, screen.cursor_x, screen.window_right);
        for (int y = screen.cursor_y + 1; y <= screen.window_bottom; y++)
            erase_span(y, screen.window_left, screen.window_right);
    } else if (mode == 1) {
        for (int y = screen.window_top; y < screen.cursor_y; y++)
            erase_span(y, screen.window_left, screen.window_right);
        erase_span(screen.cursor_y, screen.window_left, screen.cursor_x);
    }
}

/* ESC [ n K: 0 erases to the end of the line, 1 from its start, 2 the whole line. */
static void erase_line()
{
    ConsoleScreen& screen = console_screen;
    int mode = ansi.parser.count > 0 ? ansi.parser.parameters[0] : 0;
    if (mode == 0)
        erase_span(screen.cursor_y, screen.cursor_x, screen.window_right);
    else if (mode == 1)
        erase_span(screen.cursor_y, screen.window_left, screen.cursor_x);
    else if (mode == 2)
        erase_span(screen.cursor_y, screen.window_left, screen.window_right);
}

/* One graphic rendition code; codes ANSI.SYS did not know are passed over. */
static void apply_rendition(int code)
{
    Rendition& r = ansi.rendition;
    if (code == 0) {
        r.foreground = 7;
        r.background = 0;
        r.bright = r.blink = r.reverse = r.concealed = false;
    } else if (code == 1 || code == 4) {
        r.bright = true;
    } else if (code == 5 || code == 6) {
        r.blink = true;
    } else if (code == 7) {
        r.reverse = true;
    } else if (code == 8) {
        r.concealed = true;
    } else if (code == 27) {
        r.reverse = false;
    } else if (code >= 30 && code <= 37) {
        r.foreground = ansi_pc_colour[code - 30];
    } else if (code >= 40 && code <= 47) {
        r.background = ansi_pc_colour[code - 40];
    }
}

/* ESC [ n ; ... m: every parameter in order; none at all resets. */
static void select_rendition()
{
    adopt_screen_attribute();
    if (ansi.parser.count == 0)
        apply_rendition(0);
    for (int i = 0; i < ansi.parser.count; i++)
        apply_rendition(ansi.parser.parameters[i]);
    compose_attribute();
}

/* ESC [ s: remember the cursor's window position. */
static void save_cursor()
{
    ansi.saved_column = screen_column();
    ansi.saved_row = screen_row();
}

/* ESC [ u: back to the remembered position. */
static void restore_cursor()
{
    screen_goto(ansi.saved_column, ansi.saved_row);
}

struct AnsiCommand {
    uint8_t final;
    void (*run)();
};

/* The final letters of the sequences understood, and what each does. */
static const AnsiCommand commands[] = {
    {'A', cursor_up},        {'B', cursor_down},     {'C', cursor_forward}, {'D', cursor_back},
    {'H', cursor_position},  {'f', cursor_position}, {'J', erase_display},  {'K', erase_line},
    {'m', select_rendition}, {'s', save_cursor},     {'u', restore_cursor},
};

/* Begin a sequence at ESC. */
static void start_sequence()
{
    ansi.parser.state = AnsiState::escape;
    ansi.parser.sequence[0] = escape;
    ansi.parser.length = 1;
    ansi.parser.count = 0;
    ansi.parser.digits = 0;
}

/* Write the sequence read so far as plain characters and go back to text. */
static void write_out_sequence()
{
    ansi.parser.state = AnsiState::text;
    for (int i = 0; i < ansi.parser.length; i++)
        screen_put(ansi.parser.sequence[i]);
    ansi.parser.length = 0;
}

/* A byte outside any sequence: form feed clears, LF keeps the new line's background black. */
static void put_text(uint8_t c)
{
    if (c == escape) {
        start_sequence();
    } else if (c == form_feed) {
        screen_clear_window();
    } else if (c == '\n') {
        uint8_t attribute = console_screen.attribute;
        console_screen.attribute = attribute & 0x0F;
        screen_put(c);
        console_screen.attribute = attribute;
    } else {
        screen_put(c);
    }
}

/* A digit of the current parameter; false when the parameter would be too long. */
static bool take_digit(uint8_t c)
{
    if (ansi.parser.count == 0) {
        ansi.parser.count = 1;
        ansi.parser.parameters[0] = 0;
    }
    if (++ansi.parser.digits > max_digits)
        return false;
    int32_t& value = ansi.parser.parameters[ansi.parser.count - 1];
    value = value * 10 + (c - '0');
    return true;
}

/* A semicolon: the next parameter begins; false past the fifth. */
static bool take_separator()
{
    if (ansi.parser.count == 0) {
        ansi.parser.count = 1;
        ansi.parser.parameters[0] = 0;
    }
    if (ansi.parser.count >= max_parameters)
        return false;
    ansi.parser.parameters[ansi.parser.count++] = 0;
    ansi.parser.digits = 0;
    return true;
}

/* The final byte: run its command, or write the sequence out when it names none. */
static void finish_sequence(uint8_t c)
{
    for (const AnsiCommand& command : commands) {
        if (command.final == c) {
            ansi.parser.state = AnsiState::text;
            ansi.parser.length = 0;
            command.run();
            return;
        }
    }
    write_out_sequence();
}

/* A byte after ESC [: digits, separators, or the final byte. */
static void put_parameter_byte(uint8_t c)
{
    bool fits = true;
    if (c >= '0' && c <= '9')
        fits = take_digit(c);
    else if (c == ';')
        fits = take_separator();
    else {
        finish_sequence(c);
        return;
    }
    if (!fits)
        write_out_sequence();
}

/* Forget any half-read sequence and the rendition: a fresh console. */
void ansi_reset()
{
    ansi = AnsiInterpreter{};
}

/* The interpreter's one entry: a byte the caller would see, written into the console screen. */
void ansi_put(uint8_t c)
{
    if (ansi.parser.state == AnsiState::text) {
        put_text(c);
        return;
    }
    if (c == escape) {
        write_out_sequence();
        start_sequence();
        return;
    }
    ansi.parser.sequence[ansi.parser.length++] = c;
    if (ansi.parser.state == AnsiState::escape) {
        if (c == '[')
            ansi.parser.state = AnsiState::parameters;
        else
            write_out_sequence();
        return;
    }
    put_parameter_byte(c);
}

// Bit c set for each control byte c that the interpreter or the teletype acts on outside a sequence.
constexpr uint32_t text_controls = 1u << escape | 1u << form_feed | 1u << '\r' | 1u << '\n' | 1u << '\b' | 1u << '\a';

/* True outside a sequence: the next byte is text. */
bool ansi_in_text()
{
    return ansi.parser.state == AnsiState::text;
}

/* A run of bytes as ansi_put would take them one by one: outside a sequence, shown characters go
 * into the screen a row at a time, or, on a console that keeps no cells, move the cursor at once with
 * the line ends among them; every other byte passes the interpreter alone. */
void ansi_put_run(const uint8_t* bytes, size_t count)
{
    while (count > 0) {
        size_t written = 0;
        if (ansi.parser.state == AnsiState::text) {
            written = console_screen.cells_kept ? screen_put_cells(bytes, count, text_controls)
                                                : screen_advance(bytes, count, text_controls);
        }
        if (written == 0) {
            ansi_put(*bytes);
            written = 1;
        }
        bytes += written;
        count -= written;
    }
}
