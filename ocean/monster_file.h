// "Monster.dat": the sysop's roster of sea monsters, 239-byte records with no
// header, record k at byte 239 * k. A trailing piece shorter than a record is
// not a record. Shared by the game and the monster editor.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int monster_record_size = 239;
constexpr int monster_name_capacity = 60;       // characters of the name and of the weapon
constexpr int death_statement_capacity = 100;   // characters of the death statement

struct MonsterRecord {
    std::string name;              // offset 0, capacity 60
    int32_t strength = 0;          // offset 61; attack strength
    int32_t pearls = 0;            // offset 65; paid for the kill
    std::string weapon;            // offset 69, capacity 60
    int32_t experience = 0;        // offset 130; paid for the kill
    int32_t hit_points = 0;        // offset 134; at the start of a battle
    std::string death_statement;   // offset 138, capacity 100; shown after a critical killing blow
};

// monster_file.cpp
void decode_monster_record(const uint8_t* bytes, MonsterRecord& record);
void encode_monster_record(const MonsterRecord& record, uint8_t* bytes);   // texts cut to capacity, rest zero
void derive_monster_values(MonsterRecord& record);   // pearls, experience, hit points from strength
long monster_count(FILE* file);                      // whole records; -1 + errno on failure
bool read_monster(FILE* file, long index, MonsterRecord& record);
bool write_monster(FILE* file, long index, const MonsterRecord& record);   // at count, appends
