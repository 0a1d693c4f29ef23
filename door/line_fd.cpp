/* The caller's line on descriptors: the BBS's line on standard input and
 * output (FOSSIL), or a serial device the door opens itself (INTERNAL).
 *
 * Input is read only when poll() has said that bytes are waiting, into a
 * receive buffer that the key wait empties one byte at a time without a
 * system call; bytes that come while output waits for room stay there for
 * the key waits, in order. A read that fails other than by hang-up is the
 * serial driver's receive error: what is waiting is discarded and the key
 * wait reports it. With no line open, the waits poll the console alone.
 */

#include "door/door.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

constexpr size_t receive_size = 2048;   // bytes read from the line at most at once

// The descriptors of the caller's line and the bytes received on them.
struct LineDescriptors {
    int in_fd = -1;      // the caller's bytes come from here; -1 for none
    int out_fd = -1;     // the bytes for the caller go here (stdout in FOSSIL mode)
    int in_flags = -1;   // file flags as taken over, restored at close
    int out_flags = -1;
    bool own_fd = false;                  // the door opened the device and closes it
    bool modem_control = false;           // a serial port with modem control: DCD says whether the caller is there
    bool receive_error = false;           // a read failed other than by hang-up; not yet reported
    uint8_t in[receive_size];             // bytes received and not yet taken by the key waits
    size_t in_start = 0, in_length = 0;   // the untaken ones are in[in_start..in_length)
};

static LineDescriptors fds;   // the caller's line of this run, when it is on descriptors

/* True for the errors that mean the other end has gone. */
bool is_hang_up_error(int error_number)
{
    return error_number == EIO || error_number == EPIPE || error_number == ECONNRESET || error_number == ENXIO ||
           error_number == ENOTCONN;
}

/* Make a descriptor non-blocking, keeping its flags as they were taken over; false on failure. */
static bool make_non_blocking(int fd, int flags)
{
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

/* FOSSIL: the line that the BBS hands over on standard input and output. */
bool line_open_stdio()
{
    line_open(LineKind::stdio, descriptor_line);
    fds.in_fd = 0;
    fds.out_fd = 1;
    LineSettings settings;
    if (!serial_take_over(0, settings))
        return false;
    if (isatty(1) && !isatty(0) && !serial_take_over(1, settings))
        return false;
    fds.in_flags = fcntl(0, F_GETFL);
    fds.out_flags = fcntl(1, F_GETFL);
    return make_non_blocking(0, fds.in_flags) && make_non_blocking(1, fds.out_flags);
}

/* INTERNAL: the serial device that the door opens itself. */
bool line_open_device(const std::string& path)
{
    line_open(LineKind::device, descriptor_line);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    LineSettings settings;
    if (!serial_take_over(fd, settings)) {
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    fds.in_fd = fds.out_fd = fd;
    fds.own_fd = true;
    fds.modem_control = serial_modem_control(fd);
    if (fds.modem_control && !serial_carrier(fd))
        line_lost();
    return true;
}

/* What the line takes now; 0 when it is full, -1 and errno when it failed or hung up. */
static long write_to_fd(const uint8_t* bytes, size_t count)
{
    for (;;) {
        ssize_t n = write(fds.out_fd, bytes, count);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (n == 0)
            errno = ENOSPC;   // a line that takes nothing without saying why has failed, not hung up
        return -1;
    }
}

/* A receive error: everything still waiting from the caller is thrown away. */
static void discard_input()
{
    fds.receive_error = true;
    fds.in_start = fds.in_length = 0;
    if (isatty(fds.in_fd))
        tcflush(fds.in_fd, TCIFLUSH);
}

/* Bytes the receive buffer can still take. */
static size_t receive_room()
{
    return receive_size - (fds.in_length - fds.in_start);
}

/* Read what poll() said is waiting, after what the key wait has not taken yet; a read of nothing or a
 * hang-up error is the lost carrier. */
static void read_waiting()
{
    fds.in_length -= fds.in_start;
    std::memmove(fds.in, fds.in + fds.in_start, fds.in_length);
    fds.in_start = 0;
    if (fds.in_length == receive_size)
        return;
    ssize_t n;
    do
        n = read(fds.in_fd, fds.in + fds.in_length, receive_size - fds.in_length);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        fds.in_length += static_cast<size_t>(n);
    else if (n == 0 || is_hang_up_error(errno))
        line_lost();
    else if (errno != EAGAIN && errno != EWOULDBLOCK)
        discard_input();
}

/* The next byte received, or -1. */
static int read_byte_from_fd()
{
    if (fds.in_start == fds.in_length)
        return -1;
    return fds.in[fds.in_start++];
}

/* True while bytes received wait to be taken. */
static bool fd_input_waiting()
{
    return fds.in_start < fds.in_length;
}

// The descriptors of one wait: the caller's line for its bytes and for room, and the console's keys.
struct PollSet {
    struct pollfd fds[3];
    nfds_t count = 0;
    int in_index = -1;        // the caller's bytes, while the receive buffer has room; -1 not asked
    int out_index = -1;       // room for what waits to be sent; the same entry as in_index on one descriptor
    int console_index = -1;   // the console's keys
};

/* Add one descriptor to the set; its index. */
static int add_to_poll_set(PollSet& set, int fd, short events)
{
    set.fds[set.count] = {fd, events, 0};
    return static_cast<int>(set.count++);
}

/* What this wait listens for: the caller's bytes while the receive buffer has room, room while output
 * waits, and the console's keys. */
static void build_poll_set(PollSet& set)
{
    if (fds.in_fd >= 0 && line_carrier()) {
        bool output_waits = line_output_waits();
        if (receive_room() > 0)
            set.in_index = add_to_poll_set(set, fds.in_fd, POLLIN);
        if (output_waits && set.in_index >= 0 && fds.out_fd == fds.in_fd) {
            set.out_index = set.in_index;
            set.fds[set.in_index].events |= POLLOUT;
        } else if (output_waits) {
            set.out_index = add_to_poll_set(set, fds.out_fd, POLLOUT);
        }
    }
    if (console_fd() >= 0)
        set.console_index = add_to_poll_set(set, console_fd(), POLLIN);
}

/* What poll() said of the caller's line: bytes read in, or a hang-up; then output written where it has room. */
static void take_line_events(const PollSet& set)
{
    short in_events = set.in_index >= 0 ? set.fds[set.in_index].revents : 0;
    short out_events = set.out_index >= 0 ? set.fds[set.out_index].revents : 0;
    if (in_events & POLLIN)
        read_waiting();
    else if ((in_events | out_events) & (POLLHUP | POLLERR | POLLNVAL))
        line_lost();
    if ((out_events & POLLOUT) && line_carrier())
        line_flush(0);
}

/* A serial port with modem control says by DCD whether the caller is still there. */
static void check_serial_carrier()
{
    if (fds.modem_control && line_carrier() && !serial_carrier(fds.in_fd))
        line_lost();
}

/* Poll the line and the console up to timeout_ms and take in what they have: the caller's bytes while
 * the receive buffer has room, room for what waits to be sent, the console's keys, a hang-up. */
static void poll_line_and_console(int timeout_ms)
{
    PollSet set;
    build_poll_set(set);
    if (set.count == 0) {
        sleep_ms(timeout_ms);
        return;
    }
    if (door_poll(set.fds, set.count, timeout_ms) < 0)
        return;
    take_line_events(set);
    check_serial_carrier();
    if (set.console_index >= 0 && set.fds[set.console_index].revents)
        console_read_input();
}

/* Wait up to timeout_ms for the line to take more output; false once it has hung up. */
static bool wait_writable(int timeout_ms)
{
    struct pollfd p = {fds.out_fd, POLLOUT, 0};
    int ready = door_poll(&p, 1, timeout_ms);
    return !(ready > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLOUT));
}

/* The line given back as it was taken over, and closed if the door opened it. */
static void close_fds()
{
    if (fds.in_fd >= 0) {
        serial_restore(fds.in_fd);
        if (fds.out_fd != fds.in_fd)
            serial_restore(fds.out_fd);
        if (fds.in_flags >= 0)
            fcntl(fds.in_fd, F_SETFL, fds.in_flags);
        if (fds.out_flags >= 0)
            fcntl(fds.out_fd, F_SETFL, fds.out_flags);
        if (fds.own_fd)
            close(fds.in_fd);
    }
    fds = LineDescriptors{};
}

const LineBackend descriptor_line = {
    write_to_fd,           read_byte_from_fd, fd_input_waiting, poll_line_and_console,
    poll_line_and_console, wait_writable,     close_fds,        monotonic_ms,
};

/* True once after a receive error; the error counts as reported then. */
bool line_receive_error()
{
    bool error = fds.receive_error;
    fds.receive_error = false;
    return error;
}

/* The descriptor to poll for the caller's bytes, -1 for none. */
int line_fd()
{
    return fds.in_fd;
}
