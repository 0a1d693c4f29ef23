/* The caller's line in memory, for the tests, the fuzz targets and the
 * benchmarks: what the caller types is a string, what the caller is sent is
 * another, and a caller can be made to stop taking bytes. A caller whose keys
 * have run out hangs up at the next key wait. The waits take no time: each
 * moves the fake clock on, when it is in use.
 */

#include <cstdint>
#include <string>

#include "door/door.h"
#include "tests/support/entry_points.h"

constexpr int key_wait_step_ms = 100;   // what the fake clock moves on at each key wait

// What the memory line has taken and has still to hand out.
struct MemoryLine {
    std::string in;            // what the caller types
    size_t in_position = 0;    // how much of it has been taken
    std::string out;           // what the caller was sent
    size_t takes = SIZE_MAX;   // bytes the caller takes before it stays full
    int held_waits = 0;        // key waits still to go by, the last bringing what is typed; 0: it is there
};

static MemoryLine memory_line;   // the tests' caller

/* As much as the caller takes; 0 when it stays full. */
static long write_to_memory(const uint8_t* bytes, size_t count)
{
    size_t taken = count < memory_line.takes ? count : memory_line.takes;
    memory_line.out.append(reinterpret_cast<const char*>(bytes), taken);
    if (memory_line.takes != SIZE_MAX)
        memory_line.takes -= taken;
    return static_cast<long>(taken);
}

/* The next key typed, or -1. */
static int read_from_memory()
{
    if (memory_line.held_waits > 0 || memory_line.in_position == memory_line.in.size())
        return -1;
    return static_cast<uint8_t>(memory_line.in[memory_line.in_position++]);
}

/* True while typed keys wait to be taken. */
static bool memory_input_waiting()
{
    return memory_line.held_waits == 0 && memory_line.in_position < memory_line.in.size();
}

/* Moves the fake clock on, when it is in use. */
static void pass_fake_time(int milliseconds)
{
    if (clock_is_fake() && milliseconds > 0)
        clock_advance_ms(milliseconds);
}

/* The key wait: keys held back come once their waits have gone by; a caller with no keys left has hung up. */
static void memory_key_wait(int)
{
    if (memory_line.held_waits > 0)
        memory_line.held_waits--;
    else if (memory_line.in_position == memory_line.in.size())
        line_lost();
    pass_fake_time(key_wait_step_ms);
}

/* Waiting for room on a caller that stays full takes the whole wait; with nothing waiting there is room. */
static void memory_room_wait(int timeout_ms)
{
    if (line_output_waits())
        pass_fake_time(timeout_ms);
}

/* Waiting for the caller to take more: the time passes, the caller is still there. */
static bool memory_flush_wait(int timeout_ms)
{
    pass_fake_time(timeout_ms);
    return true;
}

/* What was sent stays to be read after the line is closed. */
static void close_memory() {}

/* The fake clock, when the test uses it; the real one otherwise. */
static int64_t memory_clock_ms()
{
    return clock_is_fake() ? clock_fake_ms() : monotonic_ms();
}

static const LineBackend memory_backend = {
    write_to_memory,  read_from_memory,  memory_input_waiting, memory_key_wait,
    memory_room_wait, memory_flush_wait, close_memory,         memory_clock_ms,
};

/* A line whose bytes stay in memory, nothing typed or sent yet. */
void line_open_memory()
{
    memory_line = MemoryLine{};
    line_open(LineKind::memory, memory_backend);
}

/* Bytes the caller types, after those still waiting. */
void line_memory_input(const std::string& bytes)
{
    memory_line.in.append(bytes);
}

/* What the caller has typed, and types meanwhile, comes only with the waits-th key wait from now. */
void line_memory_hold(int waits)
{
    memory_line.held_waits = waits;
}

/* The bytes sent so far, then forgotten. */
std::string line_memory_take_output()
{
    line_flush(0);
    std::string out;
    out.swap(memory_line.out);
    return out;
}

/* The caller takes only so many more bytes; SIZE_MAX takes everything again. */
void line_memory_take_only(size_t bytes)
{
    memory_line.takes = bytes;
}

/* The caller drops carrier. */
void line_memory_hang_up()
{
    line_lost();
}
