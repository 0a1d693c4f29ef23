/* The sysop tools' own terminal: ANSI output on standard output, keys from
   standard input. When standard input is a terminal it is taken raw (no echo,
   no line discipline) for the whole run, and its settings are given back at
   exit or when a signal ends the program; from a pipe or a file the bytes are
   taken as they come, so the tools can be driven by a script. */

#include "platform/platform.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

static const size_t longest_typed_line = dos_string_length;   // a DOS string's capacity

struct ToolTerminal {
    bool settings_saved = false;        // saved_settings holds the terminal's own settings, given back at exit
    struct termios saved_settings {};   // standard input's settings before it was taken raw
    bool input_ended = false;           // standard input reached its end or failed
    bool after_cr = false;              // an LF or NUL right after a CR belongs to the same Enter
    int pushed_back = -1;               // a byte read past an escape sequence, taken again first
};

static ToolTerminal tool_terminal;   // the one terminal of this run; term_start resets its input

/* Send bytes to standard output; a terminal that has gone away just stops listening. */
static void write_bytes(const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = write(STDOUT_FILENO, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

/* Give the terminal back as it was; safe inside a signal handler. */
static void restore_terminal()
{
    if (!tool_terminal.settings_saved)
        return;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &tool_terminal.saved_settings);
    if (isatty(STDOUT_FILENO))
        write_bytes("\x1b[0m", 4);
}

/* A signal that ends the program still leaves the sysop a working terminal. */
static void end_on_signal(int signal_number)
{
    restore_terminal();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

/* Take a terminal on standard input raw, once per run. */
static void take_terminal()
{
    if (tool_terminal.settings_saved || !isatty(STDIN_FILENO) ||
        tcgetattr(STDIN_FILENO, &tool_terminal.saved_settings) != 0)
        return;
    tool_terminal.settings_saved = true;
    atexit(restore_terminal);
    signal(SIGINT, end_on_signal);
    signal(SIGTERM, end_on_signal);
    signal(SIGHUP, end_on_signal);
    signal(SIGQUIT, end_on_signal);
    struct termios raw = tool_terminal.saved_settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);   // line ends go out as written, CR LF
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

/* Each run starts with fresh input state; a sysop who closes the terminal early never kills the tool with SIGPIPE. */
void term_start()
{
    signal(SIGPIPE, SIG_IGN);
    tool_terminal.input_ended = false;
    tool_terminal.after_cr = false;
    tool_terminal.pushed_back = -1;
    take_terminal();
}

/* One byte of input; -1 once the input has ended, -2 when timeout_ms (not negative) passes first. */
static int read_byte(int timeout_ms)
{
    if (tool_terminal.pushed_back >= 0) {
        int c = tool_terminal.pushed_back;
        tool_terminal.pushed_back = -1;
        return c;
    }
    while (!tool_terminal.input_ended) {
        struct pollfd waiting = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&waiting, 1, timeout_ms);
        if (ready == 0)
            return -2;
        if (ready < 0 && errno == EINTR)
            continue;
        unsigned char c;
        ssize_t n = ready < 0 ? -1 : read(STDIN_FILENO, &c, 1);
        if (n == 1)
            return c;
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        tool_terminal.input_ended = true;
    }
    return -1;
}

/* Swallow the rest of an escape sequence (arrows, function keys, Alt and a key); false when ESC came alone. */
static bool skip_escape_sequence()
{
    int c = read_byte(50);
    if (c < 0)
        return false;
    if (c < 32) {   // ESC, then a key of its own such as Enter
        tool_terminal.pushed_back = c;
        return false;
    }
    if (c == 'O') {
        read_byte(50);
        return true;
    }
    if (c != '[')
        return true;
    c = read_byte(50);
    if (c == '[') {   // the Linux console's F1 to F5
        read_byte(50);
        return true;
    }
    while (c >= 0 && (c < 0x40 || c > 0x7e))
        c = read_byte(50);
    return true;
}

/* The next key: Enter (CR, LF or CR LF) as 13, escape sequences dropped, -1 at end of input. */
static int next_key()
{
    for (;;) {
        int c = read_byte(-1);
        if (c < 0)
            return -1;
        bool rest_of_enter = tool_terminal.after_cr && (c == '\n' || c == 0);
        tool_terminal.after_cr = c == '\r';
        if (rest_of_enter)
            continue;
        if (c == '\r' || c == '\n')
            return 13;
        if (c == 27 && skip_escape_sequence())
            continue;
        return c;
    }
}

/* A key as the menus take it: Enter is 13 whatever the terminal sends. */
int term_read_key()
{
    return next_key();
}

/* Menu letters are taken in either case. */
int term_read_upper_key()
{
    int key = next_key();
    return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
}

/* Lets a question stop asking when no answer can come. */
bool term_input_ended()
{
    return tool_terminal.input_ended;
}

/* Take the last character off the line and off the screen; a UTF-8 character goes whole. */
static void erase_last_character(std::string& line)
{
    if (line.empty())
        return;
    while (line.size() > 1 && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
        line.pop_back();
    line.pop_back();
    write_bytes("\b \b", 3);
}

/* The terminal's own erase and kill keys count besides Backspace, DEL and Ctrl-U. */
static bool is_key(int key, int control_index, int usual)
{
    return key == usual || (tool_terminal.settings_saved && tool_terminal.saved_settings.c_cc[control_index] != 0 &&
                            key == tool_terminal.saved_settings.c_cc[control_index]);
}

/* The line is echoed as typed and kept to a DOS string's length; the Enter that ends it starts a new screen line. */
std::string term_read_line()
{
    std::string line;
    for (;;) {
        int key = next_key();
        if (key == -1 || key == 13)
            break;
        if (key == 8 || is_key(key, VERASE, 127)) {
            erase_last_character(line);
        } else if (is_key(key, VKILL, 21)) {
            while (!line.empty())
                erase_last_character(line);
        } else if (key >= 32 && key != 127 && line.size() < longest_typed_line) {
            char c = static_cast<char>(key);
            line.push_back(c);
            write_bytes(&c, 1);
        }
    }
    write_bytes("\r\n", 2);
    return line;
}

/* Clears the screen and homes the cursor, as each menu pass begins. */
void term_clear()
{
    write_bytes("\x1b[2J\x1b[H", 7);
}

/* PC colour numbers in ANSI's order: PC counts blue first, ANSI red first. */
void term_colour(int colour)
{
    static const char ansi_of_pc[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    char sequence[] = {'\x1b', '[', colour & 8 ? '1' : '0', ';', '3', ansi_of_pc[colour & 7], 'm'};
    write_bytes(sequence, sizeof sequence);
}

/* Prompts stay on the line, the answer follows them. */
void term_write(const std::string& text)
{
    write_bytes(text.data(), text.size());
}

/* Output is raw, so the line end is written as CR LF. */
void term_write_line(const std::string& text)
{
    write_bytes(text.data(), text.size());
    write_bytes("\r\n", 2);
}

/* Standard error is a separate place from the terminal (a log, a pipe), not the same screen again. */
static bool stderr_is_elsewhere()
{
    struct stat out, err;
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0)
        return true;
    return out.st_dev != err.st_dev || out.st_ino != err.st_ino || out.st_rdev != err.st_rdev;
}

/* The sysop sees the report on the screen, and a log behind standard error gets it too; what was done stays done. */
void term_file_error(int error_number, const char* action, const std::string& path)
{
    std::string report = runtime_error_text(error_number, action, path);
    term_write_line(report);
    if (stderr_is_elsewhere())
        fprintf(stderr, "%s\n", report.c_str());
    exit(1);
}
