/* What a door costs while it waits for a key: the real oqua at its first
 * "Press any key" prompt, in local, FOSSIL and INTERNAL mode, its CPU time
 * read from the kernel while it waits. */

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/bench_support.h"

/* Seconds of waiting measured; OQUA_BENCH_WAIT changes the default of 10. */
static int wait_seconds()
{
    const char* text = std::getenv("OQUA_BENCH_WAIT");
    int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 10;
}

static void key_wait(benchmark::State& state, VisitMode mode)
{
    for (auto _ : state) {
        BenchWorld world = make_bench_world(mode, 8);
        RunningDoor door = start_door(world, mode);
        if (!read_until(door.caller_fd, "Press any key to continue.", 5000)) {
            stop_door(door);
            state.SkipWithError("the door never reached its first prompt");
            return;
        }
        drain_for(door, 500);
        int64_t cpu_start = process_cpu_ns(door.pid);
        int64_t start = now_ns();
        drain_for(door, wait_seconds() * 1000);
        int64_t cpu_used = process_cpu_ns(door.pid) - cpu_start;
        int64_t elapsed = now_ns() - start;
        stop_door(door);
        state.SetIterationTime(static_cast<double>(elapsed) / 1e9);
        state.counters["cpu_percent"] = 100.0 * static_cast<double>(cpu_used) / static_cast<double>(elapsed);
        state.counters["cpu_ms"] = static_cast<double>(cpu_used) / 1e6;
    }
}

BENCHMARK_CAPTURE(key_wait, local, VisitMode::local)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(key_wait, fossil, VisitMode::fossil)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(key_wait, internal, VisitMode::internal)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
