/* The sysop's console on a real terminal, or nowhere (headless): the
 * terminal chosen, taken over in raw mode on the alternate screen, and given
 * back as it was. Drawing it is console_draw.cpp's job, its keys
 * console_keys.cpp's.
 */

#include "door/door.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

constexpr int write_patience_ms = 1000;   // a terminal that takes nothing for this long is redrawn later

struct ConsoleTerminal {
    int in_fd = -1;             // keys come from here; -1: headless
    int out_fd = -1;            // the screen is drawn here
    bool own_fd = false;        // opened from OQUA_CONSOLE, closed at the end
    struct termios saved;       // the terminal's settings before raw mode
    uint8_t erase_key = 0x7F;   // the terminal's erase key, which is the DOS keyboard's BS
};

static ConsoleTerminal terminal;   // the one console of this run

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
            door_poll(&p, 1, 50);
            waited += 50;
        } else {
            lost = !(n < 0 && errno == EAGAIN);
            return false;
        }
    }
    return true;
}

/* Give the terminal back: settings restored, our own descriptor closed; the console is headless after. */
void console_release_terminal()
{
    tcsetattr(terminal.in_fd, TCSANOW, &terminal.saved);
    if (terminal.own_fd)
        close(terminal.in_fd);
    terminal.in_fd = -1;
    terminal.out_fd = -1;
    terminal.own_fd = false;
    console_drawing_lost();
    console_keys_drop_pending();
}

/* Send bytes to the terminal; a terminal that has gone away leaves the console headless. */
void console_send(const std::string& bytes)
{
    bool lost = false;
    if (write_all(bytes, lost))
        return;
    console_drawing_lost();
    if (lost)
        console_release_terminal();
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
    terminal = ConsoleTerminal();
    console_keys_drop_pending();
    console_drawing_reset();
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
    console_send("\x1b[?1049h\x1b[?25h\x1b[0m\x1b[2J");
}

/* True when nothing is drawn and no local key can arrive. */
bool console_headless()
{
    return terminal.in_fd < 0;
}

/* The terminal's size in rows and columns; both left as they are when it cannot say. */
void console_terminal_size(int& rows, int& columns)
{
    struct winsize size;
    if (ioctl(terminal.out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
}

/* The terminal's erase key, which is the DOS keyboard's BS. */
uint8_t console_erase_key()
{
    return terminal.erase_key;
}

/* The terminal's key side, for poll(); -1 when headless. */
int console_fd()
{
    return terminal.in_fd;
}

/* The terminal's bell. */
void console_beep()
{
    if (!console_headless())
        console_send("\a");
}

/* Clear the console and give the terminal back as it was. */
void console_close()
{
    console_keys_reset();
    if (console_headless())
        return;
    console_send("\x1b[0m\x1b[2J\x1b[H\x1b[?1049l\x1b[?25h");
    if (!console_headless())
        console_release_terminal();
}
