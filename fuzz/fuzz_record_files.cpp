/* The host's player file and the monster roster from arbitrary bytes, read
   the way a visit reads them: the player's own record loads only when the
   file holds it whole, and written back leaves the file byte for byte as it
   was; the working copies count whole records only, give every whole record
   as it is stored and nothing past the last, and are gone once closed. */

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "ocean/ocean.h"
#include "tests/support/harness.h"

static std::string host_dir, module_dir;   // the fuzz world, made once

/* The player's record loads and saves without changing a byte of the file. */
static void check_own_record(const std::string& bytes, uint16_t number)
{
    size_t offset = static_cast<size_t>(number) * player_record_size;
    if (bytes.size() < offset + player_record_size)
        return;   // a record past the end ends the visit; the hostile-file tests see to that
    load_player_record();
    if (!door_state.record_loaded || std::memcmp(player.image, bytes.data() + offset, player_record_size) != 0)
        abort();
    save_player_record();
    if (read_file(host_dir + "Player.dat") != bytes)
        abort();
}

/* Other players through the working copy: whole records only, each as stored. */
static void check_player_copy(const std::string& bytes, uint16_t number)
{
    open_player_copy();
    long count = player_copy_count();
    if (count != static_cast<long>(bytes.size() / player_record_size))
        abort();
    for (long n = 0; n <= count; n++) {
        PlayerRecord other;
        bool got = read_player_copy(n, other);
        if (got != (n < count))
            abort();
        if (got && std::memcmp(other.image, bytes.data() + n * player_record_size, player_record_size) != 0)
            abort();
    }
    close_player_copy();
    if (file_exists(module_dir + "OquaPLay." + std::to_string(number)))
        abort();
}

/* True when two monster records hold the same values. */
static bool same_monster(const MonsterRecord& a, const MonsterRecord& b)
{
    return a.name == b.name && a.strength == b.strength && a.pearls == b.pearls && a.weapon == b.weapon &&
           a.experience == b.experience && a.hit_points == b.hit_points && a.death_statement == b.death_statement;
}

/* Battles draw the first, the middle and the last whole record; a roster without one is reported missing. */
static void check_monster_copy(const std::string& bytes, uint16_t number)
{
    write_file(module_dir + "Monster.dat", bytes);
    int32_t count = static_cast<int32_t>(bytes.size() / monster_record_size);
    harness_keys("x");
    bool opened = open_monster_copy();
    if (opened != (count > 0))
        abort();
    if (opened) {
        script_random({0, count / 2, count - 1});
        for (int pick = 0; pick < 3; pick++) {
            int32_t index = pick == 0 ? 0 : pick == 1 ? count / 2 : count - 1;
            MonsterRecord drawn, stored;
            pick_monster(drawn);
            decode_monster_record(reinterpret_cast<const uint8_t*>(bytes.data()) + index * monster_record_size, stored);
            if (!same_monster(drawn, stored))
                abort();
        }
        close_monster_copy();
    }
    if (file_exists(module_dir + "Monster." + std::to_string(number)))
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (host_dir.empty()) {
        host_dir = make_temp_dir();
        module_dir = make_temp_dir();
    }
    FuzzedDataProvider input(data, size);
    uint16_t number = input.ConsumeIntegralInRange<uint16_t>(0, 7);
    std::string players = input.ConsumeRandomLengthString(8 * player_record_size);
    std::string monsters = input.ConsumeRemainingBytesAsString();

    harness_reset();
    door_state.host_dir = host_dir;
    door_state.module_dir = module_dir;
    door_state.player_file_path = host_dir + "PLAYER.DAT";   // found as "Player.dat", as DOS would
    drop_info.player_number = number;
    write_file(host_dir + "Player.dat", players);
    check_own_record(players, number);
    check_player_copy(players, number);
    check_monster_copy(monsters, number);
    return 0;
}
