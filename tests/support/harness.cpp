/* A visit in memory for the tests: the memory line, a headless console with
 * scripted keys, the fake clock at noon, and an end of the program that
 * throws ProgramEnded.
 */

#include "tests/support/harness.h"
#include "tests/support/scratch_dirs.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include "platform/platform.h"
#include "post/post.h"

constexpr int32_t noon_ticks = ticks_per_day / 2;

/* The end of the program in a test. */
static void throw_program_ended(int exit_code)
{
    throw ProgramEnded{exit_code};
}

/* Every module's own state as a new process has it, so that no visit in one process sees the last one's;
 * the program's end goes to end_handler, a failed file operation to the door's report. */
void reset_every_module(void (*end_handler)(int exit_code))
{
    program_end_handler = end_handler;
    clear_exit_hooks();
    // The door's state.
    log_reset();
    text_runs_reset();
    serial_reset();
    signals_reset();
    door_state = DoorState{};
    drop_info = DropInfo{};
    player = PlayerRecord{};
    console_close();
    console_drawing_reset();
    screen_reset();
    screen_set_window(1, 1, screen_columns, screen_rows - 1);
    // The game's, the ocean's, the post office's and the platform's own state.
    game_state = GameState{};
    random_reset();
    player_copy_reset();
    monster_copy_reset();
    mail_buffer = MailBuffer{};
    lock_reset();
    drop_directory_indexes();
    signal_wake_reset();
    set_file_failure(fatal_file_error);
}

/* A fresh visit: a caller on the memory line (or a local visit), 60 minutes, ANSI colour, node 1. */
void harness_reset(bool remote)
{
    reset_every_module(throw_program_ended);
    clock_use_fake(noon_ticks);
    line_open_memory();

    DoorState& door = door_state;
    door.program_title = "Oquarine";
    door.program_version = oquarine_version;
    door.node = 1;
    door.node_text = "1";
    door.local_mode = !remote;
    door.port_open = remote;
    door.ansi_colour = true;
    door.driver_name = "Fossil";
    drop_info.graphics = 3;
    drop_info.minutes_left = 60;
    drop_info.com_port = remote ? 1 : 0;
    drop_info.use_fossil = true;
    timer_start(door.inactivity_timer, 180);
    timer_start(door.time_limit_timer, 60 * 60);
    timer_start(door.minutes_timer, 60 * 60);
}

/* What the caller types; once it has all been read, the caller hangs up. */
void harness_keys(const std::string& keys)
{
    line_memory_input(keys);
}

/* What the sysop types on the console; F-keys as 0 and the scan code. */
void harness_local_keys(const std::string& keys)
{
    for (char c : keys)
        console_push_key(static_cast<uint8_t>(c));
}

/* The bytes sent to the caller since the last call. */
std::string harness_output()
{
    return line_memory_take_output();
}

/* Where the control sequence whose "ESC [" stands at start ends: its final byte, or the end of the bytes. */
static size_t sequence_end(const std::string& bytes, size_t start)
{
    size_t end = start + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E))
        end++;
    return end;
}

/* The bytes without escape sequences and form feeds. */
std::string harness_plain(const std::string& bytes)
{
    std::string plain;
    for (size_t i = 0; i < bytes.size(); i++) {
        char c = bytes[i];
        if (c == '\x0c')
            continue;
        if (c != '\x1b') {
            plain += c;
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '[')
            i = sequence_end(bytes, i);
    }
    return plain;
}

/* The host game's code character of a colour sequence's body ("0;36" is "3"), or 0 for any other sequence. */
static char colour_code_of(const std::string& body)
{
    static const char code_of_pc[16] = {0, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '!', '@', '#', '$', '%'};
    if (body.size() != 4 || (body[0] != '0' && body[0] != '1') || body[1] != ';' || body[2] != '3' || body[3] < '0' ||
        body[3] > '7')
        return 0;
    int colour = ansi_pc_colour[body[3] - '0'] + (body[0] == '1' ? 8 : 0);
    return code_of_pc[colour];
}

/* Colours read back as the codes a text would carry, so a screen compares with its texts as written. */
std::string harness_coded(const std::string& bytes)
{
    std::string coded;
    for (size_t i = 0; i < bytes.size(); i++) {
        if (bytes[i] == '\x0c')
            continue;
        if (bytes[i] != '\x1b' || i + 1 == bytes.size() || bytes[i + 1] != '[') {
            coded += bytes[i];
            continue;
        }
        size_t end = sequence_end(bytes, i);
        if (end < bytes.size() && bytes[end] == 'm') {
            char code = colour_code_of(bytes.substr(i + 2, end - i - 2));
            if (code)
                coded += std::string("`") + code;
        }
        i = end;
    }
    return coded;
}

/* The console as the sysop sees it, read as one text: a message that wrapped at column 80 is still found whole. */
std::string harness_console()
{
    std::string screen;
    for (int row = 1; row <= 25; row++)
        screen += screen_row_text(row);
    return screen;
}

/* Screens are checked by how often a title or a prompt came round, so a menu drawn once too often shows. */
int count_of(const std::string& text, const std::string& piece)
{
    int count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        count++;
    return count;
}

/* A fresh directory under the system's temporary directory, ending in '/'. */
std::string make_temp_dir()
{
    std::string dir = make_scratch_dir("oqua-test");
    if (dir.empty())
        throw std::runtime_error("mkdtemp failed");
    return dir;
}

/* A file with exactly these bytes. */
void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

/* Every byte of a file; empty when it is missing. */
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

/* True when the path names an existing file. */
bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}
