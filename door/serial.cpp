/* The caller's line as a terminal: taken over in raw mode, given back as the BBS left it.
 *
 * The BBS has set speed, parity, data and stop bits; the door keeps them and
 * only switches off echo, line editing and translation. HUPCL is cleared so
 * that closing the line never hangs up the caller, and it stays cleared when
 * the saved settings go back. A descriptor that is not a terminal (a socket,
 * a pipe) is used as it is.
 */

#include "door/door.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

struct SavedLine {
    int fd = -1;               // -1: a free slot
    struct termios settings;   // as the BBS left them
    int file_flags = 0;        // fcntl F_GETFL
};

constexpr int saved_line_slots = 4;
// The lines taken over, each with the settings it goes back to.
struct SerialLines {
    SavedLine saved[saved_line_slots];   // one per descriptor taken over (stdin and stdout may differ)
};

static SerialLines serial_lines;   // the lines of this run

struct SpeedName {
    speed_t code;
    int32_t bits_per_second;
};

/* The termios speed codes and the speeds they stand for. */
static const SpeedName speeds[] = {
    {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
    {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
    {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
    {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
};

/* The speed a termios code stands for; 0 for none or one not listed. */
static int32_t speed_of(speed_t code)
{
    for (const SpeedName& s : speeds)
        if (s.code == code)
            return s.bits_per_second;
    return 0;
}

/* The slot that holds fd's saved state, or nullptr. */
static SavedLine* saved_line(int fd)
{
    for (SavedLine& line : serial_lines.saved)
        if (line.fd == fd)
            return &line;
    return nullptr;
}

/* Speed, parity, data and stop bits as the line is programmed. */
static void read_line_settings(const struct termios& t, LineSettings& settings)
{
    settings.speed = speed_of(cfgetospeed(&t));
    settings.parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
    switch (t.c_cflag & CSIZE) {
    case CS5: settings.data_bits = 5; break;
    case CS6: settings.data_bits = 6; break;
    case CS7: settings.data_bits = 7; break;
    default: settings.data_bits = 8; break;
    }
    settings.stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
}

/* Raw mode that keeps the character format and speed: no echo, no editing, no translation. */
static struct termios raw_settings(const struct termios& original)
{
    struct termios t = original;
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~HUPCL;
    t.c_cflag |= CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

/* Save the line's settings and flags, clear HUPCL, raw mode; false when the terminal refuses. */
bool serial_take_over(int fd, LineSettings& settings)
{
    if (!isatty(fd))
        return true;
    struct termios original;
    if (tcgetattr(fd, &original) != 0)
        return false;
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0)
        return false;
    SavedLine* slot = saved_line(fd);
    if (!slot)
        slot = saved_line(-1);
    if (!slot) {
        errno = EMFILE;
        return false;
    }
    slot->fd = fd;
    slot->settings = original;
    slot->file_flags = flags;
    read_line_settings(original, settings);
    struct termios raw = raw_settings(original);
    return tcsetattr(fd, TCSANOW, &raw) == 0;
}

/* The settings and file flags as they were taken over, except that HUPCL stays cleared. */
void serial_restore(int fd)
{
    SavedLine* slot = saved_line(fd);
    if (!slot)
        return;
    struct termios t = slot->settings;
    t.c_cflag &= ~HUPCL;
    tcsetattr(fd, TCSANOW, &t);
    fcntl(fd, F_SETFL, slot->file_flags);
    slot->fd = -1;
}

/* True for a real serial port that uses modem control: CLOCAL clear, and the modem lines can be read.
 * Asked once when the line is opened, so that a wait on a line without them asks nothing of it. */
bool serial_modem_control(int fd)
{
    struct termios t;
    int status = 0;
    return tcgetattr(fd, &t) == 0 && !(t.c_cflag & CLOCAL) && ioctl(fd, TIOCMGET, &status) == 0;
}

/* DCD of a line with modem control; a line whose modem lines cannot be read counts as connected. */
bool serial_carrier(int fd)
{
    int status = 0;
    if (ioctl(fd, TIOCMGET, &status) != 0)
        return true;
    return (status & TIOCM_CAR) != 0;
}

/* Tests: no line taken over, nothing to give back. */
void serial_reset()
{
    serial_lines = SerialLines{};
}
