/* The caller's own record in the host's player file: read at its place at
 * the start, written back there, and only into the file it was read from.
 */

#include "door/door.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

/* Open the player file at the player's record; the visit ends on failure. */
static FILE* open_player_file(const char* mode)
{
    const std::string& path = door_state.player_file_path;
    FILE* f = open_dos_file(path, mode);
    if (!f)
        fatal_file_error(errno, "open", path);
    long offset = static_cast<long>(drop_info.player_number) * player_record_size;
    if (std::fseek(f, offset, SEEK_SET) != 0) {
        int saved = errno;
        std::fclose(f);
        fatal_file_error(saved, "seek", path);
    }
    return f;
}

/* The report of a player number that the player file holds no record for, in words a sysop can act on. */
static std::string record_beyond_end(off_t file_size)
{
    long records = static_cast<long>(file_size / player_record_size);
    std::string words = "record " + std::to_string(drop_info.player_number) + " is beyond the " +
                        std::to_string(records) + (records == 1 ? " record of " : " records of ") +
                        resolve_dos_name(door_state.player_file_path);
    return runtime_error_report(ENODATA, words, "read", door_state.player_file_path);
}

/* Read the player's record from the host's player file; a record beyond the file's end is a fatal error.
 * The file read is remembered, so the record goes back into that same file. */
void load_player_record()
{
    DoorState& door = door_state;
    const std::string& path = door.player_file_path;
    FILE* f = open_player_file("rb");
    struct stat st = {};
    if (fstat(fileno(f), &st) == 0) {
        door.player_file_device = st.st_dev;
        door.player_file_inode = st.st_ino;
    }
    uint8_t bytes[player_record_size];
    size_t got = std::fread(bytes, 1, sizeof bytes, f);
    bool failed = std::ferror(f);
    int saved = errno;
    std::fclose(f);
    if (got != sizeof bytes && failed)
        fatal_file_error(saved, "read", path);
    if (got != sizeof bytes)
        end_with_report(record_beyond_end(st.st_size));
    decode_player_record(bytes, player);
    door.record_loaded = true;
}

/* The record is written only into the file it was read from: a name that now leads elsewhere (a file
 * swapped in, a link planted) receives nothing. */
static void check_same_player_file(FILE* f)
{
    DoorState& door = door_state;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && st.st_dev == door.player_file_device && st.st_ino == door.player_file_inode)
        return;
    std::fclose(f);
    sysop_message(resolve_dos_name(door.player_file_path) +
                  " is no longer the file the record was read from: it is not written.");
    fatal_file_error(ESTALE, "write", door.player_file_path);
}

/* Write the player's record back at its place in the host's player file, through to the disk. */
void save_player_record()
{
    const std::string& path = door_state.player_file_path;
    FILE* f = open_player_file("r+b");
    check_same_player_file(f);
    uint8_t bytes[player_record_size];
    encode_player_record(player, bytes);
    bool written =
        std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes && std::fflush(f) == 0 && fdatasync(fileno(f)) == 0;
    int saved = errno;
    if (!close_dos_file(f) || !written)
        fatal_file_error(written ? errno : saved, "write", path);
}

/* The save of the forced exits: the host's on-line flags cleared. A record not loaded yet is loaded only
 * where this node has the player; where another node has him, this visit writes nothing. */
void abort_save()
{
    std::string node;
    if (door_state.player_elsewhere)
        return;
    if (!door_state.record_loaded) {
        if (!try_player_lock(node))
            return;
        load_player_record();
    }
    player.exit_clear_flag = 0;
    player.online = 0;
    save_player_record();
}
