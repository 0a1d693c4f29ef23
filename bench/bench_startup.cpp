/* The visit's start: from starting oqua to the first byte of its banner on
 * the caller's line, with a host file of 1,000 players. The banner's own
 * pause comes after its bytes, so no pause is in the figure. */

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/bench_support.h"

static void start_to_banner(benchmark::State& state)
{
    BenchWorld world = make_bench_world(VisitMode::fossil, 1000);
    std::vector<double> times_ms;
    for (auto _ : state) {
        int64_t start = now_ns();
        RunningDoor door = start_door(world, VisitMode::fossil);
        bool seen = read_until(door.caller_fd, "\x0c", 5000);   // the banner begins with a fresh screen
        int64_t elapsed = now_ns() - start;
        stop_door(door);
        if (!seen) {
            state.SkipWithError("no banner within 5 seconds");
            return;
        }
        times_ms.push_back(static_cast<double>(elapsed) / 1e6);
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
    }
    std::sort(times_ms.begin(), times_ms.end());
    state.counters["median_ms"] = times_ms[times_ms.size() / 2];
    state.counters["max_ms"] = times_ms.back();
}
BENCHMARK(start_to_banner)->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);
