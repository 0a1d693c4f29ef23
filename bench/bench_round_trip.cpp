/* The keystroke round trip: the real oqua at the post office menu, a key
 * that is no choice sent on the caller's line, and the menu drawn again in
 * answer. The time to the first byte of the answer and to its last, and the
 * CPU time the door spends per key. */

#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "bench/bench_support.h"

/* One key and the whole answer: nanoseconds to its first byte and to its last. */
static bool round_trip(int fd, size_t answer_bytes, int64_t& first, int64_t& last)
{
    int64_t start = now_ns();
    if (write(fd, "X", 1) != 1)
        return false;
    size_t got = 0;
    char buffer[65536];
    first = 0;
    while (got < answer_bytes) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 2000) <= 0)
            return false;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        if (got == 0)
            first = now_ns() - start;
        got += static_cast<size_t>(n);
    }
    last = now_ns() - start;
    return true;
}

static void keystroke_round_trip(benchmark::State& state)
{
    BenchWorld world = make_bench_world(VisitMode::fossil, 8);
    RunningDoor door = start_door(world, VisitMode::fossil);
    if (!reach_post_office(door, VisitMode::fossil)) {
        stop_door(door);
        state.SkipWithError("the door never reached the post office");
        return;
    }
    read_until_quiet(door.caller_fd, 300);
    if (write(door.caller_fd, "X", 1) != 1) {
        stop_door(door);
        state.SkipWithError("the caller's line takes no key");
        return;
    }
    size_t answer_bytes = read_until_quiet(door.caller_fd, 300);
    std::vector<double> first_us, last_us;
    int64_t cpu_start = process_cpu_ns(door.pid);
    for (auto _ : state) {
        int64_t first, last;
        if (!round_trip(door.caller_fd, answer_bytes, first, last)) {
            state.SkipWithError("the menu did not answer");
            break;
        }
        first_us.push_back(static_cast<double>(first) / 1e3);
        last_us.push_back(static_cast<double>(last) / 1e3);
        state.SetIterationTime(static_cast<double>(last) / 1e9);
    }
    int64_t cpu_used = process_cpu_ns(door.pid) - cpu_start;
    stop_door(door);
    if (first_us.empty())
        return;
    std::sort(first_us.begin(), first_us.end());
    std::sort(last_us.begin(), last_us.end());
    state.counters["first_byte_us"] = first_us[first_us.size() / 2];
    state.counters["whole_answer_us"] = last_us[last_us.size() / 2];
    state.counters["door_cpu_us_per_key"] = static_cast<double>(cpu_used) / 1e3 / static_cast<double>(first_us.size());
    state.counters["answer_bytes"] = static_cast<double>(answer_bytes);
}
BENCHMARK(keystroke_round_trip)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
