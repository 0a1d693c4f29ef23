/* The player's working copy of the sysop's monster roster. It is taken on
 * entry to the ocean menu and deleted on leaving it; every battle draws its
 * monster from it, so the sysop's "Monster.dat" is only ever read by a copy.
 * The copy's delete also sits on the exit-hook chain, so a visit that ends
 * while the player is at sea leaves no copy behind. */

#include "ocean/ocean.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"

constexpr long most_usable_monsters = 65535;   // the roster's count is held in 16 bits

struct MonsterCopyFile {
    FILE* file = nullptr;      // the open working copy while the player is at sea
    std::string path;          // its name while it may exist, for the delete
    uint16_t records = 0;      // whole records in the copy
    bool hook_added = false;   // the copy's delete is on this visit's exit-hook chain
};

static MonsterCopyFile monster_copy;   // the one player's copy of this run

/* The roster is missing, or holds no whole record: either way there is nothing to fight. The caller is
 * asked to tell the sysop, and the sysop's log says what is wrong. */
static void report_missing_roster(const std::string& source, const std::string& problem)
{
    std::string unreadable = roster_read_problem(source);
    log_message(unreadable.empty() ? problem + "; the ocean stays closed to callers until oquaedit adds a monster."
                                   : unreadable);
    write_line("`%Notify sysop " + source + " is missing!");
    write_line(" ");
    press_any_key();
}

/* Why the roster cannot be read by this user, in words that say whom to give it to; empty when it can. */
std::string roster_read_problem(const std::string& path)
{
    if (access(resolve_dos_name(path).c_str(), R_OK) == 0 || errno != EACCES)
        return "";
    return rights_problem_text(path, "read") + ": give it to the BBS's user; the ocean stays closed until then.";
}

/* Why the roster cannot be read, with the file named as it is on disk. */
static std::string absent_roster_problem(const std::string& source, int error_number)
{
    std::string kind = file_kind_text(source);
    if (!kind.empty())
        return resolve_dos_name(source) + " is " + kind + ", not a regular file";
    return resolve_dos_name(source) + ": " + error_words(error_number);
}

/* A trailing piece shorter than a record is never read. */
static uint16_t count_copy_records()
{
    long count = monster_count(monster_copy.file);
    if (count < 0)
        fatal_file_error(errno, "seek", monster_copy.path);
    return static_cast<uint16_t>(count > most_usable_monsters ? most_usable_monsters : count);
}

/* A fresh copy on every entry, so monsters the sysop adds meanwhile are met next time. */
bool open_monster_copy()
{
    std::string source = door_state.module_dir + "Monster.dat";
    if (!file_is_present(source)) {
        report_missing_roster(source, absent_roster_problem(source, errno));
        return false;
    }
    if (!monster_copy.hook_added) {
        add_exit_hook(close_monster_copy);
        monster_copy.hook_added = true;
    }
    monster_copy.path = door_state.module_dir + "Monster." + player_number_text();
    monster_copy.file = open_working_copy(source, monster_copy.path);
    monster_copy.records = count_copy_records();
    if (monster_copy.records == 0) {
        close_monster_copy();
        report_missing_roster(source, resolve_dos_name(source) + " holds no monster: a record takes " +
                                          std::to_string(monster_record_size) + " bytes and the file has fewer");
        return false;
    }
    return true;
}

/* Every record is equally likely, whatever the player's level or the earlier picks. */
void pick_monster(MonsterRecord& monster)
{
    int32_t index = random_range(0, monster_copy.records - 1);
    if (!read_monster(monster_copy.file, index, monster))
        fatal_file_error(errno, "read", monster_copy.path);
}

/* The copy is forgotten before its delete, so a failure there cannot bring the exit hook back to it. */
void close_monster_copy()
{
    if (monster_copy.path.empty())
        return;
    std::string path = monster_copy.path;
    monster_copy.path.clear();
    monster_copy.records = 0;
    // Deleted while still open, so its lock keeps the sweep of another node away until it is gone.
    bool removed = remove_dos_file(path) || errno == ENOENT;
    int saved = errno;
    if (monster_copy.file) {
        fclose(monster_copy.file);
        monster_copy.file = nullptr;
    }
    if (!removed)
        fatal_file_error(saved, "delete", path);
}

/* Tests: a new visit in the same process has no copy and no hook on its chain yet. */
void monster_copy_reset()
{
    if (monster_copy.file)
        fclose(monster_copy.file);
    monster_copy = MonsterCopyFile{};
}
