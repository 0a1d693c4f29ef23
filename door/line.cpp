/* The caller's line.
 *
 * Output waits in a 2078-byte buffer, like the serial driver's transmit
 * buffer, and is written whenever the line takes it: before every key wait
 * and pause, and when the buffer is full. Nothing is dropped while the visit
 * runs. Once an end has begun, its farewell is offered to the line for about
 * two seconds in all; what a caller who takes nothing leaves in the buffer
 * then is dropped. The carrier is what the line last reported: a hang-up seen
 * by a wait or by a read or write, DCD on a serial port with modem control,
 * or SIGHUP. Enter sent as CR LF or CR NUL by telnet and SSH clients counts
 * once, a LF alone (netcat, a raw TCP client, a cooked pty) is Enter too, and
 * the DEL that most of them send for Backspace is BS, as on the console.
 *
 * The bytes themselves are moved by the line's backend: the descriptors of a
 * real line (line_fd.cpp), or memory in the tests. Every rule above is kept
 * here, whichever backend moves them.
 */

#include "door/door.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

constexpr size_t transmit_size = 2078;   // bytes the door may have waiting for the line
constexpr int farewell_ms = 2000;        // an end's texts are offered to the line this long in all
constexpr int caller_delete = 127;       // what most telnet and SSH clients send for Backspace

// The caller's line: its backend, the bytes waiting for it, and what it last reported.
struct CallerLine {
    LineKind kind = LineKind::none;                  // which line is in use
    const LineBackend* backend = &descriptor_line;   // what moves the bytes; no descriptors for none
    bool carrier = true;                             // the caller is connected, as the line last reported
    bool failed = false;                             // a write failed other than by hang-up
    bool after_cr = false;                           // the last byte taken was CR: an LF or NUL now belongs to it
    int64_t farewell_end_ms = -1;                    // an end has begun: waits for room end at this clock_ms; -1 before
    uint8_t out[transmit_size];                      // bytes waiting for the line, oldest first
    size_t out_length = 0;
};

static CallerLine line;   // the caller's line of this run

/* Forget every buffered byte and every state of the previous line. */
static void reset_line(LineKind kind, const LineBackend& backend)
{
    line.kind = kind;
    line.backend = &backend;
    line.carrier = true;
    line.failed = false;
    line.after_cr = false;
    line.farewell_end_ms = -1;
    line.out_length = 0;
}

/* A backend has opened its line: it moves the bytes from now on. A line still open is given back first,
 * unflushed, so nothing of it stays behind for the new one. */
void line_open(LineKind kind, const LineBackend& backend)
{
    if (line.kind != LineKind::none)
        line.backend->close();
    reset_line(kind, backend);
}

/* The backend saw the caller go: a hang-up, a lost DCD, a read of nothing. */
void line_lost()
{
    line.carrier = false;
}

/* The clock of the line's waits, as its backend keeps it. */
static int64_t line_clock_ms()
{
    return line.backend->clock_ms();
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

/* Drop the first count bytes of the buffer, which the line has taken. */
static void remove_sent(size_t count)
{
    line.out_length -= count;
    std::memmove(line.out, line.out + count, line.out_length);
}

/* Write what the line takes now; false when the line failed or hung up. */
static bool write_some()
{
    while (line.out_length > 0) {
        long n = line.backend->write(line.out, line.out_length);
        if (n > 0) {
            remove_sent(static_cast<size_t>(n));
            continue;
        }
        if (n == 0)
            return true;
        if (is_hang_up_error(errno))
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

/* Where a text may make its bytes in place, line_room of them, before they are queued; none without a line. */
uint8_t* line_free_space()
{
    return line.kind == LineKind::none ? nullptr : line.out + line.out_length;
}

/* Queue count bytes made at line_free_space. */
void line_queue_made(size_t count)
{
    line.out_length += count;
}

/* Send what is buffered, waiting up to timeout_ms (never past the farewell's end) for the line to take it;
 * false when it failed or stayed full. A signal that ends the visit ends the wait. */
bool line_flush(int timeout_ms)
{
    if (line.kind == LineKind::none)
        return true;
    int64_t deadline = wait_deadline(timeout_ms);
    for (;;) {
        if (!write_some())
            return false;
        if (line.out_length == 0)
            return true;
        int64_t left = deadline - line_clock_ms();
        if (left <= 0 || signal_ends_visit())
            return false;
        if (!line.backend->flush(static_cast<int>(left))) {
            line.carrier = false;
            line.out_length = 0;
            return false;
        }
    }
}

/* A byte from the caller, or -1; the LF or NUL of an Enter sent as CR LF or CR NUL is dropped, a LF alone
 * is Enter, DEL is BS. */
int line_get()
{
    int c = line.backend->read_byte();
    if (line.after_cr && (c == '\n' || c == 0)) {
        line.after_cr = false;   // that Enter is whole: a LF after it is one of its own
        c = line.backend->read_byte();
    }
    if (c >= 0)
        line.after_cr = c == '\r';
    if (c == '\n')
        return '\r';
    return c == caller_delete ? key_backspace : c;
}

/* True while bytes from the caller have been received and wait to be taken. */
bool line_input_waiting()
{
    return line.backend->input_waiting();
}

/* True while the caller is connected, as the line last reported. */
bool line_carrier()
{
    return line.carrier && !hangup_signalled;
}

/* True when a write failed other than by hang-up. */
bool line_failed()
{
    return line.failed;
}

/* True while output waits for the line to take it. */
bool line_output_waits()
{
    return line.out_length > 0;
}

/* Block up to timeout_ms until the caller or the console sends something; buffered output drains meanwhile. */
void line_wait(int timeout_ms)
{
    console_draw();
    if (line.out_length > 0)
        write_some();   // what waits to be sent drains while the door waits
    line.backend->wait(timeout_ms);
}

/* Block up to timeout_ms (never past the farewell's end) until the line takes output or the caller or
 * the console sends something; the caller's bytes wait for the key waits. */
void line_wait_room(int timeout_ms)
{
    console_draw();
    int64_t deadline = wait_deadline(timeout_ms);
    if (line.out_length > 0 && (!write_some() || line.out_length == 0))
        return;   // the line took it all, or has gone
    line.backend->wait_room(static_cast<int>(std::max<int64_t>(0, deadline - line_clock_ms())));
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
    const LineBackend* backend = line.backend;
    reset_line(LineKind::none, descriptor_line);
    backend->close();
}

/* Tests: which line is in use. */
LineKind line_kind()
{
    return line.kind;
}
