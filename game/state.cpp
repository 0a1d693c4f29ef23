/* The visit's values and the one figure derived from the record. */

#include "game/game.h"

#include <cstdint>

GameState game_state;   // the one visit's values; never stored

/* Speed halves defense and strength separately, so two odd values each lose their half. */
void update_speed()
{
    int16_t half_defense = static_cast<int16_t>(player.defense / 2);
    int16_t half_strength = static_cast<int16_t>(player.strength / 2);
    game_state.speed = static_cast<int16_t>(half_defense + half_strength);
}

/* A 16-bit field that would leave its range stays at the limit instead of wrapping. */
int16_t saturate_int16(int32_t value)
{
    if (value > INT16_MAX)
        return INT16_MAX;
    if (value < INT16_MIN)
        return INT16_MIN;
    return static_cast<int16_t>(value);
}

/* A sum or price beyond the 32-bit range stays at the limit instead of wrapping. */
int32_t saturate_int32(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

/* Money that would leave the 32-bit range stays at the limit instead of wrapping. */
int32_t saturating_add(int32_t a, int32_t b)
{
    return saturate_int32(static_cast<int64_t>(a) + b);
}
