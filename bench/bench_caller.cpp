/* The caller's view of the heaviest screen path: the real oqua on a
 * pseudo-terminal lists the post office's 100,000 players, every "<More>"
 * answered by keys typed ahead, while this process drains the terminal with
 * large reads. Beside it, in the same run, the floor (the cheapest program
 * that sends the same bytes the same way, a page a write and a key a read)
 * lists the same player file, and cat sends the same bytes; all are drained
 * by the same loop, the repetitions take turns, and every repetition checks
 * that the floor sent exactly the door's bytes. The CPU comes from the
 * kernel's per-thread counts; local mode shows the list on the console, the
 * door's own terminal, instead. */

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_listing.h"

constexpr int listed_players = 100000;
constexpr int repetitions = 11;
constexpr int quiet_end_ms = 300;   // local mode: the console is done when quiet this long

/* A file of these bytes; its path. */
static std::string bytes_file(const std::string& dir, const std::string& name, const std::string& bytes)
{
    std::string path = dir + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

/* The floor in list mode on the door's player file, given the parts of the door's listing it cannot know:
 * what comes before the first line (up to the list's clear screen), the last prompt (from the end of the
 * last line or page to the key wait) and the menu drawn again after it. */
static RunningDoor start_floor(const BenchWorld& world, const Listing& listing)
{
    const std::string& bytes = listing.bytes;
    size_t prefix_end = bytes.find('\f') + 1;
    size_t prompt_text = bytes.rfind("Press any key to continue.", listing.key_wait);
    size_t line_end = bytes.rfind("\r\n", prompt_text);
    size_t page_start = bytes.rfind('\f', prompt_text);
    size_t prompt_start = std::max(line_end == std::string::npos ? 0 : line_end + 2, page_start + 1);
    std::string dir = bench_temp_dir();
    return start_program({OQUA_FLOOR, "list", world.host_dir + "PLAYER.DAT",
                          bytes_file(dir, "prefix", bytes.substr(0, prefix_end)),
                          bytes_file(dir, "prompt", bytes.substr(prompt_start, listing.key_wait - prompt_start)),
                          bytes_file(dir, "menu", bytes.substr(listing.key_wait))});
}

/* A door at the post office of a world of 100,000 players, its listing learnt once; false if it fails. */
static bool ready_door(VisitMode mode, BenchWorld& world, RunningDoor& door, Listing& listing)
{
    world = make_bench_world(mode, listed_players);
    door = start_door(world, mode);
    if (!reach_post_office(door, mode))
        return false;
    if (mode == VisitMode::local) {
        read_until_quiet(door.caller_fd, quiet_end_ms);
        return true;
    }
    return learn_listing(door, listing);
}

/* The first offset at which two byte strings differ; npos when they are the same. */
static size_t first_difference(const std::string& a, const std::string& b)
{
    size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; i++) {
        if (a[i] != b[i])
            return i;
    }
    return a.size() == b.size() ? std::string::npos : common;
}

// One repetition's listings: the door's and the floor's on the caller's line, cat's, local mode's.
struct ListRuns {
    ListRun door, floor, cat, local;
};

/* One repetition; the order of door, floor and cat turns round in every other one. */
static bool list_all(const RunningDoor& fossil, const RunningDoor& floor, const RunningDoor& local,
                     const Listing& listing, const std::string& file, bool turned, ListRuns& runs)
{
    size_t size = listing.bytes.size();
    runs.door.keep = runs.floor.keep = true;
    bool ok = turned ? cat_listing(file, size, runs.cat) && door_listing(floor, listing.pauses, size, runs.floor) &&
                           door_listing(fossil, listing.pauses, size, runs.door)
                     : door_listing(fossil, listing.pauses, size, runs.door) &&
                           door_listing(floor, listing.pauses, size, runs.floor) && cat_listing(file, size, runs.cat);
    return ok && door_listing(local, listing.pauses, 0, runs.local);
}

/* FOSSIL mode: the door against the floor and cat, all in each repetition: the door's CPU per byte over
 * the floor's, and the time against cat's. Local mode: the door's CPU against FOSSIL mode's, and the bytes
 * the console got against the caller's. */
static void caller_list(benchmark::State& state)
{
    BenchWorld fossil_world, local_world;
    RunningDoor fossil, local, floor;
    Listing listing, unused;
    bool ready = ready_door(VisitMode::fossil, fossil_world, fossil, listing) &&
                 ready_door(VisitMode::local, local_world, local, unused);
    if (ready)
        floor = start_floor(fossil_world, listing);
    std::string file = bench_temp_dir() + "listing.bin";
    std::ofstream(file, std::ios::binary) << listing.bytes;
    std::vector<double> floor_ratio, ratio, door_ms, floor_ms, cat_ms, ns_per_byte, floor_ns, local_cpu, local_bytes;
    for (auto _ : state) {
        for (int rep = 0; ready && rep < repetitions; rep++) {
            ListRuns runs;
            if (!list_all(fossil, floor, local, listing, file, rep % 2 == 1, runs)) {
                state.SkipWithError("a listing did not come through whole");
                break;
            }
            size_t differ = first_difference(runs.door.received, runs.floor.received);
            if (differ != std::string::npos) {
                state.SkipWithError(
                    ("the floor's bytes differ from the door's at offset " + std::to_string(differ)).c_str());
                break;
            }
            double bytes = static_cast<double>(runs.door.bytes);
            floor_ratio.push_back(static_cast<double>(runs.door.cpu_ns) / static_cast<double>(runs.floor.cpu_ns));
            ratio.push_back(static_cast<double>(runs.cat.wall_ns) / static_cast<double>(runs.door.wall_ns));
            door_ms.push_back(static_cast<double>(runs.door.wall_ns) / 1e6);
            floor_ms.push_back(static_cast<double>(runs.floor.wall_ns) / 1e6);
            cat_ms.push_back(static_cast<double>(runs.cat.wall_ns) / 1e6);
            ns_per_byte.push_back(static_cast<double>(runs.door.cpu_ns) / bytes);
            floor_ns.push_back(static_cast<double>(runs.floor.cpu_ns) / bytes);
            local_cpu.push_back(static_cast<double>(runs.local.cpu_ns) / static_cast<double>(runs.door.cpu_ns));
            local_bytes.push_back(static_cast<double>(runs.local.bytes) / bytes);
            state.SetIterationTime(static_cast<double>(runs.door.wall_ns) / 1e9);
        }
    }
    if (!ready)
        state.SkipWithError("the door never reached the post office's list");
    stop_door(fossil);
    stop_door(local);
    stop_door(floor);
    if (ratio.size() != repetitions)
        return;
    report(state, "cpu_ratio_to_floor", floor_ratio);
    report(state, "ratio_to_cat", ratio);
    report(state, "door_ms", door_ms);
    report(state, "floor_ms", floor_ms);
    report(state, "cat_ms", cat_ms);
    report(state, "door_cpu_ns_per_byte", ns_per_byte);
    report(state, "floor_cpu_ns_per_byte", floor_ns);
    report(state, "local_cpu_ratio", local_cpu);
    report(state, "local_byte_ratio", local_bytes);
    state.counters["bytes"] = static_cast<double>(listing.bytes.size());
    state.counters["pauses"] = static_cast<double>(listing.pauses);
}
BENCHMARK(caller_list)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
