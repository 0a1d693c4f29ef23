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
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/platform.h"

constexpr int copy_block_size = 2048;     // bytes per read of a whole-file copy
constexpr int copy_attempts = 20;         // tries of a copy before the visit gives up
constexpr int copy_retry_pause_ms = 50;   // between two tries: about a second in all
constexpr size_t news_line_length = 255;  // characters of a news line that are kept

static FILE* player_copy = nullptr;       // the visit's working copy of the host's player file
static std::string player_copy_path;      // its name, for the delete at the end
static long player_copy_records = 0;      // whole records in it; the copy never changes, so counted once
static long player_copy_next = -1;        // the record the copy's stream stands at; -1 when not known

/* The per-player suffix or stem of every temporary file, and the registry's line. */
std::string player_number_text()
{
    return std::to_string(drop_info.player_number);
}

/* One write of a copy; a full disk or file-size limit counts as a short write, other errors end the visit. */
static bool write_block(int fd, const char* bytes, ssize_t count, const std::string& destination)
{
    ssize_t stored;
    do {
        stored = write(fd, bytes, static_cast<size_t>(count));
    } while (stored < 0 && errno == EINTR);
    if (stored < 0 && errno != ENOSPC && errno != EFBIG && errno != EDQUOT)
        fatal_file_error(errno, "write", destination);
    return stored == count;
}

/* Block by block until the source ends; false when a write falls short. */
static bool copy_blocks(int from, int to, const std::string& source, const std::string& destination)
{
    char block[copy_block_size];
    for (;;) {
        ssize_t got = read(from, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fatal_file_error(errno, "read", source);
        if (got == 0)
            return true;
        if (!write_block(to, block, got, destination))
            return false;
    }
}

/* 0 copied, 1 a file onto itself, 2 the source held or missing, 3 no destination, 4 a short write. */
int copy_whole_file(const std::string& source, const std::string& destination)
{
    if (source == destination)
        return 1;
    // Opened for writing too, as the host's own tools do, so a read-only source counts as held.
    int from = open_dos_fd(source, O_RDWR, 0);
    if (from < 0)
        return 2;
    int to = open_dos_fd(destination, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (to < 0) {
        int saved = errno;
        close(from);
        errno = saved;
        return 3;
    }
    bool whole = copy_blocks(from, to, source, destination);
    close(from);
    if (close(to) != 0)
        fatal_file_error(errno, "close", destination);
    if (!whole)
        errno = ENOSPC;
    return whole ? 0 : 4;
}

/* A directory, or a file that does not open for reading, counts as absent. */
bool file_is_present(const std::string& path)
{
    return dos_file_exists(path);
}

/* Tries for about a second while the source is held or missing; the last result, with errno from it. */
static int copy_with_retries(const std::string& source, const std::string& copy)
{
    int result = 0;
    for (int attempt = 1; attempt <= copy_attempts; attempt++) {
        result = copy_whole_file(source, copy);
        if (result == 0 || result == 1)
            return result;
        if (attempt < copy_attempts)
            sleep_ms(copy_retry_pause_ms);
    }
    // A partial copy is never used: the shared file stays as it was.
    if (result >= 3) {
        int saved = errno;
        remove_dos_file(copy);
        errno = saved;
    }
    return result;
}

/* A copy that still fails after its tries ends the visit, naming the file at fault. */
[[noreturn]] static void give_up_copy(int result, const std::string& source, const std::string& copy)
{
    fatal_file_error(errno, "copy", result == 2 ? source : copy);
}

/* The copy of a shared file that every reader and rebuilder takes first. */
void copy_shared_file(const std::string& source, const std::string& copy)
{
    int result = copy_with_retries(source, copy);
    if (result > 1)
        give_up_copy(result, source, copy);
}

/* Takes the lock of the shared file's directory; the visit ends when it cannot be had. */
int lock_shared_directory(const std::string& dir)
{
    int lock = lock_directory(dir);
    if (lock < 0)
        fatal_file_error(errno, "lock", dir_with_slash(dir) + "OQUA.lck");
    return lock;
}

/* The opens that the game does not test: a failure ends the visit with the file named. */
FILE* open_file_checked(const std::string& path, const char* mode)
{
    FILE* f = open_dos_file(path, mode);
    if (!f)
        fatal_file_error(errno, "open", path);
    return f;
}

/* A close reports a buffered write that failed; that ends the visit too. */
void close_file_checked(FILE* f, const std::string& path)
{
    if (!close_dos_file(f))
        fatal_file_error(errno, "close", path);
}

/* A file whose writing failed is removed, so no node ever reads part of it as a whole file. */
static void abandon_written_file(FILE* f, const char* action, const std::string& path)
{
    int saved = errno;
    if (f)
        fclose(f);
    remove_dos_file(path);
    fatal_file_error(saved, action, path);
}

/* One CR LF line, or the end of the visit. */
void write_line_checked(FILE* f, const std::string& line, const std::string& path)
{
    if (!write_text_line(f, line))
        abandon_written_file(f, "write", path);
}

/* The last buffered lines reach the disk here; a file that cannot be completed is removed. */
void close_written_file_checked(FILE* f, const std::string& path)
{
    if (!close_dos_file(f))
        abandon_written_file(nullptr, "close", path);
}

/* Lines are kept to the 255 characters of a text line. */
bool read_line_checked(FILE* f, std::string& line, const std::string& path)
{
    bool got = read_text_line(f, line, 255);
    if (!got && ferror(f))
        fatal_file_error(errno, "read", path);
    return got;
}

/* A delete that fails ends the visit. */
void remove_file_checked(const std::string& path)
{
    if (!remove_dos_file(path))
        fatal_file_error(errno, "delete", path);
}

/* The rebuilt file takes the shared name in one step. */
void rename_file_checked(const std::string& from, const std::string& to)
{
    if (!rename_dos_file(from, to))
        fatal_file_error(errno, "rename", from);
}

/* A file of one line, written beside the shared one and renamed over it. */
void replace_with_line(const std::string& shared, const std::string& rebuilt, const std::string& line)
{
    FILE* f = open_file_checked(rebuilt, "wb");
    write_line_checked(f, line, rebuilt);
    close_written_file_checked(f, rebuilt);
    rename_file_checked(rebuilt, shared);
}

/* Whole records in the working copy just opened. */
static long count_player_copy()
{
    if (fseek(player_copy, 0, SEEK_END) != 0)
        fatal_file_error(errno, "seek", player_copy_path);
    long size = ftell(player_copy);
    if (size < 0)
        fatal_file_error(errno, "seek", player_copy_path);
    return size / player_record_size;
}

/* The working copy lets the post office read every player as the file stood when the visit began. */
void open_player_copy()
{
    std::string source = door_state.host_dir + "Player.dat";
    std::string copy = door_state.module_dir + "OquaPLay." + player_number_text();
    int result = copy_with_retries(source, copy);
    if (result != 0) {
        int saved = errno;
        local_message("The host's player file " + source + " could not be copied to " + copy + ".");
        errno = saved;
        give_up_copy(result, source, copy);
    }
    player_copy = open_file_checked(copy, "rb");
    player_copy_path = copy;
    player_copy_records = count_player_copy();
    player_copy_next = -1;
}

/* Runs on every end of the visit; the copy is forgotten before its delete so an error there cannot come back here. */
void close_player_copy()
{
    if (!player_copy)
        return;
    FILE* f = player_copy;
    player_copy = nullptr;
    fclose(f);
    if (!remove_dos_file(player_copy_path) && errno != ENOENT)
        fatal_file_error(errno, "delete", player_copy_path);
}

/* Whole records only; the post office lists this many players. */
long player_copy_count()
{
    return player_copy ? player_copy_records : 0;
}

/* A trailing piece shorter than a record is no record. Records read in order need no seek,
 * so a list of the whole board reads the copy block by block. */
bool read_player_copy(long number, PlayerRecord& record)
{
    if (!player_copy || number < 0 || number >= player_copy_records)
        return false;
    uint8_t bytes[player_record_size];
    if (number != player_copy_next && fseek(player_copy, number * player_record_size, SEEK_SET) != 0)
        fatal_file_error(errno, "seek", player_copy_path);
    player_copy_next = -1;
    if (fread(bytes, 1, sizeof bytes, player_copy) != sizeof bytes)
        fatal_file_error(ferror(player_copy) ? errno : EIO, "read", player_copy_path);
    player_copy_next = number + 1;
    decode_player_record(bytes, record);
    return true;
}

/* The second line is the command that brings the player back into this game. */
void mark_staying_out()
{
    std::string path = door_state.host_dir + "Out." + player_number_text();
    FILE* f = open_file_checked(path, "wb");
    write_line_checked(f, "is staying at the Dolphin's Rest.", path);
    write_line_checked(f, door_state.module_dir + "oqua * " + door_state.host_dir, path);
    close_file_checked(f, path);
}

/* Every earlier line of the news, in order, cut to the length a line may have. */
static void copy_news_lines(const std::string& transient, FILE* rebuilt, const std::string& rebuilt_path)
{
    FILE* earlier = open_file_checked(transient, "rb");
    std::string line;
    while (read_line_checked(earlier, line, transient))
        write_line_checked(rebuilt, line, rebuilt_path);
    close_file_checked(earlier, transient);
    remove_file_checked(transient);
}

/* An entry is framed by a long and a short rule in the host's colours. */
void append_news(const std::string& text)
{
    std::string shared = door_state.host_dir + "LogNow.txt";
    std::string transient = door_state.host_dir + player_number_text() + ".tmp";
    std::string rebuilt = door_state.host_dir + player_number_text() + ".now";
    int lock = lock_shared_directory(door_state.host_dir);
    bool earlier_news = file_is_present(shared);
    if (earlier_news)
        copy_shared_file(shared, transient);
    FILE* f = open_file_checked(rebuilt, "wb");
    if (earlier_news)
        copy_news_lines(transient, f, rebuilt);
    write_line_checked(f, "`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-`2", rebuilt);
    write_line_checked(f, text.substr(0, news_line_length), rebuilt);
    write_line_checked(f, "`0                                -=-=-`2", rebuilt);
    close_written_file_checked(f, rebuilt);
    rename_file_checked(rebuilt, shared);
    unlock_directory(lock);
}
