/* The file work as the board grows: the working copy of the host's player
 * file, the list of players (its page pauses answered at once), the daily
 * registry check and the working copy of the monster roster. */

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_support.h"
#include "game/town/town.h"
#include "ocean/ocean.h"
#include "post/post.h"
#include "tests/support/entry_points.h"

// Opening and closing are timed as a pair, so each pass starts with no copy open. Items are
// players, so a rate that holds level from 100 to 10000 means the cost grows in step with the
// file.
static void player_copy(benchmark::State& state)
{
    int players = static_cast<int>(state.range(0));
    BenchWorld world = make_bench_world(VisitMode::fossil, players);
    start_bench_visit(world, "");
    for (auto _ : state) {
        open_player_copy();
        close_player_copy();
    }
    end_bench_visit();
    state.SetItemsProcessed(state.iterations() * players);
}
BENCHMARK(player_copy)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

static void player_list(benchmark::State& state)
{
    int players = static_cast<int>(state.range(0));
    BenchWorld world = make_bench_world(VisitMode::fossil, players);
    start_bench_visit(world, "");
    // Opened once, outside the loop, so the cost of making the copy stays out of the list's time.
    open_player_copy();
    // One key for every 20 players and ten to spare: 15 for 100 players, 510 for 10000.
    std::string keys(static_cast<size_t>(players / 20 + 10), '\r');
    for (auto _ : state) {
        // Each pass needs its keys afresh, and setting them up is kept off the clock.
        state.PauseTiming();
        line_open_memory();
        line_memory_input(keys);
        state.ResumeTiming();
        list_players();
        benchmark::DoNotOptimize(line_memory_take_output());
    }
    close_player_copy();
    end_bench_visit();
    state.SetItemsProcessed(state.iterations() * players);
}
BENCHMARK(player_list)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The world keeps 8 players at every size, so only the registry's length changes between runs.
static void registry_check(benchmark::State& state)
{
    int lines = static_cast<int>(state.range(0));
    BenchWorld world = make_bench_world(VisitMode::fossil, 8);
    write_registry(world.module_dir, lines);
    start_bench_visit(world, "");
    for (auto _ : state)
        benchmark::DoNotOptimize(has_played_today());
    end_bench_visit();
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(registry_check)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The roster is written before the visit starts, and its size alone varies; one item is one
// monster.
static void monster_copy(benchmark::State& state)
{
    int monsters = static_cast<int>(state.range(0));
    BenchWorld world = make_bench_world(VisitMode::fossil, 8);
    write_roster(world.module_dir, monsters);
    start_bench_visit(world, "");
    for (auto _ : state) {
        open_monster_copy();
        close_monster_copy();
    }
    end_bench_visit();
    state.SetItemsProcessed(state.iterations() * monsters);
}
BENCHMARK(monster_copy)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

/* The start-up sweep of leftovers in a module directory that holds this many letters. */
static void leftover_sweep(benchmark::State& state)
{
    int letters = static_cast<int>(state.range(0));
    BenchWorld world = make_bench_world(VisitMode::fossil, 8);
    for (int i = 0; i < letters; i++) {
        // The pair of remainder and quotient makes each name unique: 0 gives "0.1", 9 gives "1.2"
        // and 99 gives "3.13".
        std::string path = world.module_dir + std::to_string(i % 8) + "." + std::to_string(i / 8 + 1);
        if (FILE* f = std::fopen(path.c_str(), "wb"))
            std::fclose(f);
    }
    start_bench_visit(world, "");
    // The files are made once, before the loop, so later passes sweep the directory as the earlier
    // ones left it.
    for (auto _ : state)
        sweep_leftovers();
    end_bench_visit();
    state.SetItemsProcessed(state.iterations() * letters);
}
BENCHMARK(leftover_sweep)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
