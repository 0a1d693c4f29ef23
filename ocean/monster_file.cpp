/* Monster.dat: 239-byte monster records, read and written at their index. */

#include "ocean/monster_file.h"

#include <cerrno>
#include <cstring>

#include "platform/bytes.h"

/* A length byte past its field's capacity reads only the field; the bytes after a text are never looked at. */
void decode_monster_record(const uint8_t* bytes, MonsterRecord& r)
{
    r.name = get_short_string(bytes, monster_name_capacity);
    r.strength = get_i32(bytes + 61);
    r.pearls = get_i32(bytes + 65);
    r.weapon = get_short_string(bytes + 69, monster_name_capacity);
    r.experience = get_i32(bytes + 130);
    r.hit_points = get_i32(bytes + 134);
    r.death_statement = get_short_string(bytes + 138, death_statement_capacity);
}

/* A text longer than its field is cut to it; the bytes after each text are zero. */
void encode_monster_record(const MonsterRecord& r, uint8_t* bytes)
{
    memset(bytes, 0, monster_record_size);
    put_short_string(bytes, r.name, monster_name_capacity);
    put_i32(bytes + 61, r.strength);
    put_i32(bytes + 65, r.pearls);
    put_short_string(bytes + 69, r.weapon, monster_name_capacity);
    put_i32(bytes + 130, r.experience);
    put_i32(bytes + 134, r.hit_points);
    put_short_string(bytes + 138, r.death_statement, death_statement_capacity);
}

/* The values the editor derives from a typed strength, in 32-bit arithmetic that wraps. */
void derive_monster_values(MonsterRecord& r)
{
    uint32_t s = static_cast<uint32_t>(r.strength);
    r.pearls = static_cast<int32_t>(s * 20u);
    r.experience = static_cast<int32_t>(s * 2u);
    r.hit_points = r.strength / 2;
}

/* A trailing piece shorter than a record does not count. */
long monster_count(FILE* file)
{
    if (fseek(file, 0, SEEK_END) != 0)
        return -1;
    long size = ftell(file);
    if (size < 0)
        return -1;
    return size / monster_record_size;
}

/* A short read is a failure too: the record was counted but is not all there. */
bool read_monster(FILE* file, long index, MonsterRecord& record)
{
    uint8_t bytes[monster_record_size];
    if (fseek(file, index * monster_record_size, SEEK_SET) != 0)
        return false;
    if (fread(bytes, 1, monster_record_size, file) != static_cast<size_t>(monster_record_size)) {
        if (!ferror(file))
            errno = EIO;
        return false;
    }
    decode_monster_record(bytes, record);
    return true;
}

/* Flushed at once, so the editor's file holds every record it has said it saved. */
bool write_monster(FILE* file, long index, const MonsterRecord& record)
{
    uint8_t bytes[monster_record_size];
    encode_monster_record(record, bytes);
    if (fseek(file, index * monster_record_size, SEEK_SET) != 0)
        return false;
    if (fwrite(bytes, 1, monster_record_size, file) != static_cast<size_t>(monster_record_size))
        return false;
    return fflush(file) == 0;
}
