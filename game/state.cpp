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

/* Money that would leave the 32-bit range stays at the limit instead of wrapping. */
int32_t saturating_add(int32_t a, int32_t b)
{
    int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > INT32_MAX)
        return INT32_MAX;
    if (sum < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(sum);
}
