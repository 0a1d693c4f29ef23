// The post office's player list typed ahead and drained, for the door, the floor and cat alike, and
// the figures' medians with their spread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_support.h"

// What one listing cost: from the key that asks for it to the last byte read.
struct ListRun {
    int64_t wall_ns = 0;
    int64_t cpu_ns = 0;   // the listing program's, from its threads' schedstat
    size_t bytes = 0;
    bool keep = false;   // the bytes received kept, to be compared
    std::string received;
};

// A listing as the door sent it, answered a pause at a time.
struct Listing {
    std::string bytes;     // from the clear screen to the menu drawn again
    size_t pauses = 0;     // "<More>" prompts
    size_t key_wait = 0;   // offset in bytes where the door waited for the last prompt's key
};

bool learn_listing(const RunningDoor& door, Listing& listing);
bool door_listing(const RunningDoor& door, size_t pauses, size_t expected, ListRun& run);
bool cat_listing(const std::string& file, size_t expected, ListRun& run);
void report(benchmark::State& state, const std::string& name, std::vector<double> values);   // median, _min, _max
double median(std::vector<double> values);
