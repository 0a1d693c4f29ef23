/* The caller's view of the heaviest screen path: the real oqua on a
 * pseudo-terminal lists the post office's 100,000 players, every "<More>"
 * answered by keys typed ahead, while this process drains the terminal with
 * large reads. Beside it, in the same run, cat sends the same bytes into the
 * same kind of terminal, drained by the same loop; the repetitions take turns.
 * The door's CPU comes from the kernel's per-thread counts; local mode shows
 * the list on the console, the door's own terminal, instead. */

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"

constexpr int listed_players = 100000;
constexpr int repetitions = 7;
constexpr size_t keys_ahead = 256;      // the terminal's input holds 4 KiB: far fewer keys than that
constexpr size_t read_size = 1 << 20;   // large reads, so the reader costs little per byte
constexpr int quiet_end_ms = 300;       // local mode: the console is done when quiet this long

static const std::string more_prompt_text = "<More>";

// What one listing cost: from the key that asks for it to the last byte read.
struct ListRun {
    int64_t wall_ns = 0;
    int64_t door_cpu_ns = 0;
    size_t bytes = 0;
};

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

/* The door's pauses answered one at a time as each "<More>" comes, then the last prompt; the bytes
 * of the whole listing, from the clear screen to the menu drawn again, as the caller got them. */
static bool learn_listing(const RunningDoor& door, size_t& pauses, std::string& bytes)
{
    static const std::string last_prompt = "Press any key to continue.";
    if (write(door.caller_fd, "L", 1) != 1)
        return false;
    PromptCounter counter;
    std::vector<char> buffer(read_size);
    size_t answered = 0;
    bool at_end = false;
    bytes.clear();
    for (;;) {
        struct pollfd p = {door.caller_fd, POLLIN, 0};
        int ready = poll(&p, 1, at_end ? quiet_end_ms : 5000);
        if (ready == 0 && at_end)
            break;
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
        if (!at_end && bytes.find(last_prompt, searched) != std::string::npos) {
            if (write(door.caller_fd, " ", 1) != 1)
                return false;
            at_end = true;
        }
    }
    pauses = counter.seen;
    return true;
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
            last_byte = now_ns();
        } else if (p.revents & (POLLHUP | POLLERR)) {
            return false;
        }
    }
    run.wall_ns = last_byte - start;
    return expected == 0 || run.bytes == expected;
}

/* One listing by the door: "L", then every pause and the last prompt answered by type-ahead. */
static bool door_listing(const RunningDoor& door, size_t pauses, size_t expected, ListRun& run)
{
    int64_t cpu_start = process_task_cpu_ns(door.pid);
    int64_t start = now_ns();
    if (write(door.caller_fd, "L", 1) != 1)
        return false;
    bool whole = drain_listing(door.caller_fd, expected > 0 ? -1 : door.keys_fd, pauses + 1, expected, start, run);
    run.door_cpu_ns = process_task_cpu_ns(door.pid) - cpu_start;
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
static bool cat_listing(const std::string& file, size_t expected, ListRun& run)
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
static void report(benchmark::State& state, const std::string& name, std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    state.counters[name] = values[values.size() / 2];
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_max"] = values.back();
}

/* A door at the post office of a world of 100,000 players, its listing learnt once; false if it fails. */
static bool ready_door(VisitMode mode, RunningDoor& door, size_t& pauses, std::string& bytes)
{
    BenchWorld world = make_bench_world(mode, listed_players);
    door = start_door(world, mode);
    if (!reach_post_office(door, mode))
        return false;
    if (mode == VisitMode::local) {
        read_until_quiet(door.caller_fd, quiet_end_ms);
        return true;
    }
    return learn_listing(door, pauses, bytes);
}

/* FOSSIL mode: the door against cat, paired in each repetition, and the door's CPU per byte. Local
 * mode: the door's CPU against FOSSIL mode's, and the bytes the console got against the caller's. */
static void caller_list(benchmark::State& state)
{
    RunningDoor fossil, local;
    size_t pauses = 0, unused = 0;
    std::string bytes, local_bytes;
    if (!ready_door(VisitMode::fossil, fossil, pauses, bytes) ||
        !ready_door(VisitMode::local, local, unused, local_bytes)) {
        stop_door(fossil);
        stop_door(local);
        state.SkipWithError("the door never reached the post office's list");
        return;
    }
    std::string file = bench_temp_dir() + "listing.bin";
    std::ofstream(file, std::ios::binary) << bytes;
    std::vector<double> ratio, door_ms, cat_ms, ns_per_byte, local_cpu, local_byte_ratio;
    for (auto _ : state) {
        for (int rep = 0; rep < repetitions; rep++) {
            ListRun door_run, cat_run, local_run;
            bool cat_first = rep % 2 == 1;
            bool ok = (!cat_first || cat_listing(file, bytes.size(), cat_run)) &&
                      door_listing(fossil, pauses, bytes.size(), door_run) &&
                      (cat_first || cat_listing(file, bytes.size(), cat_run)) &&
                      door_listing(local, pauses, 0, local_run);
            if (!ok) {
                state.SkipWithError("a listing did not come through whole");
                break;
            }
            ratio.push_back(static_cast<double>(cat_run.wall_ns) / static_cast<double>(door_run.wall_ns));
            door_ms.push_back(static_cast<double>(door_run.wall_ns) / 1e6);
            cat_ms.push_back(static_cast<double>(cat_run.wall_ns) / 1e6);
            ns_per_byte.push_back(static_cast<double>(door_run.door_cpu_ns) / static_cast<double>(door_run.bytes));
            local_cpu.push_back(static_cast<double>(local_run.door_cpu_ns) / static_cast<double>(door_run.door_cpu_ns));
            local_byte_ratio.push_back(static_cast<double>(local_run.bytes) / static_cast<double>(door_run.bytes));
            state.SetIterationTime(static_cast<double>(door_run.wall_ns) / 1e9);
        }
    }
    stop_door(fossil);
    stop_door(local);
    if (ratio.size() != repetitions)
        return;
    report(state, "ratio_to_cat", ratio);
    report(state, "door_ms", door_ms);
    report(state, "cat_ms", cat_ms);
    report(state, "door_cpu_ns_per_byte", ns_per_byte);
    report(state, "local_cpu_ratio", local_cpu);
    report(state, "local_byte_ratio", local_byte_ratio);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["pauses"] = static_cast<double>(pauses);
}
BENCHMARK(caller_list)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int scaling_starts = 5;

// One visit's steps as the caller meets them, each the door's CPU from the key to the whole answer.
struct VisitSteps {
    double start_ms = 0;       // fork to the banner's first byte
    double start_cpu_ms = 0;   // the door's CPU to the story's first page, the working copy made
    double registry_cpu_ms = 0;
    double roster_cpu_ms = 0;
};

/* A key and the door's CPU until its answer, ending in text, is all there; -1 when it never comes. */
static double step_cpu_ms(const RunningDoor& door, const char* key, const std::string& text)
{
    int64_t before = process_task_cpu_ns(door.pid);
    if (write(door.caller_fd, key, 1) != 1 || !read_until(door.caller_fd, text, 10000))
        return -1;
    read_until_quiet(door.caller_fd, 50);
    return static_cast<double>(process_task_cpu_ns(door.pid) - before) / 1e6;
}

/* Whatever a killed visit left in the module directory goes, so that the next start finds what the first found. */
static void remove_leftovers(const BenchWorld& world, const std::vector<std::string>& kept)
{
    DIR* dir = opendir(world.module_dir.c_str());
    while (struct dirent* entry = dir ? readdir(dir) : nullptr) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && std::find(kept.begin(), kept.end(), name) == kept.end())
            unlink((world.module_dir + name).c_str());
    }
    if (dir)
        closedir(dir);
}

/* The names in the module directory of a fresh world. */
static std::vector<std::string> module_names(const BenchWorld& world)
{
    std::vector<std::string> names;
    DIR* dir = opendir(world.module_dir.c_str());
    while (struct dirent* entry = dir ? readdir(dir) : nullptr)
        names.push_back(entry->d_name);
    if (dir)
        closedir(dir);
    return names;
}

/* A start to the banner, the story, "N" to the post office (the registry's check), "S" into the
 * ocean (the roster's copy), "Q" back; the door is left at the main menu. */
static bool visit_steps(const BenchWorld& world, RunningDoor& door, VisitSteps& steps)
{
    int64_t start = now_ns();
    door = start_door(world, VisitMode::fossil);
    std::string banner;
    if (!read_until(door.caller_fd, "\x0c", 10000, &banner))
        return false;
    steps.start_ms = static_cast<double>(now_ns() - start) / 1e6;
    const std::string story_prompt = "Press any key to continue.";
    if (banner.find(story_prompt) == std::string::npos && !read_until(door.caller_fd, story_prompt, 10000))
        return false;
    steps.start_cpu_ms = static_cast<double>(process_task_cpu_ns(door.pid)) / 1e6;
    for (int page = 1; page <= 3; page++) {
        if (write(door.caller_fd, " ", 1) != 1 ||
            !read_until(door.caller_fd, page < 3 ? story_prompt : "Post Office first?", 10000))
            return false;
    }
    steps.registry_cpu_ms = step_cpu_ms(door, "N", "State your wish");
    steps.roster_cpu_ms = step_cpu_ms(door, "S", "State your wish");
    return steps.registry_cpu_ms >= 0 && steps.roster_cpu_ms >= 0 && step_cpu_ms(door, "Q", "State your wish") >= 0;
}

/* The median of a figure. */
static double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

/* The board at a size, measured from outside: start-up, the working copy (the start-up's CPU beyond that
 * of a board of one player started just before), the registry's check and the roster's copy at that many lines and
 * monsters, and the player list typed ahead; medians of five. */
static void caller_scaling(benchmark::State& state)
{
    int size = static_cast<int>(state.range(0));
    BenchWorld world = make_bench_world(VisitMode::fossil, size);
    write_registry(world.module_dir, size);
    write_roster(world.module_dir, size);
    BenchWorld base = make_bench_world(VisitMode::fossil, 1);
    std::vector<std::string> kept = module_names(world), base_kept = module_names(base);
    std::vector<double> start_ms, start_cpu, copy_cpu, registry, roster, list_cpu, list_ms;
    for (auto _ : state) {
        for (int run = 0; run < scaling_starts; run++) {
            RunningDoor door, base_door;
            VisitSteps steps, base_steps;
            bool ok = visit_steps(base, base_door, base_steps);
            stop_door(base_door);
            remove_leftovers(base, base_kept);
            ok = ok && visit_steps(world, door, steps) && step_cpu_ms(door, "P", "State your wish") >= 0;
            size_t pauses = 0;
            std::string bytes;
            ListRun list;
            ok = ok && learn_listing(door, pauses, bytes) && door_listing(door, pauses, bytes.size(), list);
            stop_door(door);
            remove_leftovers(world, kept);
            if (!ok) {
                state.SkipWithError("a visit did not come through its steps");
                return;
            }
            start_ms.push_back(steps.start_ms);
            start_cpu.push_back(steps.start_cpu_ms);
            copy_cpu.push_back(steps.start_cpu_ms - base_steps.start_cpu_ms);
            registry.push_back(steps.registry_cpu_ms);
            roster.push_back(steps.roster_cpu_ms);
            list_cpu.push_back(static_cast<double>(list.door_cpu_ns) / 1e6);
            list_ms.push_back(static_cast<double>(list.wall_ns) / 1e6);
            state.SetIterationTime(steps.start_ms / 1e3);
        }
    }
    state.counters["start_ms"] = median(start_ms);
    state.counters["start_cpu_ms"] = median(start_cpu);
    state.counters["copy_cpu_ms"] = median(copy_cpu);
    state.counters["registry_cpu_ms"] = median(registry);
    state.counters["roster_cpu_ms"] = median(roster);
    state.counters["list_cpu_ms"] = median(list_cpu);
    state.counters["list_ms"] = median(list_ms);
}
BENCHMARK(caller_scaling)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
