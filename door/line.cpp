/* The caller's line.
 *
 * Output waits in a 2078-byte buffer, like the serial driver's transmit
 * buffer, and is written whenever the line takes it: before every key wait
 * and pause, and when the buffer is full. Nothing is dropped while the visit
 * runs. Once an end has begun, its farewell is offered to the line for about
 * two seconds in all; what a caller who takes nothing leaves in the buffer
 * then is dropped. Input is read only when poll() has said that bytes are
 * waiting, into a receive buffer that the key wait empties one byte at a time
 * without a system call; bytes that come while output waits for room stay
 * there for the key waits, in order.
 * The carrier is what the line last reported: a hang-up seen by poll() or by
 * a read or write, DCD on a serial port with modem control, or SIGHUP.
 * Enter sent as CR LF or CR NUL by telnet and SSH clients counts once, a LF
 * alone (netcat, a raw TCP client, a cooked pty) is Enter too, and the DEL
 * that most of them send for Backspace is BS, as on the console.
 * A read that fails for any other reason is the serial driver's receive
 * error: what is waiting is discarded and the key wait reports it.
 */

#include "door/door.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

constexpr size_t transmit_size = 2078;   // bytes the door may have waiting for the line
constexpr size_t receive_size = 2048;    // bytes read from the line at most at once
constexpr int carrier_check_ms = 100;    // DCD is asked at most this often
constexpr int farewell_ms = 2000;        // an end's texts are offered to the line this long in all
constexpr int caller_delete = 127;       // what most telnet and SSH clients send for Backspace
constexpr int caller_backspace = 8;      // the BS that the door's line input and editor take

// The caller's line: where its bytes go and come from, and what it last reported.
struct CallerLine {
    LineKind kind = LineKind::none;   // which line is in use
    int in_fd = -1;                   // the caller's bytes come from here; -1 for none
    int out_fd = -1;                  // the bytes for the caller go here (stdout in FOSSIL mode)
    int in_flags = -1;                // file flags as taken over, restored at close
    int out_flags = -1;
    bool own_fd = false;              // the door opened the device and closes it
    bool carrier = true;              // the caller is connected, as the line last reported
    bool failed = false;              // a write failed other than by hang-up
    bool receive_error = false;       // a read failed other than by hang-up; not yet reported
    bool after_cr = false;            // the last byte taken was CR: an LF or NUL now belongs to it
    int64_t farewell_end_ms = -1;     // an end has begun: waits for room end at this line_clock_ms; -1 before
    size_t memory_takes = SIZE_MAX;   // tests: bytes the memory line takes before it stays full
    LineSettings settings;            // speed, parity, data and stop bits as the BBS set them
    uint8_t out[transmit_size];       // bytes waiting for the line, oldest first
    size_t out_length = 0;
    uint8_t in[receive_size];             // bytes received and not yet taken by the key waits
    size_t in_start = 0, in_length = 0;   // the untaken ones are in[in_start..in_length)
    std::string memory_in;                // tests: what the caller types
    size_t memory_position = 0;           // tests: how much of memory_in has been taken
    std::string memory_out;               // tests: what the caller was sent
};

static CallerLine line;   // the caller's line of this run

/* True for the errors that mean the other end has gone. */
static bool is_hang_up(int error_number)
{
    return error_number == EIO || error_number == EPIPE || error_number == ECONNRESET || error_number == ENXIO ||
           error_number == ENOTCONN;
}

/* Forget every buffered byte and every state of the previous line. */
static void reset_line(LineKind kind)
{
    line.kind = kind;
    line.in_fd = line.out_fd = -1;
    line.in_flags = line.out_flags = -1;
    line.own_fd = false;
    line.carrier = true;
    line.failed = false;
    line.receive_error = false;
    line.after_cr = false;
    line.farewell_end_ms = -1;
    line.memory_takes = SIZE_MAX;
    line.settings = LineSettings{};
    line.out_length = 0;
    line.in_start = line.in_length = 0;
    line.memory_in.clear();
    line.memory_position = 0;
    line.memory_out.clear();
}

/* The clock of the line's waits: the monotonic clock, or the fake clock that the memory line's waits move. */
static int64_t line_clock_ms()
{
    return line.kind == LineKind::memory && clock_is_fake() ? clock_fake_ms() : monotonic_ms();
}

/* When a wait of timeout_ms from now must end: never past the farewell's end. */
static int64_t wait_deadline(int timeout_ms)
{
    int64_t deadline = line_clock_ms() + timeout_ms;
    if (line.farewell_end_ms >= 0)
        deadline = std::min(deadline, line.farewell_end_ms);
    return deadline;
}

/* True once an end's farewell has had its time: what the line cannot take now is dropped. */
static bool farewell_over()
{
    return line.farewell_end_ms >= 0 && line_clock_ms() >= line.farewell_end_ms;
}

/* Make a descriptor non-blocking, keeping its flags as they were taken over; false on failure. */
static bool make_non_blocking(int fd, int flags)
{
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

/* FOSSIL: the line that the BBS hands over on standard input and output. */
bool line_open_stdio()
{
    reset_line(LineKind::stdio);
    line.in_fd = 0;
    line.out_fd = 1;
    if (!serial_take_over(0, line.settings))
        return false;
    if (isatty(1) && !isatty(0) && !serial_take_over(1, line.settings))
        return false;
    line.in_flags = fcntl(0, F_GETFL);
    line.out_flags = fcntl(1, F_GETFL);
    return make_non_blocking(0, line.in_flags) && make_non_blocking(1, line.out_flags);
}

/* INTERNAL: the serial device that the door opens itself. */
bool line_open_device(const std::string& path)
{
    reset_line(LineKind::device);
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!serial_take_over(fd, line.settings)) {
        int saved = errno;
        close(fd);
        errno = saved;
        return false;
    }
    line.in_fd = line.out_fd = fd;
    line.own_fd = true;
    line.carrier = serial_carrier(fd);
    return true;
}

/* Tests: a line whose bytes stay in memory. */
void line_open_memory()
{
    reset_line(LineKind::memory);
}

/* Drop the first count bytes of the buffer, which the line has taken. */
static void remove_sent(size_t count)
{
    line.out_length -= count;
    std::memmove(line.out, line.out + count, line.out_length);
}

/* Tests: the memory line takes what it is allowed to. */
static void write_to_memory()
{
    size_t count = std::min(line.out_length, line.memory_takes);
    line.memory_out.append(reinterpret_cast<const char*>(line.out), count);
    if (line.memory_takes != SIZE_MAX)
        line.memory_takes -= count;
    remove_sent(count);
}

/* Write what the line takes now; false when the line failed or hung up. */
static bool write_some()
{
    if (line.kind == LineKind::memory) {
        write_to_memory();
        return true;
    }
    while (line.out_length > 0) {
        ssize_t n = write(line.out_fd, line.out, line.out_length);
        if (n > 0) {
            remove_sent(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0 && is_hang_up(errno))
            line.carrier = false;
        else
            line.failed = true;
        line.out_length = 0;
        return false;
    }
    return true;
}

/* Queue one byte for the caller; false when the buffer is full and the byte was not taken. A byte is
 * dropped instead once nobody can take it: the caller has gone, the line failed, or the farewell is over. */
bool line_put(uint8_t c)
{
    if (line.kind == LineKind::none)
        return true;
    if (line.out_length == transmit_size && (!write_some() || line.out_length == transmit_size))
        return !line_carrier() || line.failed || farewell_over();
    line.out[line.out_length++] = c;
    return true;
}

/* Bytes the buffer takes now without a write; none once a write has failed, so the next byte reports it. */
size_t line_room()
{
    if (line.kind == LineKind::none)
        return SIZE_MAX;
    return line.failed ? 0 : transmit_size - line.out_length;
}

/* Queue a run of bytes that line_room said fit, at once. */
void line_put_run(const uint8_t* bytes, size_t count)
{
    if (line.kind == LineKind::none)
        return;
    std::memcpy(line.out + line.out_length, bytes, count);
    line.out_length += count;
}

/* Tests: a memory line that stays full waits until the deadline on the fake clock. */
static bool memory_flush(int64_t deadline)
{
    write_to_memory();
    if (line.out_length == 0)
        return true;
    if (clock_is_fake() && deadline > clock_fake_ms())
        clock_advance_ms(static_cast<int>(deadline - clock_fake_ms()));
    return false;
}

/* Send what is buffered, waiting up to timeout_ms (never past the farewell's end) for the line to take it;
 * false when it failed or stayed full. A signal that ends the visit ends the wait. */
bool line_flush(int timeout_ms)
{
    if (line.kind == LineKind::none)
        return true;
    int64_t deadline = wait_deadline(timeout_ms);
    if (line.kind == LineKind::memory)
        return memory_flush(deadline);
    for (;;) {
        if (!write_some())
            return false;
        if (line.out_length == 0)
            return true;
        int64_t left = deadline - monotonic_ms();
        if (left <= 0 || hangup_signalled || terminate_signalled)
            return false;
        struct pollfd p = {line.out_fd, POLLOUT, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLOUT)) {
            line.carrier = false;
            line.out_length = 0;
            return false;
        }
    }
}

/* A receive error: everything still waiting from the caller is thrown away. */
static void discard_input()
{
    line.receive_error = true;
    line.in_start = line.in_length = 0;
    if (isatty(line.in_fd))
        tcflush(line.in_fd, TCIFLUSH);
}

/* Bytes the receive buffer can still take. */
static size_t receive_room()
{
    return receive_size - (line.in_length - line.in_start);
}

/* Read what poll() said is waiting, after what the key wait has not taken yet; a read of nothing or a
 * hang-up error is the lost carrier. */
static void read_waiting()
{
    line.in_length -= line.in_start;
    std::memmove(line.in, line.in + line.in_start, line.in_length);
    line.in_start = 0;
    if (line.in_length == receive_size)
        return;
    ssize_t n;
    do
        n = read(line.in_fd, line.in + line.in_length, receive_size - line.in_length);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        line.in_length += static_cast<size_t>(n);
    else if (n == 0 || is_hang_up(errno))
        line.carrier = false;
    else if (errno != EAGAIN && errno != EWOULDBLOCK)
        discard_input();
}

/* The next raw byte from the caller, or -1. */
static int next_byte()
{
    if (line.kind == LineKind::memory) {
        if (line.memory_position == line.memory_in.size())
            return -1;
        return static_cast<uint8_t>(line.memory_in[line.memory_position++]);
    }
    if (line.in_start == line.in_length)
        return -1;
    return line.in[line.in_start++];
}

/* A byte from the caller, or -1; the LF or NUL of an Enter sent as CR LF or CR NUL is dropped, a LF alone
 * is Enter, DEL is BS. */
int line_get()
{
    int c = next_byte();
    if (line.after_cr && (c == '\n' || c == 0)) {
        line.after_cr = false;   // that Enter is whole: a LF after it is one of its own
        c = next_byte();
    }
    if (c >= 0)
        line.after_cr = c == '\r';
    if (c == '\n')
        return '\r';
    return c == caller_delete ? caller_backspace : c;
}

/* True while bytes from the caller have been received and wait to be taken. */
bool line_input_waiting()
{
    if (line.kind == LineKind::memory)
        return line.memory_position < line.memory_in.size();
    return line.in_start < line.in_length;
}

/* True while the caller is connected, as the line last reported. */
bool line_carrier()
{
    return line.carrier && !hangup_signalled;
}

/* True once after a receive error; the error counts as reported then. */
bool line_receive_error()
{
    bool error = line.receive_error;
    line.receive_error = false;
    return error;
}

/* True when a write failed other than by hang-up. */
bool line_failed()
{
    return line.failed;
}

/* The descriptor to poll for the caller's bytes, -1 for none. */
int line_fd()
{
    return line.in_fd;
}

/* Tests: the memory line has run out of keys; the caller hangs up. */
static void memory_wait()
{
    write_to_memory();
    if (line.memory_position == line.memory_in.size())
        line.carrier = false;
    if (clock_is_fake())
        clock_advance_ms(carrier_check_ms);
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
    if (line.kind != LineKind::none && line.carrier) {
        if (receive_room() > 0)
            set.in_index = add_to_poll_set(set, line.in_fd, POLLIN);
        if (line.out_length > 0 && set.in_index >= 0 && line.out_fd == line.in_fd) {
            set.out_index = set.in_index;
            set.fds[set.in_index].events |= POLLOUT;
        } else if (line.out_length > 0) {
            set.out_index = add_to_poll_set(set, line.out_fd, POLLOUT);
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
        line.carrier = false;
    if ((out_events & POLLOUT) && line.carrier)
        write_some();
}

/* A serial port with modem control says by DCD whether the caller is still there. */
static void check_serial_carrier()
{
    if (line.kind == LineKind::device && line.carrier)
        line.carrier = serial_carrier(line.in_fd);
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
    if (poll(set.fds, set.count, timeout_ms) < 0)
        return;
    take_line_events(set);
    check_serial_carrier();
    if (set.console_index >= 0 && set.fds[set.console_index].revents)
        console_read_input();
}

/* Block up to timeout_ms until the caller or the console sends something; buffered output drains meanwhile. */
void line_wait(int timeout_ms)
{
    console_draw();
    if (line.kind == LineKind::memory) {
        memory_wait();
        return;
    }
    if (line.kind != LineKind::none && line.out_length > 0)
        write_some();   // what waits to be sent drains while the door waits
    poll_line_and_console(timeout_ms);
}

/* Block up to timeout_ms (never past the farewell's end) until the line takes output or the caller or
 * the console sends something; the caller's bytes wait for the key waits. */
void line_wait_room(int timeout_ms)
{
    console_draw();
    int64_t deadline = wait_deadline(timeout_ms);
    if (line.kind == LineKind::memory) {
        memory_flush(deadline);
        return;
    }
    poll_line_and_console(static_cast<int>(std::max<int64_t>(0, deadline - monotonic_ms())));
}

/* An end has begun: from now on the line's waits end about two seconds from here, and what the line then
 * cannot take is dropped. Only the first call counts. */
void line_begin_farewell()
{
    if (line.farewell_end_ms < 0)
        line.farewell_end_ms = line_clock_ms() + farewell_ms;
}

/* True once an end has begun its farewell. */
bool line_farewell_begun()
{
    return line.farewell_end_ms >= 0;
}

/* Send what is buffered (within the farewell's two seconds), give the line back as it was taken over, close it. */
void line_close()
{
    if (line.kind == LineKind::none)
        return;
    line_begin_farewell();
    if (line.carrier && !line.failed)
        line_flush(farewell_ms);
    if (line.kind == LineKind::device || line.kind == LineKind::stdio) {
        serial_restore(line.in_fd);
        if (line.out_fd != line.in_fd)
            serial_restore(line.out_fd);
        if (line.in_flags >= 0)
            fcntl(line.in_fd, F_SETFL, line.in_flags);
        if (line.out_flags >= 0)
            fcntl(line.out_fd, F_SETFL, line.out_flags);
        if (line.own_fd)
            close(line.in_fd);
    }
    std::string memory_out = line.memory_out;
    LineKind kind = line.kind;
    reset_line(LineKind::none);
    if (kind == LineKind::memory) {
        line.kind = LineKind::memory;
        line.memory_out = memory_out;
        line.carrier = false;
    }
}

/* Which line is in use. */
LineKind line_kind()
{
    return line.kind;
}

/* The speed, parity, data and stop bits as the BBS set them. */
LineSettings line_settings()
{
    return line.settings;
}

/* Tests: bytes the caller types, after those still waiting. */
void line_memory_input(const std::string& bytes)
{
    line.memory_in.append(bytes);
}

/* Tests: the bytes sent so far, then forgotten. */
std::string line_memory_take_output()
{
    write_some();
    std::string out;
    out.swap(line.memory_out);
    return out;
}

/* Tests: the caller takes only so many more bytes; SIZE_MAX takes everything again. */
void line_memory_take_only(size_t bytes)
{
    line.memory_takes = bytes;
}

/* Tests: the caller drops carrier. */
void line_memory_hang_up()
{
    line.carrier = false;
}
