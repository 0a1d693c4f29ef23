/* A listing typed ahead, as a caller's terminal meets it: the keys that
 * answer its pauses written and its bytes drained by one poll loop, the
 * same for the door, the floor and cat. */

#include "bench/bench_listing.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

constexpr size_t keys_ahead = 256;       // the terminal's input holds 4 KiB: far fewer keys than that
constexpr size_t read_size = 1 << 20;    // large reads, so the reader costs little per byte
constexpr int quiet_end_ms = 300;        // local mode: the console is done when quiet this long
constexpr int key_wait_quiet_ms = 100;   // the last pause's prompt is all out once quiet this long

static const std::string more_prompt_text = "<More>";

/* Occurrences of the pause's prompt in a stream read in pieces; the prompt may straddle two reads. */
struct PromptCounter {
    std::string tail;
    size_t seen = 0;
};

static void count_prompts(PromptCounter& counter, const char* bytes, size_t count)
{
    std::string_view mark = more_prompt_text;
    std::string edge = counter.tail + std::string(bytes, std::min(count, mark.size() - 1));
    for (size_t at = edge.find(mark); at != std::string::npos && at < counter.tail.size(); at = edge.find(mark, at + 1))
        counter.seen++;
    std::string_view piece(bytes, count);
    for (size_t at = piece.find(mark); at != std::string_view::npos; at = piece.find(mark, at + 1))
        counter.seen++;
    std::string joined = count >= mark.size() ? std::string() : counter.tail;
    joined.append(piece.substr(count >= mark.size() ? count - (mark.size() - 1) : 0));
    counter.tail = joined.substr(joined.size() - std::min(joined.size(), mark.size() - 1));
}

/* The door's pauses answered one at a time as each "<More>" comes, then the last prompt once the door
 * has gone quiet waiting for its key; the bytes of the whole listing, from the clear screen to the menu
 * drawn again, as the caller got them. */
bool learn_listing(const RunningDoor& door, Listing& listing)
{
    static const std::string last_prompt = "Press any key to continue.";
    if (write(door.caller_fd, "L", 1) != 1)
        return false;
    PromptCounter counter;
    std::vector<char> buffer(read_size);
    size_t answered = 0;
    bool prompt_seen = false, at_end = false;
    listing = Listing{};
    std::string& bytes = listing.bytes;
    for (;;) {
        struct pollfd p = {door.caller_fd, POLLIN, 0};
        int ready = poll(&p, 1, at_end ? quiet_end_ms : prompt_seen ? key_wait_quiet_ms : 5000);
        if (ready == 0 && at_end)
            break;
        if (ready == 0 && prompt_seen) {
            listing.key_wait = bytes.size();
            if (write(door.caller_fd, " ", 1) != 1)
                return false;
            at_end = true;
            prompt_seen = false;
            continue;
        }
        ssize_t n = ready > 0 ? read(door.caller_fd, buffer.data(), buffer.size()) : -1;
        if (n <= 0)
            return false;
        size_t searched = bytes.size() > last_prompt.size() ? bytes.size() - last_prompt.size() : 0;
        bytes.append(buffer.data(), static_cast<size_t>(n));
        count_prompts(counter, buffer.data(), static_cast<size_t>(n));
        for (; answered < counter.seen; answered++) {
            if (write(door.caller_fd, " ", 1) != 1)
                return false;
        }
        if (!at_end && bytes.find(last_prompt, searched) != std::string::npos)
            prompt_seen = true;
    }
    listing.pauses = counter.seen;
    return listing.key_wait > 0;
}

/* Keys that may be written now: up to keys_ahead beyond the pauses seen on the caller's line; on the
 * console, which draws a pause only when it has to wait for its key, up to keys_ahead waiting unread
 * in the terminal (keys_fd), besides those the door has read. */
static size_t keys_allowed(size_t keys, size_t written, const PromptCounter& counter, int keys_fd)
{
    if (keys_fd < 0)
        return std::min(keys, counter.seen + keys_ahead);
    int queued = 0;
    if (ioctl(keys_fd, FIONREAD, &queued) != 0)
        queued = 0;
    size_t room = keys_ahead > static_cast<size_t>(queued) ? keys_ahead - static_cast<size_t>(queued) : 0;
    return std::min(keys, written + room);
}

/* Drain fd with large reads until it has given expected bytes (or, with expected 0, until it has been
 * quiet once every key is written), writing keys as keys_allowed lets; the time of the last byte read. */
static bool drain_listing(int fd, int keys_fd, size_t keys, size_t expected, int64_t start, ListRun& run)
{
    std::vector<char> buffer(read_size);
    PromptCounter counter;
    size_t written = 0;
    int64_t last_byte = start;
    for (;;) {
        if (expected > 0 && run.bytes >= expected)
            break;
        size_t allowed = keys_allowed(keys, written, counter, keys_fd);
        short events = POLLIN | (written < allowed ? POLLOUT : 0);
        struct pollfd p = {fd, events, 0};
        int timeout = written < keys || expected > 0 ? 5000 : quiet_end_ms;
        if (keys_fd >= 0 && written < keys && written == allowed)
            timeout = 1;   // the door takes keys without a sign: look again soon
        int ready = poll(&p, 1, timeout);
        if (ready == 0 && written == keys && expected == 0)
            break;
        if (ready == 0 && timeout == 1)
            continue;
        if (ready <= 0)
            return false;
        if (p.revents & POLLOUT) {
            std::string answers(allowed - written, ' ');
            ssize_t n = write(fd, answers.data(), answers.size());
            if (n > 0)
                written += static_cast<size_t>(n);
        }
        if (p.revents & POLLIN) {
            ssize_t n = read(fd, buffer.data(), buffer.size());
            if (n <= 0)
                return false;
            if (keys > 0)
                count_prompts(counter, buffer.data(), static_cast<size_t>(n));
            run.bytes += static_cast<size_t>(n);
            if (run.keep)
                run.received.append(buffer.data(), static_cast<size_t>(n));
            last_byte = now_ns();
        } else if (p.revents & (POLLHUP | POLLERR)) {
            return false;
        }
    }
    run.wall_ns = last_byte - start;
    return expected == 0 || run.bytes == expected;
}

/* One listing by the door (or the floor): "L", then every pause and the last prompt answered by type-ahead. */
bool door_listing(const RunningDoor& door, size_t pauses, size_t expected, ListRun& run)
{
    int64_t cpu_start = process_task_cpu_ns(door.pid);
    int64_t start = now_ns();
    if (write(door.caller_fd, "L", 1) != 1)
        return false;
    bool whole = drain_listing(door.caller_fd, expected > 0 ? -1 : door.keys_fd, pauses + 1, expected, start, run);
    run.cpu_ns = process_task_cpu_ns(door.pid) - cpu_start;
    return whole;
}

/* A raw 80x25 pseudo-terminal, as the door makes of the caller's line. */
static bool open_raw_terminal(int& master, int& slave)
{
    struct winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
        return false;
    struct termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    return true;
}

/* cat of the file into a fresh terminal of the same kind, drained by the same loop. */
bool cat_listing(const std::string& file, size_t expected, ListRun& run)
{
    int master, slave;
    if (!open_raw_terminal(master, slave))
        return false;
    int64_t start = now_ns();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(slave, 1);
        execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(slave);
    bool whole = drain_listing(master, -1, 0, expected, start, run);
    waitpid(pid, nullptr, 0);
    close(master);
    return whole;
}

/* The median and the spread of a figure over the repetitions. */
void report(benchmark::State& state, const std::string& name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    state.counters[name] = values[values.size() / 2];
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_max"] = values.back();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
