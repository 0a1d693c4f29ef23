/* The keystroke round trip: the real oqua at the post office menu, a key
 * that is no choice sent on the caller's line, and the menu drawn again in
 * answer. Beside it, in the same run, the floor in menu mode answers each
 * key with one write of the same bytes; the two take turns, many keys each
 * turn. The CPU per key from the kernel's per-thread counts, door over
 * floor, and the time to the first byte of the answer and to its last. */

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_listing.h"

constexpr int repetitions = 9;
constexpr int keys_per_turn = 300;

/* One key and the whole answer, which must be answer: nanoseconds to its first byte and to its last. */
static bool round_trip(int fd, const std::string& answer, int64_t& first, int64_t& last)
{
    int64_t start = now_ns();
    if (write(fd, "X", 1) != 1)
        return false;
    std::string got;
    char buffer[65536];
    first = 0;
    while (got.size() < answer.size()) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        if (got.empty())
            first = now_ns() - start;
        got.append(buffer, static_cast<size_t>(n));
    }
    last = now_ns() - start;
    return got == answer;
}

// One turn of keys: the program's CPU per key and the medians of its answers' times.
struct Turn {
    double cpu_us_per_key = 0;
    double first_byte_us = 0;
    double whole_answer_us = 0;
};

static bool take_turn(const RunningDoor& program, const std::string& answer, Turn& turn)
{
    std::vector<double> first_us, last_us;
    int64_t cpu_start = process_task_cpu_ns(program.pid);
    for (int key = 0; key < keys_per_turn; key++) {
        int64_t first, last;
        if (!round_trip(program.caller_fd, answer, first, last))
            return false;
        first_us.push_back(static_cast<double>(first) / 1e3);
        last_us.push_back(static_cast<double>(last) / 1e3);
    }
    turn.cpu_us_per_key = static_cast<double>(process_task_cpu_ns(program.pid) - cpu_start) / 1e3 / keys_per_turn;
    turn.first_byte_us = median(first_us);
    turn.whole_answer_us = median(last_us);
    return true;
}

/* The bytes until the terminal has been quiet a while. */
static std::string read_answer(int fd)
{
    std::string got;
    char buffer[65536];
    struct pollfd p = {fd, POLLIN, 0};
    ssize_t n;
    while (poll(&p, 1, 300) > 0 && (n = read(fd, buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<size_t>(n));
    return got;
}

/* The door's answer to a key that is no choice, learnt once; empty when the door never gets there. */
static std::string learn_answer(const RunningDoor& door)
{
    if (!reach_post_office(door, VisitMode::fossil))
        return "";
    read_until_quiet(door.caller_fd, 300);
    if (write(door.caller_fd, "X", 1) != 1)
        return "";
    return read_answer(door.caller_fd);
}

static void keystroke_round_trip(benchmark::State& state)
{
    BenchWorld world = make_bench_world(VisitMode::fossil, 8);
    RunningDoor door = start_door(world, VisitMode::fossil), floor;
    std::string answer = learn_answer(door);
    if (!answer.empty()) {
        std::string file = bench_temp_dir() + "menu";
        std::ofstream(file, std::ios::binary) << answer;
        floor = start_program({OQUA_FLOOR, "menu", file});
    }
    std::vector<double> ratio, door_cpu, floor_cpu, door_first, floor_first, door_whole, floor_whole;
    for (auto _ : state) {
        for (int rep = 0; !answer.empty() && rep < repetitions; rep++) {
            Turn door_turn, floor_turn;
            bool floor_first_now = rep % 2 == 1;
            bool ok = (!floor_first_now || take_turn(floor, answer, floor_turn)) &&
                      take_turn(door, answer, door_turn) && (floor_first_now || take_turn(floor, answer, floor_turn));
            if (!ok) {
                state.SkipWithError("an answer did not come whole");
                break;
            }
            ratio.push_back(door_turn.cpu_us_per_key / floor_turn.cpu_us_per_key);
            door_cpu.push_back(door_turn.cpu_us_per_key);
            floor_cpu.push_back(floor_turn.cpu_us_per_key);
            door_first.push_back(door_turn.first_byte_us);
            floor_first.push_back(floor_turn.first_byte_us);
            door_whole.push_back(door_turn.whole_answer_us);
            floor_whole.push_back(floor_turn.whole_answer_us);
            state.SetIterationTime(door_turn.whole_answer_us * keys_per_turn / 1e6);
        }
    }
    if (answer.empty())
        state.SkipWithError("the door never reached the post office");
    stop_door(door);
    stop_door(floor);
    if (ratio.size() != repetitions)
        return;
    report(state, "cpu_ratio_to_floor", ratio);
    report(state, "door_cpu_us_per_key", door_cpu);
    report(state, "floor_cpu_us_per_key", floor_cpu);
    report(state, "first_byte_us", door_first);
    report(state, "floor_first_byte_us", floor_first);
    report(state, "whole_answer_us", door_whole);
    report(state, "floor_whole_answer_us", floor_whole);
    state.counters["answer_bytes"] = static_cast<double>(answer.size());
    state.counters["keys_per_turn"] = keys_per_turn;
}
BENCHMARK(keystroke_round_trip)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
