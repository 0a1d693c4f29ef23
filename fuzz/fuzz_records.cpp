/* Player and monster records from arbitrary bytes: decoded without reading past
   the record, and a player record written back unchanged is byte for byte the same. */

#include <cstdlib>
#include <cstring>

#include "game/records/player_record.h"
#include "ocean/monster_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t bytes[player_record_size] = {};
    memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    PlayerRecord player;
    decode_player_record(bytes, player);
    uint8_t back[player_record_size];
    encode_player_record(player, back);
    if (memcmp(bytes, back, sizeof bytes) != 0)
        abort();

    uint8_t monster_bytes[monster_record_size] = {};
    memcpy(monster_bytes, data, size < sizeof monster_bytes ? size : sizeof monster_bytes);
    MonsterRecord monster, again;
    decode_monster_record(monster_bytes, monster);
    uint8_t encoded[monster_record_size];
    encode_monster_record(monster, encoded);
    decode_monster_record(encoded, again);
    if (again.name != monster.name || again.weapon != monster.weapon ||
        again.death_statement != monster.death_statement || again.strength != monster.strength ||
        again.hit_points != monster.hit_points || monster.name.size() > 60 || monster.death_statement.size() > 100)
        abort();
    return 0;
}
