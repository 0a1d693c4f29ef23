/* The host's 236-byte player record, field by field at its offsets. */

#include "game/records/player_record.h"

#include <cstring>

#include "platform/bytes.h"

constexpr int sex_offset = 162;
constexpr int online_offset = 170;

/* The whole image is kept, so the bytes this game does not name go back to the host unchanged. */
void decode_player_record(const uint8_t* bytes, PlayerRecord& r)
{
    memcpy(r.image, bytes, player_record_size);
    r.name = get_short_string(bytes, player_name_capacity);
    r.hit_points = get_i16(bytes + 72);
    r.max_hit_points = get_i16(bytes + 78);
    r.gold = get_i32(bytes + 109);
    r.bank_gold = get_i32(bytes + 113);
    r.defense = get_i16(bytes + 117);
    r.strength = get_i16(bytes + 119);
    r.charm = get_i16(bytes + 121);
    r.level = get_i16(bytes + 127);
    r.dead = bytes[154];
    r.exit_clear_flag = bytes[155];
    r.gems = get_i16(bytes + 156);
    r.experience = get_i32(bytes + 158);
    r.sex = bytes[sex_offset];
    r.times_spawned = get_i16(bytes + 166);
    r.online = bytes[online_offset];
    r.kids = get_i16(bytes + 210);
}

/* A name longer than its capacity is cut, as the whole record's decoding cuts it. */
void decode_player_summary(const uint8_t* bytes, PlayerSummary& s)
{
    s.name_length = bytes[0] > player_name_capacity ? player_name_capacity : bytes[0];
    memcpy(s.name, bytes + 1, s.name_length);
    s.sex = bytes[sex_offset];
    s.online = bytes[online_offset];
}

/* The name and level are never written: their bytes go back as they came. */
void encode_player_record(const PlayerRecord& r, uint8_t* bytes)
{
    memcpy(bytes, r.image, player_record_size);
    put_i16(bytes + 72, r.hit_points);
    put_i16(bytes + 78, r.max_hit_points);
    put_i32(bytes + 109, r.gold);
    put_i32(bytes + 113, r.bank_gold);
    put_i16(bytes + 117, r.defense);
    put_i16(bytes + 119, r.strength);
    put_i16(bytes + 121, r.charm);
    bytes[154] = r.dead;
    bytes[155] = r.exit_clear_flag;
    put_i16(bytes + 156, r.gems);
    put_i32(bytes + 158, r.experience);
    put_i16(bytes + 166, r.times_spawned);
    bytes[online_offset] = r.online;
    put_i16(bytes + 210, r.kids);
}
