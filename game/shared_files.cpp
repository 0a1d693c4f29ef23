/* Files shared between nodes: whole-file copies, the working copy of the
 * host's player file, the inn marker and the host's news.
 *
 * A shared file is never read in place: it is copied whole to a file named
 * with the player's number and read there. It is never changed in place:
 * it is rebuilt in a second per-player file that is renamed over it, so a
 * reader on another node never finds it missing or half written. Every
 * read-modify-write holds the lock of the shared file's directory, so two
 * nodes adding at once never lose each other's additions. */

#include "game/game.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

constexpr int copy_block_size = 128 * 1024;   // bytes per read of a whole-file copy: a large board in a few hundred
constexpr int copy_attempts = 20;             // tries of a copy before the visit gives up
constexpr int copy_retry_pause_ms = 50;       // between two tries: about a second in all
constexpr long player_copy_block = 64 * 1024 / player_record_size;   // records the copy is read in at once

struct PlayerCopy {
    FILE* file = nullptr;     // the visit's working copy of the host's player file
    std::string path;         // its name, for the delete at the end
    long records = 0;         // whole records in it; the copy never changes, so counted once
    long block_first = 0;     // the number of the first record in block
    long block_records = 0;   // records in block; none before the first read
    uint8_t block[player_copy_block * player_record_size];   // records read together, each decoded where it lies
};

static PlayerCopy player_copy;   // the one visit's copy

/* The per-player suffix or stem of every temporary file, and the registry's line. */
std::string player_number_text()
{
    return std::to_string(drop_info.player_number);
}

/* Block by block until the source ends; false when a write falls short. */
static bool copy_blocks(int from, int to, const std::string& source, const std::string& destination)
{
    char block[copy_block_size];
    for (;;) {
        size_t got = read_fd_checked(from, block, sizeof block, source);
        if (got == 0)
            return true;
        if (!write_fd_checked(to, block, got, destination))
            return false;
    }
}

/* One try of a copy into the file open as to, made first when to is -1 and emptied otherwise; it stays
 * open. 0 copied, 2 the source held or missing, 3 no destination, 4 a short write. */
static int copy_attempt(const std::string& source, const std::string& destination, int& to)
{
    // Only read, so only opened for reading: a file another account of the group made stays readable.
    int from = open_dos_fd(source, O_RDONLY);
    if (from < 0)
        return 2;
    if (to < 0)
        to = create_new_fd(destination);
    else if (ftruncate(to, 0) != 0 || lseek(to, 0, SEEK_SET) != 0)
        fatal_file_error(errno, "write", destination);
    if (to < 0) {
        int saved = errno;
        close(from);
        errno = saved;
        return 3;
    }
    bool whole = copy_blocks(from, to, source, destination);
    int saved = errno;   // a short write's own cause: a full disk, a quota, a file-size limit
    close(from);
    errno = saved;
    return whole ? 0 : 4;
}

/* 0 copied, 1 a file onto itself, 2 the source held or missing, 3 no destination, 4 a short write. */
int copy_whole_file(const std::string& source, const std::string& destination)
{
    if (resolve_dos_name(source) == resolve_dos_name(destination))
        return 1;
    int to = -1;
    int result = copy_attempt(source, destination, to);
    if (to >= 0)
        close_fd_checked(to, destination);
    return result;
}

/* A directory, or a file that does not open for reading, counts as absent. */
bool file_is_present(const std::string& path)
{
    return dos_file_exists(path);
}

/* A board shared between accounts of one group needs the group's write right on both directories (the
 * renames) and on the host's player file (the record's save): those of the paths that another account owns
 * without it, since this account's visits may fail on them. */
std::vector<std::string> unshared_board_paths(const std::vector<std::string>& paths)
{
    std::vector<std::string> unshared;
    for (const std::string& path : paths) {
        struct stat st;
        if (!path.empty() && stat(path.c_str(), &st) == 0 && st.st_uid != geteuid() && !(st.st_mode & S_IWGRP))
            unshared.push_back(path);
    }
    return unshared;
}

/* What another account owns without the group's write right is named in the log. */
void warn_unshared_board()
{
    DoorState& door = door_state;
    for (const std::string& path :
         unshared_board_paths({door.host_dir, door.module_dir, resolve_dos_name(door.player_file_path)}))
        log_message(path + " belongs to another account and lacks the group's write right that a board shared" +
                    " between accounts needs (chmod g+w).");
}

/* Tries for about a second while the source is held or missing; the last result, with errno from it.
 * A copy that fails is removed and closed: a partial copy is never used, the shared file stays as it was.
 * A short write (a full disk, a quota, the file-size limit) ends the tries at once: trying again would
 * only fill the disk again for everything else on it. */
static int copy_with_retries(const std::string& source, const std::string& copy, int& to)
{
    int result = 0;
    for (int attempt = 1; attempt <= copy_attempts; attempt++) {
        result = copy_attempt(source, copy, to);
        if (result == 0)
            return result;
        if (result == 4)
            break;
        if (attempt < copy_attempts) {
            sleep_ms(copy_retry_pause_ms);
            act_on_signals();
        }
    }
    int saved = errno;
    if (to >= 0) {
        remove_dos_file(copy);
        close(to);
        to = -1;
    }
    errno = saved;
    return result;
}

/* A copy that still fails after its tries ends the visit, naming the file at fault. */
[[noreturn]] static void give_up_copy(int result, const std::string& source, const std::string& copy)
{
    fatal_file_error(errno, "copy", result == 2 ? source : copy);
}

/* The copy of a shared file that every reader and rebuilder takes first, under the directory's lock. */
void copy_shared_file(const std::string& source, const std::string& copy)
{
    int to = -1;
    int result = copy_with_retries(source, copy, to);
    if (result != 0)
        give_up_copy(result, source, copy);
    close_fd_checked(to, copy);
}

/* A working copy that the visit keeps open, and so locked, for as long as it uses it: the start-up
 * sweep of another node passes it by. Rewound for reading. */
FILE* open_working_copy(const std::string& source, const std::string& copy)
{
    int to = create_new_fd(copy);
    if (to < 0)
        fatal_file_error(errno, "create", copy);
    int result = copy_with_retries(source, copy, to);
    if (result != 0) {
        int saved = errno;
        sysop_message("The file " + resolve_dos_name(source) + " could not be copied to " + copy + ".");
        errno = saved;
        give_up_copy(result, source, copy);
    }
    FILE* f = lseek(to, 0, SEEK_SET) == 0 ? fdopen(to, "rb") : nullptr;
    if (!f) {
        int saved = errno;
        remove_dos_file(copy);
        close(to);
        fatal_file_error(saved, "open", copy);
    }
    return f;
}

/* The tries of a directory's lock; a signal that ends the visit is acted on between them, any other
 * signal lets them go on. -1 + errno when the lock cannot be had. */
int try_directory_lock(const std::string& dir)
{
    int lock;
    while ((lock = lock_directory(dir)) < 0 && errno == EINTR)
        act_on_signals();
    return lock;
}

/* The lock of a shared file's directory: a lock that another node holds for 10 seconds without a sign of
 * life ends the visit. */
int lock_shared_directory(const std::string& dir)
{
    int lock = try_directory_lock(dir);
    if (lock < 0) {
        int saved = errno;
        act_on_signals();   // a signal that came while the lock was tried ends the visit its own way
        if (saved == EWOULDBLOCK)
            sysop_message("Another node held " + resolve_dos_name(dir_with_slash(dir) + "OQUA.lck") +
                          " for 10 seconds without a sign of life: this visit ends.");
        fatal_file_error(saved, "lock", dir_with_slash(dir) + "OQUA.lck");
    }
    return lock;
}

/* A file whose writing failed is removed, so no node ever reads part of it as a whole file. */
static void abandon_written_file(FILE* f, const char* action, const std::string& path)
{
    int saved = errno;
    remove_dos_file(path);
    if (f)
        fclose(f);
    fatal_file_error(saved, action, path);
}

/* One CR LF line of a file written for the other nodes, or the end of the visit. */
void write_shared_line(FILE* f, const std::string& line, const std::string& path)
{
    if (!write_text_line(f, line))
        abandon_written_file(f, "write", path);
}

/* The last buffered lines reach the disk here; a file that cannot be completed is removed. */
void finish_written_file(FILE* f, const std::string& path)
{
    if (fflush(f) != 0 || !flush_to_disk(fileno(f)))
        abandon_written_file(f, "write", path);
}

/* The rebuilt file, written whole and still open, takes the shared name in one step, with the old
 * file's mode and group; it reaches the disk before the rename and the directory after it. */
void replace_shared_file(FILE* rebuilt_file, const std::string& rebuilt, const std::string& shared)
{
    Replacement notes;
    if (!replace_file(rebuilt_file, rebuilt, shared, notes))
        fatal_file_error(errno, notes.failed_step, rebuilt);
    report_replacement(notes, shared);
}

/* A file of one line, written beside the shared one and renamed over it. */
void replace_with_line(const std::string& shared, const std::string& rebuilt, const std::string& line)
{
    FILE* f = create_file_checked(rebuilt);
    write_shared_line(f, line, rebuilt);
    replace_shared_file(f, rebuilt, shared);
}

/* Whole records in the working copy just opened. */
static long count_player_copy()
{
    if (fseek(player_copy.file, 0, SEEK_END) != 0)
        fatal_file_error(errno, "seek", player_copy.path);
    long size = ftell(player_copy.file);
    if (size < 0)
        fatal_file_error(errno, "seek", player_copy.path);
    return size / player_record_size;
}

/* The working copy lets the post office read every player as the file stood when the visit began. */
void open_player_copy()
{
    std::string source = door_state.host_dir + "PLAYER.DAT";   // the name LORD gives it on disk
    player_copy.path = door_state.module_dir + "OquaPLay." + player_number_text();
    player_copy.file = open_working_copy(source, player_copy.path);
    player_copy.records = count_player_copy();
    player_copy.block_records = 0;
}

/* Runs on every end of the visit; the copy is forgotten before its delete so an error there cannot come back here. */
void close_player_copy()
{
    if (!player_copy.file)
        return;
    FILE* f = player_copy.file;
    player_copy.file = nullptr;
    // Deleted while still open, so its lock keeps the sweep of another node away until it is gone.
    bool removed = remove_dos_file(player_copy.path) || errno == ENOENT;
    int saved = errno;
    fclose(f);
    if (!removed)
        fatal_file_error(saved, "delete", player_copy.path);
}

/* Tests: a new visit in the same process starts without a copy. */
void player_copy_reset()
{
    if (player_copy.file)
        fclose(player_copy.file);
    player_copy = PlayerCopy{};
}

/* Whole records only; the post office lists this many players. */
long player_copy_count()
{
    return player_copy.file ? player_copy.records : 0;
}

/* Record number of the copy, where it lies in the block of records read with it; none past the copy's
 * whole records (a trailing piece shorter than a record is none). A list of the whole board reads the
 * copy block by block. */
static const uint8_t* player_bytes(long number)
{
    PlayerCopy& copy = player_copy;
    if (!copy.file || number < 0 || number >= copy.records)
        return nullptr;
    if (number < copy.block_first || number >= copy.block_first + copy.block_records) {
        copy.block_records = 0;
        if (fseek(copy.file, number * player_record_size, SEEK_SET) != 0)
            fatal_file_error(errno, "seek", copy.path);
        size_t wanted = static_cast<size_t>(std::min(player_copy_block, copy.records - number));
        // One visit is one thread: the stream's lock would only cost time.
        if (fread_unlocked(copy.block, player_record_size, wanted, copy.file) != wanted)
            fatal_file_error(ferror(copy.file) ? errno : EIO, "read", copy.path);
        copy.block_first = number;
        copy.block_records = static_cast<long>(wanted);
    }
    return copy.block + (number - copy.block_first) * player_record_size;
}

/* Another player as the file stood when the visit began. */
bool read_player_copy(long number, PlayerRecord& record)
{
    const uint8_t* bytes = player_bytes(number);
    if (!bytes)
        return false;
    decode_player_record(bytes, record);
    return true;
}

/* The player list needs three fields of each record; the rest is not decoded. */
bool read_player_summary(long number, PlayerSummary& summary)
{
    const uint8_t* bytes = player_bytes(number);
    if (!bytes)
        return false;
    decode_player_summary(bytes, summary);
    return true;
}

/* The second line is the command that brings the player back into this game. */
void mark_staying_out()
{
    std::string path = door_state.host_dir + "Out." + player_number_text();
    FILE* f = create_file_checked(path);
    write_shared_line(f, "is staying at the Dolphin's Rest.", path);
    write_shared_line(f, door_state.module_dir + "oqua * " + door_state.host_dir, path);
    finish_written_file(f, path);
    close_file_checked(f, path);
    if (!flush_directory(path))
        log_message(unflushed_directory_note(path, "written", errno));
}

/* Every earlier line of the news, in order, cut to the length a line may have. */
static void copy_news_lines(const std::string& transient, FILE* rebuilt, const std::string& rebuilt_path)
{
    FILE* earlier = open_file_checked(transient, "rb");
    std::string line;
    while (read_line_checked(earlier, line, text_line_length, transient))
        write_shared_line(rebuilt, line, rebuilt_path);
    close_file_checked(earlier, transient);
    remove_file_checked(transient);
}

/* An entry is framed by a long and a short rule in the host's colours. */
void append_news(const std::string& text)
{
    std::string shared = door_state.host_dir + "LogNow.txt";
    // LORD's directory is shared with other modules: the temporaries carry a name that is only ours.
    std::string transient = door_state.host_dir + "Oqua" + player_number_text() + ".tmp";
    std::string rebuilt = door_state.host_dir + "Oqua" + player_number_text() + ".now";
    int lock = lock_shared_directory(door_state.host_dir);
    bool earlier_news = file_is_present(shared);
    if (earlier_news)
        copy_shared_file(shared, transient);
    FILE* f = create_file_checked(rebuilt);
    if (earlier_news)
        copy_news_lines(transient, f, rebuilt);
    write_shared_line(f, "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2", rebuilt);
    write_shared_line(f, text.substr(0, text_line_length), rebuilt);
    write_shared_line(f, "`0                                -=-=-`2", rebuilt);
    replace_shared_file(f, rebuilt, shared);
    unlock_directory(lock);
}
