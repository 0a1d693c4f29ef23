/* The board's growth as the caller meets it: the real oqua started on boards
 * of more and more players, registry lines and monsters, each step's CPU
 * read from the kernel; and the start-up with a crowded module directory,
 * set against a reader of the same directory that does nothing else. */

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "bench/bench_listing.h"

constexpr int scaling_starts = 5;
constexpr int letter_starts = 7;
constexpr int letter_players = 100;

static const std::string story_prompt = "Press any key to continue.";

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
static void remove_leftovers(const BenchWorld& world, const std::set<std::string>& kept)
{
    DIR* dir = opendir(world.module_dir.c_str());
    while (struct dirent* entry = dir ? readdir(dir) : nullptr) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && kept.count(name) == 0)
            unlink((world.module_dir + name).c_str());
    }
    if (dir)
        closedir(dir);
}

/* The names in the module directory of a fresh world. */
static std::set<std::string> module_names(const BenchWorld& world)
{
    std::set<std::string> names;
    DIR* dir = opendir(world.module_dir.c_str());
    while (struct dirent* entry = dir ? readdir(dir) : nullptr)
        names.insert(entry->d_name);
    if (dir)
        closedir(dir);
    return names;
}

/* A start to the banner and the story's first page: the time to the banner, the door's CPU to the page. */
static bool start_to_story(const BenchWorld& world, RunningDoor& door, VisitSteps& steps)
{
    int64_t start = now_ns();
    door = start_door(world, VisitMode::fossil);
    std::string banner;
    if (!read_until(door.caller_fd, "\x0c", 10000, &banner))
        return false;
    steps.start_ms = static_cast<double>(now_ns() - start) / 1e6;
    if (banner.find(story_prompt) == std::string::npos && !read_until(door.caller_fd, story_prompt, 10000))
        return false;
    steps.start_cpu_ms = static_cast<double>(process_task_cpu_ns(door.pid)) / 1e6;
    return true;
}

/* A start to the story, "N" to the post office (the registry's check), "S" into the ocean (the roster's
 * copy), "Q" back; the door is left at the main menu. */
static bool visit_steps(const BenchWorld& world, RunningDoor& door, VisitSteps& steps)
{
    if (!start_to_story(world, door, steps))
        return false;
    for (int page = 1; page <= 3; page++) {
        if (write(door.caller_fd, " ", 1) != 1 ||
            !read_until(door.caller_fd, page < 3 ? story_prompt : "Post Office first?", 10000))
            return false;
    }
    steps.registry_cpu_ms = step_cpu_ms(door, "N", "State your wish");
    steps.roster_cpu_ms = step_cpu_ms(door, "S", "State your wish");
    return steps.registry_cpu_ms >= 0 && steps.roster_cpu_ms >= 0 && step_cpu_ms(door, "Q", "State your wish") >= 0;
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
    std::set<std::string> kept = module_names(world), base_kept = module_names(base);
    std::vector<double> start_ms, start_cpu, copy_cpu, registry, roster, list_cpu, list_ms;
    for (auto _ : state) {
        for (int run = 0; run < scaling_starts; run++) {
            RunningDoor door, base_door;
            VisitSteps steps, base_steps;
            bool ok = visit_steps(base, base_door, base_steps);
            stop_door(base_door);
            remove_leftovers(base, base_kept);
            ok = ok && visit_steps(world, door, steps) && step_cpu_ms(door, "P", "State your wish") >= 0;
            Listing listing;
            ListRun list;
            ok = ok && learn_listing(door, listing) && door_listing(door, listing.pauses, listing.bytes.size(), list);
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
            list_cpu.push_back(static_cast<double>(list.cpu_ns) / 1e6);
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

/* count letters to the other players, numbered in each one's series from 1, each a few hundred bytes. */
static void write_letters(const BenchWorld& world, int count)
{
    for (int i = 0; i < count; i++) {
        int to = 1 + i % (letter_players - 1), sequence = 1 + i / (letter_players - 1);
        std::string path = world.module_dir + std::to_string(to) + "." + std::to_string(sequence);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) {
            std::perror(path.c_str());
            std::exit(2);
        }
        std::fprintf(f, "%d\r\nDiver %d\r\n", (i + 7) % letter_players, (i + 7) % letter_players);
        for (int line = 0; line < 4; line++)
            std::fprintf(f, "`2The tide turns at the reef at dawn; bring the lamp and the rope, line %d. \r\n", line);
        std::fclose(f);
    }
}

/* The door's CPU from its start to the story's first page; -1 when it never gets there. */
static double door_start_cpu_ms(const BenchWorld& world, const std::set<std::string>& kept)
{
    RunningDoor door;
    VisitSteps steps;
    bool ok = start_to_story(world, door, steps);
    stop_door(door);
    remove_leftovers(world, kept);
    return ok ? steps.start_cpu_ms : -1;
}

/* The directory reader's CPU over the whole module directory, read as the door's is; -1 when it fails. */
static double reader_cpu_ms(const BenchWorld& world)
{
    RunningDoor reader = start_program({OQUA_DIR_READER, world.module_dir});
    bool done = read_until(reader.caller_fd, "\n", 10000);
    double cpu_ms = static_cast<double>(process_task_cpu_ns(reader.pid)) / 1e6;
    stop_door(reader);
    return done ? cpu_ms : -1;
}

// One repetition: the door's and the reader's CPU on the clean and the crowded module directory.
struct LetterStarts {
    double door_clean = -1, door_crowded = -1, reader_clean = -1, reader_crowded = -1;
};

/* The four in one order, or, turned, in the reverse one. */
static bool letter_starts_once(const BenchWorld& clean, const BenchWorld& crowded,
                               const std::set<std::string>& clean_kept, const std::set<std::string>& crowded_kept,
                               bool turned, LetterStarts& starts)
{
    for (int step = 0; step < 4; step++) {
        switch (turned ? 3 - step : step) {
        case 0: starts.door_clean = door_start_cpu_ms(clean, clean_kept); break;
        case 1: starts.door_crowded = door_start_cpu_ms(crowded, crowded_kept); break;
        case 2: starts.reader_clean = reader_cpu_ms(clean); break;
        default: starts.reader_crowded = reader_cpu_ms(crowded); break;
        }
    }
    return starts.door_clean >= 0 && starts.door_crowded >= 0 && starts.reader_clean >= 0 && starts.reader_crowded >= 0;
}

/* The crowded module directory: the start-up's CPU with that many letters waiting beyond that with none,
 * against the same difference for a reader that only reads the directory; medians of seven, turns taken. */
static void caller_scaling_letters(benchmark::State& state)
{
    BenchWorld clean = make_bench_world(VisitMode::fossil, letter_players);
    BenchWorld crowded = make_bench_world(VisitMode::fossil, letter_players);
    write_letters(crowded, static_cast<int>(state.range(0)));
    std::set<std::string> clean_kept = module_names(clean), crowded_kept = module_names(crowded);
    std::vector<double> ratio, door_extra, reader_extra, door_clean;
    for (auto _ : state) {
        for (int run = 0; run < letter_starts; run++) {
            LetterStarts starts;
            if (!letter_starts_once(clean, crowded, clean_kept, crowded_kept, run % 2 == 1, starts)) {
                state.SkipWithError("a start did not reach the story, or the reader did not finish");
                return;
            }
            double door = starts.door_crowded - starts.door_clean, reader = starts.reader_crowded - starts.reader_clean;
            ratio.push_back(door / reader);
            door_extra.push_back(door);
            reader_extra.push_back(reader);
            door_clean.push_back(starts.door_clean);
            state.SetIterationTime(starts.door_crowded / 1e3);
        }
    }
    report(state, "cpu_ratio_to_reader", ratio);
    report(state, "door_extra_cpu_ms", door_extra);
    report(state, "reader_extra_cpu_ms", reader_extra);
    report(state, "clean_start_cpu_ms", door_clean);
}
BENCHMARK(caller_scaling_letters)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
