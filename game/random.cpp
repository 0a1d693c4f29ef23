/* The game's one random source: a small seeded generator that tests can script. */

#include "game/game.h"

#include <cstddef>
#include <cstdint>
#include <vector>

static uint64_t generator_state = 0x9e3779b97f4a7c15ULL;   // splitmix64 state
static std::vector<int32_t> scripted_draws;                // tests: draws still to hand out
static size_t next_scripted = 0;                           // index of the next scripted draw

/* splitmix64: small, fast, and every seed gives a good stream. */
static uint64_t next_random()
{
    uint64_t z = (generator_state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

/* The same seed replays the same draws; a scripted sequence is dropped. */
void seed_random(uint32_t seed)
{
    generator_state = seed;
    scripted_draws.clear();
    next_scripted = 0;
}

/* A whole number from low to high, both included; rejection keeps every value equally likely. */
int32_t random_range(int32_t low, int32_t high)
{
    if (next_scripted < scripted_draws.size())
        return scripted_draws[next_scripted++];
    if (high <= low)
        return low;
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
    uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t draw = next_random();
    while (draw >= limit)
        draw = next_random();
    return static_cast<int32_t>(low + static_cast<int64_t>(draw % span));
}

/* Tests: the next draws return these values in order, then the generator takes over again. */
void script_random(const std::vector<int32_t>& values)
{
    scripted_draws = values;
    next_scripted = 0;
}
