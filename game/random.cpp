/* The game's one random source: a small seeded generator that tests can script. */

#include "game/game.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct RandomSource {
    uint64_t state = 0x9e3779b97f4a7c15ULL;   // splitmix64's state; seed_random sets it
    std::vector<int32_t> scripted;            // tests: draws to hand out before the generator's
    size_t next_scripted = 0;                 // index of the next scripted draw
};

static RandomSource random_source;   // the one stream of the game's draws

/* splitmix64: small, fast, and every seed gives a good stream. */
static uint64_t next_random()
{
    uint64_t z = (random_source.state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

/* The same seed replays the same draws; a scripted sequence is dropped. */
void seed_random(uint32_t seed)
{
    random_source = RandomSource{};
    random_source.state = seed;
}

/* A whole number from low to high, both included; rejection keeps every value equally likely. */
int32_t random_range(int32_t low, int32_t high)
{
    RandomSource& source = random_source;
    if (source.next_scripted < source.scripted.size())
        return source.scripted[source.next_scripted++];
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
    random_source.scripted = values;
    random_source.next_scripted = 0;
}

/* Tests: the stream as a new process has it, unseeded and unscripted. */
void random_reset()
{
    random_source = RandomSource{};
}
