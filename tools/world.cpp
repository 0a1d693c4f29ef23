/* A small world to play in: a host game directory with a few players, a
 * drop file for one of them and the module list, and a module directory
 * with a roster of sea monsters and the program itself. The demo and the
 * tests make their worlds here; the demo has monsters of its own. */

#include "tools/world.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>
#include <string>

#include "game/records/player_record.h"
#include "ocean/monster_file.h"
#include "platform/bytes.h"
#include "platform/platform.h"

struct WorldPlayer {
    const char* name;
    uint8_t sex;   // 0 male, 5 female
    int16_t level;
    int16_t max_hit_points;
    int16_t strength;
    int16_t defense;
    int32_t gold;   // carried
    int32_t bank_gold;
    int32_t experience;
    int16_t kids;
};

// The demo cast, weakest first; the first one is the default visitor.
static const WorldPlayer cast[] = {
    {"Coral Blue", 5, 1, 20, 10, 2, 500, 1000, 0, 0},
    {"Barnacle Bill", 0, 2, 35, 18, 6, 1200, 3000, 1400, 1},
    {"Marina", 5, 3, 55, 30, 12, 2500, 12000, 5200, 0},
    {"Gill Fisher", 0, 5, 120, 65, 30, 9000, 40000, 32000, 2},
    {"Pearl Diver", 5, 7, 230, 120, 60, 25000, 150000, 110000, 1},
    {"Old Salt", 0, 9, 410, 220, 110, 60000, 900000, 420000, 3},
    {"Kraken Slayer", 0, 11, 700, 400, 200, 150000, 2500000, 1300000, 0},
    {"Seafoam", 5, 4, 80, 45, 20, 4000, 20000, 14000, 0},
};
constexpr int cast_size = static_cast<int>(sizeof cast / sizeof cast[0]);

struct WorldMonster {
    const char* name;
    int32_t strength;
    const char* weapon;
    const char* death_statement;
};

// The tests' roster, from small fry to the deep's terrors; seeded tests count on it as it stands.
static const WorldMonster roster[] = {
    {"Angry Crab", 8, "snapping claws", "The crab's shell cracks open and it sinks into the sand."},
    {"Stinging Jellyfish", 12, "long tentacles", "The jellyfish bursts into a cloud of bubbles."},
    {"Moray Eel", 20, "needle teeth", "The eel slithers back into its hole, never to come out again."},
    {"Giant Lobster", 35, "crushing pincers", "The lobster turns bright red and floats away."},
    {"Reef Shark", 60, "rows of teeth", "The shark rolls over and drifts into the deep."},
    {"Sea Serpent", 120, "coiling body", "The serpent's coils go slack and it sinks into the dark."},
    {"Giant Squid", 250, "eight arms", "The squid squirts its last ink and is gone."},
    {"Kraken", 500, "mighty tentacles", "The Kraken lets out a roar that shakes the whole ocean, then falls silent."},
};

// The demo's own roster, gentle to its level-1 visitor (attack power 16, guard 8, 20 hit points): most
// of these die of a blow or two, so a newcomer wins fights, takes the odd hit that sends them to the
// healer, and can still die of two hits in a row; the Sea Witch is a fight they may lose.
static const WorldMonster demo_roster[] = {
    {"Sea Louse", 2, "itchy bite", "The sea louse lets go and drifts off on the current."},
    {"Puffer Fish", 3, "poison spines", "The puffer fish sighs out all its air and sinks like a stone."},
    {"Sea Urchin", 4, "purple spines", "The urchin's spines droop and it rolls away down the reef."},
    {"Spiteful Seahorse", 5, "curly tail", "The seahorse spins round three times and floats belly up."},
    {"Barracuda", 6, "snaggle teeth", "The barracuda's silver flank flashes once, then it is still."},
    {"Electric Ray", 8, "shocking touch", "The ray flickers like a dying lamp and settles into the sand."},
    {"Giant Clam", 12, "snapping shell", "The clam's shell falls open and a tiny pearl rolls out."},
    {"Sea Witch", 20, "cursed trident", "The sea witch shrieks, and her curse washes away with the tide."},
};

/* A record with the named fields set; the host's other bytes stay zero. */
static void encode_world_player(const WorldPlayer& p, uint8_t* bytes)
{
    PlayerRecord record;
    put_short_string(record.image, p.name, player_name_capacity);
    put_i16(record.image + 127, p.level);
    record.image[162] = p.sex;
    decode_player_record(record.image, record);
    record.hit_points = p.max_hit_points;
    record.max_hit_points = p.max_hit_points;
    record.strength = p.strength;
    record.defense = p.defense;
    record.gold = p.gold;
    record.bank_gold = p.bank_gold;
    record.experience = p.experience;
    record.kids = p.kids;
    encode_player_record(record, bytes);
}

/* Closes f in every case; false + errno when any step failed. */
static bool finish_file(FILE* f, bool written)
{
    int saved = errno;
    bool closed = close_dos_file(f);
    if (!written) {
        errno = saved;
        return false;
    }
    return closed;
}

/* The first players of the cast, record 0 first. */
static bool write_player_file(const std::string& host_dir, int players)
{
    FILE* f = create_new_file(host_dir + "PLAYER.DAT");
    if (!f)
        return false;
    bool written = true;
    for (int i = 0; i < players && written; i++) {
        uint8_t bytes[player_record_size];
        encode_world_player(cast[i], bytes);
        written = fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes;
    }
    return finish_file(f, written);
}

/* Written as the host game writes it, fourteen lines for one visit. */
static bool write_visit_drop_file(const std::string& host_dir, const WorldOptions& options)
{
    const WorldPlayer& p = cast[options.player];
    std::string name = p.name;
    size_t blank = name.find(' ');
    std::string lines[14] = {
        std::to_string(options.player),
        "3",
        "RIP NO",
        "FAIRY NO",
        std::to_string(options.minutes),
        name,
        name.substr(0, blank),
        blank == std::string::npos ? "" : name.substr(blank + 1),
        options.local ? "0" : "1",
        "38400",
        "38400",
        "FOSSIL",
        "NORMAL",
        "CLEAN MODE OFF",
    };
    FILE* f = create_new_file(host_dir + "INFO." + std::to_string(options.node));
    if (!f)
        return false;
    bool written = true;
    for (int i = 0; i < 14 && written; i++)
        written = write_text_line(f, lines[i]);
    return finish_file(f, written);
}

/* The host's module list with this game already installed. */
static bool write_module_list(const std::string& host_dir, const std::string& module_dir)
{
    FILE* f = create_new_file(host_dir + "3rdparty.dat");
    if (!f)
        return false;
    bool written = write_text_line(f, module_dir + "oqua * " + host_dir) && write_text_line(f, "`!O`3quarine");
    return finish_file(f, written);
}

/* Monster.dat as the monster editor would write it, values derived from strength. */
static bool write_roster(const std::string& module_dir, std::span<const WorldMonster> monsters)
{
    FILE* f = create_new_file(module_dir + "Monster.dat");
    if (!f)
        return false;
    bool written = true;
    long index = 0;
    for (const WorldMonster& m : monsters) {
        MonsterRecord record;
        record.name = m.name;
        record.strength = m.strength;
        record.weapon = m.weapon;
        record.death_statement = m.death_statement;
        derive_monster_values(record);
        written = written && write_monster(f, index++, record);
    }
    return finish_file(f, written);
}

/* The module directory is where the program lives, so the world holds a link to the built one. */
static bool link_program(const std::string& module_dir, const std::string& program_path)
{
    if (program_path.empty())
        return true;
    std::string link_path = module_dir + "oqua";
    unlink(link_path.c_str());
    return symlink(program_path.c_str(), link_path.c_str()) == 0;
}

/* Both directories must exist; a player number beyond the cast or the chosen count is refused. */
bool make_world(const std::string& host, const std::string& module, const WorldOptions& options)
{
    if (options.players < 1 || options.players > cast_size || options.player >= options.players) {
        errno = EINVAL;
        return false;
    }
    std::string host_dir = dir_with_slash(host);
    std::string module_dir = dir_with_slash(module);
    return write_player_file(host_dir, options.players) && write_visit_drop_file(host_dir, options) &&
           write_module_list(host_dir, module_dir) &&
           write_roster(module_dir, options.demo_roster ? std::span(demo_roster) : std::span(roster)) &&
           link_program(module_dir, options.program_path);
}
