// The host game's player record: 236 bytes, little-endian, record 0 first.
// Only the named fields are interpreted; every other byte of the image is
// carried through unchanged, because the record goes back to the host game.
#pragma once

#include <cstdint>
#include <string>

constexpr int player_record_size = 236;
constexpr int player_name_capacity = 71;   // characters of the name at offset 0
constexpr uint8_t killed_in_ocean = 5;     // the value of dead for a player a monster killed here

struct PlayerRecord {
    uint8_t image[player_record_size] = {};   // the record as read; unnamed bytes are written back from here
    std::string name;              // offset 0, length-prefixed; the player's name in the host game; only read
    int16_t hit_points = 0;        // offset 72
    int16_t max_hit_points = 0;    // offset 78
    int32_t gold = 0;              // offset 109; money carried, shown as pearls
    int32_t bank_gold = 0;         // offset 113
    int16_t defense = 0;           // offset 117
    int16_t strength = 0;          // offset 119
    int16_t charm = 0;             // offset 121
    int16_t level = 0;             // offset 127; never changed here
    uint8_t dead = 0;              // offset 154; killed_in_ocean when a monster killed the player
    uint8_t exit_clear_flag = 0;   // offset 155; cleared by the abnormal-exit save
    int16_t gems = 0;              // offset 156
    int32_t experience = 0;        // offset 158
    uint8_t sex = 0;               // offset 162; 0 male, 5 female
    int16_t times_spawned = 0;     // offset 166
    uint8_t online = 0;            // offset 170; nonzero while on line in the host game
    int16_t kids = 0;              // offset 210
};

// What the player list shows of a record: the name, the sex and whether the player is on line.
struct PlayerSummary {
    char name[player_name_capacity];
    size_t name_length = 0;
    uint8_t sex = 0;
    uint8_t online = 0;
};

// player_record.cpp
void decode_player_record(const uint8_t* bytes, PlayerRecord& record);      // image and fields from 236 bytes
void decode_player_summary(const uint8_t* bytes, PlayerSummary& summary);   // the list's three fields only
void encode_player_record(const PlayerRecord& record, uint8_t* bytes);      // the image with every written field set
