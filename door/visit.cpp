/* The visit's frame: the command line, the drop file, the caller's line or
 * local mode, the timers and the start banner; the player's record; the
 * normal end and the exit-hook chain that every other end runs through.
 */

#include "door/door.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"

DoorState door_state;                           // the one visit of this run
DropInfo drop_info;                             // the drop file as read, changed by the game, written back
PlayerRecord player;                            // the caller's own record of the host's player file
void (*program_end_handler)(int exit_code) = exit;   // how the program finally ends; tests replace it

constexpr int32_t most_minutes = 1440;          // no visit is longer than a day
constexpr int drop_lines = 14;
constexpr size_t drop_line_length = 255;
constexpr size_t drop_file_bound = 65536;      // bytes of a drop file read at most: its fourteen lines end before
constexpr int box_column = 22;
constexpr int64_t longest_sleep_ms = 1000;      // a waiting door looks at its limits at least this often
constexpr int64_t key_sequence_ms = 50;         // a lone ESC on the console becomes the ESC key after this

// The exit-hook chain: what every end of the program runs on its way out.
struct ExitHookChain {
    std::vector<void (*)()> hooks;    // run last-added first when the program is ended
    size_t door_depth = 0;            // hooks below the door's own one when it was added
    bool door_added = false;          // the door's own hook is on the chain
};

static ExitHookChain exit_chain;      // the chain of this run

/* Add an action to the exit-hook chain. */
void add_exit_hook(void (*action)())
{
    exit_chain.hooks.push_back(action);
}

/* Tests: forget every hook, the door's own one included. */
void clear_exit_hooks()
{
    exit_chain = ExitHookChain{};
}

/* Run the exit-hook chain, last added first, then end the program; a hook that ends it again finds the rest. */
void end_program(int exit_code)
{
    clock_release();
    line_begin_farewell();
    while (!exit_chain.hooks.empty()) {
        void (*action)() = exit_chain.hooks.back();
        exit_chain.hooks.pop_back();
        action();
    }
    log_release();
    program_end_handler(exit_code);
    _exit(exit_code);
}

/* A run-time error report for the sysop, then the chain; the exit code is 1. */
[[noreturn]] static void end_with_report(const std::string& report)
{
    sysop_message(report);
    end_program(1);
}

/* The run-time error report of a failed file operation, then the chain. */
void fatal_file_error(int error_number, const char* action, const std::string& path)
{
    end_with_report(runtime_error_text(error_number, action, path));
}

/* Local mode has no caller's line: without a console no key can ever come. */
static void end_for_want_of_console()
{
    sysop_message("A local visit needs the sysop's console: set OQUA_CONSOLE to a terminal or run oqua on one.");
    end_program(0);
}

/* Ticks until the status line's clock shows another second, given the ticks left on the visit. */
static int32_t ticks_to_clock_change(int32_t ticks_left)
{
    int32_t shown = ticks_to_seconds(ticks_left);
    int32_t ticks = 1;
    while (ticks < ticks_left && ticks_to_seconds(ticks_left - ticks) == shown)
        ticks++;
    return ticks;
}

/* How long the door may sleep before the time limit, the keyboard time-out, the sysop's clock or
 * a half-typed key sequence needs it; input, a hang-up and signals end the sleep sooner. */
static int quiet_ms()
{
    DoorState& door = door_state;
    int32_t ticks_left = timer_ticks_left(door.time_limit_timer);
    int32_t ticks = ticks_left + 1;
    if (!door.local_mode)
        ticks = std::min(ticks, timer_ticks_left(door.inactivity_timer) + 1);
    if (!console_headless())
        ticks = std::min(ticks, ticks_to_clock_change(ticks_left));
    int64_t ms = static_cast<int64_t>(ticks) * ms_per_day / ticks_per_day + 1;
    if (console_sequence_pending())
        ms = std::min<int64_t>(ms, key_sequence_ms);
    return static_cast<int>(std::min<int64_t>(ms, longest_sleep_ms));
}

/* Give the processor away until input may be waiting or something falls due; a waiting door
 * wakes about once a second, so a node idling at a prompt costs next to nothing. */
void release_time_slice()
{
    if (door_state.local_mode && console_headless() && !console_key_waiting())
        end_for_want_of_console();
    line_wait(quiet_ms());
}

/* Wait while the caller's line takes no output, until it takes some, input may be waiting or something
 * falls due. */
void wait_for_room()
{
    line_wait_room(quiet_ms());
}

/* The directory of the program as invoked, ending in '/'. */
static std::string program_directory(const char* argv0)
{
    std::string path = argv0 ? argv0 : "";
    if (path.find('/') == std::string::npos) {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "./";
    }
    std::string dir = path.substr(0, path.rfind('/') + 1);
    char cwd[4096];
    if (dir[0] == '/' || !getcwd(cwd, sizeof cwd))
        return dir;
    // A relative start ("./oqua") is made whole, so notices and the inn marker's command name the real place.
    while (dir.rfind("./", 0) == 0)
        dir.erase(0, 2);
    return dir_with_slash(cwd) + dir;
}

/* The usage lines, with the entry that 3rdparty.dat needs; a pause, the end; nothing is read or written. */
static void usage_end()
{
    clear_local_screen();
    sysop_message("**** One or more of the required param strings are missing!!!! ****");
    sysop_message("Make sure the following lines are in your 3RDPARTY.DAT file.");
    sysop_message("Proper usage for this file is :");
    sysop_message(door_state.module_dir + "oqua * /home/bbs/lord/");
    local_message("");
    sleep_ms(1500);
    end_program(0);
}

/* The low bits of a drop-file number. */
static int32_t drop_number(const std::string& text)
{
    int32_t value;
    convert_number(text, value);
    return value;
}

/* The fourteen lines of the drop file as values. */
void parse_drop_lines(const std::string lines[14])
{
    DropInfo& drop = drop_info;
    drop.player_number = static_cast<uint16_t>(drop_number(lines[0]));
    drop.graphics = static_cast<uint8_t>(drop_number(lines[1]));
    drop.rip = lines[2] == "RIP YES";
    drop.has_fairy = lines[3] == "FAIRY YES";
    drop.minutes_left = drop_number(lines[4]);
    drop.handle = lines[5];
    drop.first_name = lines[6];
    drop.last_name = lines[7];
    drop.com_port = static_cast<uint8_t>(drop_number(lines[8]));
    drop.caller_baud = drop_number(lines[9]);
    drop.port_baud = drop_number(lines[10]);
    drop.use_fossil = lines[11] == "FOSSIL";
    drop.host_status = lines[12];
    drop.clean_mode = lines[13] == "CLEAN MODE ON";
}

/* The fourteen lines as the drop file receives them back. */
void format_drop_lines(std::string lines[14])
{
    const DropInfo& drop = drop_info;
    lines[0] = std::to_string(drop.player_number);
    lines[1] = drop.graphics == 1 ? "1" : "3";
    lines[2] = drop.rip ? "RIP YES" : "RIP NO";
    lines[3] = drop.has_fairy ? "FAIRY YES" : "FAIRY NO";
    lines[4] = std::to_string(drop.minutes_left);
    lines[5] = drop.handle;
    lines[6] = drop.first_name;
    lines[7] = drop.last_name;
    lines[8] = std::to_string(drop.com_port);
    lines[9] = std::to_string(drop.caller_baud);
    lines[10] = std::to_string(drop.port_baud);
    lines[11] = drop.use_fossil ? "FOSSIL" : "INTERNAL";
    lines[12] = drop.host_status;
    lines[13] = drop.clean_mode ? "CLEAN MODE ON" : "CLEAN MODE OFF";
}

/* The drop file's failure: the door's line on the console, with what went wrong in the log; a pause. */
static void drop_file_message(const std::string& problem)
{
    local_message("The INFO.* file was ** NOT ** found!!!");
    log_message("The INFO.* file was ** NOT ** found!!! " + problem);
    sleep_ms(1500);
}

/* What went wrong with the drop file, in words, with the file named as it is on disk. */
static std::string drop_file_problem(const char* failed, int error_number)
{
    return resolve_dos_name(door_state.drop_file_path) + failed + error_words(error_number) + ".";
}

/* The drop file's first bytes, up to one more than it may hold; false, with what is wrong, when it cannot
 * be read. A name that is no regular file (a device, a FIFO) is read as no drop file. */
static bool read_drop_bytes(std::string& bytes, std::string& problem)
{
    const std::string& path = door_state.drop_file_path;
    int fd = open_dos_fd(path, O_RDONLY);
    if (fd < 0) {
        int error_number = errno;
        std::string kind = file_kind_text(path);
        problem = kind.empty() ? drop_file_problem(" cannot be read: ", error_number)
                               : resolve_dos_name(path) + " is " + kind + ", not a regular file.";
        return false;
    }
    bytes.resize(drop_file_bound + 1);
    size_t got = 0;
    ssize_t n = 0;
    while (got < bytes.size() && ((n = read(fd, &bytes[got], bytes.size() - got)) > 0 || (n < 0 && errno == EINTR)))
        got += n > 0 ? static_cast<size_t>(n) : 0;
    if (n < 0)
        problem = drop_file_problem(" cannot be read: ", errno);
    close(fd);
    bytes.resize(got);
    return n >= 0;
}

/* The fourteen lines from the bytes read: missing lines read as empty, long ones are cut; false when the
 * bound came before the fourteenth line ended, which no drop file of the host's does. */
static bool split_drop_lines(const std::string& bytes, std::string lines[drop_lines])
{
    bool whole_file = bytes.size() <= drop_file_bound;
    size_t start = 0;
    for (int i = 0; i < drop_lines && start < bytes.size(); i++) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos ? !whole_file : end >= drop_file_bound)
            return false;
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines[i] = line.substr(0, drop_line_length);
        start = end + 1;
    }
    return true;
}

/* Read the drop file; without it the visit ends. */
void read_drop_file()
{
    std::string bytes, problem;
    std::string lines[drop_lines];
    if (read_drop_bytes(bytes, problem) && !split_drop_lines(bytes, lines))
        problem = resolve_dos_name(door_state.drop_file_path) + " is no drop file: its fourteen lines do not end" +
                  " within " + std::to_string(drop_file_bound) + " bytes.";
    if (!problem.empty()) {
        drop_file_message(problem);
        end_program(0);
    }
    parse_drop_lines(lines);
    door_state.drop_file_read = true;
}

/* Write the drop file anew, never in place: the fourteen lines go into a new file beside it, renamed over
 * it once whole and on the disk, so a kill or a power cut leaves the old one or the new one. false, with
 * errno, when it could not be written. */
bool write_drop_file()
{
    std::string rebuilt = door_state.host_dir + "OquaINFO." + door_state.node_text;
    std::string lines[drop_lines];
    format_drop_lines(lines);
    FILE* f = create_new_file(rebuilt);
    if (!f)
        return false;
    bool written = true;
    for (const std::string& line : lines)
        written = written && write_text_line(f, line);
    Replacement notes;
    written = written && fflush(f) == 0 && replace_file(fileno(f), rebuilt, door_state.drop_file_path, notes);
    int saved = errno;
    if (!written)
        unlink(rebuilt.c_str());
    fclose(f);
    if (written)
        report_replacement(notes, door_state.drop_file_path);
    errno = saved;
    return written;
}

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
    bool written = std::fwrite(bytes, 1, sizeof bytes, f) == sizeof bytes && std::fflush(f) == 0 &&
                   fdatasync(fileno(f)) == 0;
    int saved = errno;
    if (!close_dos_file(f) || !written)
        fatal_file_error(written ? errno : saved, "write", path);
}

/* The save of the forced exits: the host's on-line flags cleared. */
void abort_save()
{
    if (!door_state.record_loaded)
        load_player_record();
    player.exit_clear_flag = 0;
    player.online = 0;
    save_player_record();
}

/* Hand the line back and restore the console. */
static void release_line_and_console()
{
    DoorState& door = door_state;
    if (door.port_open) {
        line_close();
        door.port_open = false;
    }
    screen_set_foreground(7);
    screen_set_background(0);
    clear_local_screen();
    console_draw();
    console_close();
    log_release();
}

/* Forget the door's hook and every hook added after it. */
static void remove_door_hooks()
{
    if (exit_chain.door_added && exit_chain.hooks.size() > exit_chain.door_depth)
        exit_chain.hooks.resize(exit_chain.door_depth);
    exit_chain.door_added = false;
}

/* The normal end of the door layer: minutes, record and drop file written back, line and console released. */
void door_shutdown()
{
    DoorState& door = door_state;
    drop_info.minutes_left = timer_seconds_left(door.minutes_timer) / 60;
    if (door.record_loaded)
        save_player_record();
    if (door.drop_file_read && !write_drop_file()) {
        drop_file_message(drop_file_problem(" could not be written: ", errno));
        remove_door_hooks();
        release_line_and_console();
        program_end_handler(0);
        _exit(0);
    }
    local_message("De-initializing Async Handler!");
    remove_door_hooks();
    release_line_and_console();
}

/* The variable that names the serial device of an INTERNAL port. */
static std::string device_variable(int com_port)
{
    return "OQUA_COM" + std::to_string(com_port);
}

/* The device that $OQUA_COM<n> names, or nullptr when it names none. */
static const char* chosen_device(int com_port)
{
    const char* chosen = std::getenv(device_variable(com_port).c_str());
    return chosen && *chosen ? chosen : nullptr;
}

/* The serial device of an INTERNAL port: $OQUA_COM<n>, else /dev/ttyS<n-1>. */
static std::string device_path(int com_port)
{
    const char* chosen = chosen_device(com_port);
    return chosen ? chosen : "/dev/ttyS" + std::to_string(com_port - 1);
}

/* Which line could not be taken over, where its name came from, and why, for the sysop's log. */
static std::string line_problem(int error_number)
{
    int com_port = drop_info.com_port;
    std::string variable = device_variable(com_port);
    std::string line = "the BBS's line on standard input and output";
    if (!drop_info.use_fossil)
        line = "COM" + std::to_string(com_port) + "'s serial device " + device_path(com_port) +
               (chosen_device(com_port) ? " (" + variable + ")" : " (set " + variable + " to name another)");
    return "Async Structure was NOT initialized properly! " + line + " cannot be used: " +
           error_words(error_number) + ".";
}

/* Take over the caller's line; on failure the visit ends through the chain. */
static void open_caller_line()
{
    DoorState& door = door_state;
    bool opened = drop_info.use_fossil ? line_open_stdio() : line_open_device(device_path(drop_info.com_port));
    if (!opened) {
        int saved = errno;
        local_message("");
        local_message("Async Structure was NOT initialized properly!");
        log_message(line_problem(saved));
        end_program(0);
    }
    door.port_open = true;
}

/* Command line, directories and file names; a bad command line ends the program. */
static void read_command_line(int argc, char** argv)
{
    DoorState& door = door_state;
    door.module_dir = program_directory(argc > 0 ? argv[0] : nullptr);
    door.node_text = argc > 1 ? argv[1] : "";
    if (argc < 3)
        usage_end();
    int32_t node;
    if (!convert_number(door.node_text, node)) {
        sysop_message("The node number " + door.node_text + " is not a number: LORD puts the node where the entry" +
                      " in 3rdparty.dat has its *.");
        end_program(0);
    }
    if (node < 0 || node > 255) {
        sysop_message("The node number " + door.node_text + " is not one of 0 to 255.");
        end_program(0);
    }
    door.node = static_cast<uint8_t>(node);
    door.host_dir = dir_with_slash(argv[2]);
    door.player_file_path = door.host_dir + "PLAYER.DAT";
    door.drop_file_path = door.host_dir + "INFO." + door.node_text;
}

/* The visit's length, graphics, driver and mode from the drop file. */
static void apply_drop_file()
{
    DoorState& door = door_state;
    DropInfo& drop = drop_info;
    // Below a day's worth of minutes the visit has long run out; held there, the seconds cannot wrap into a day.
    int32_t minutes = std::clamp(drop.minutes_left, -most_minutes, most_minutes);
    timer_start(door.time_limit_timer, minutes * 60);
    timer_start(door.minutes_timer, minutes * 60);
    door.ansi_colour = drop.graphics != 1;
    if (door.ansi_colour)
        drop.graphics = 3;
    door.driver_name = drop.use_fossil ? "Fossil" : "UART";
    if (drop.com_port == 0) {
        door.local_mode = true;
        drop.graphics = 3;   // local output goes through the ANSI interpreter
    } else if (drop.com_port <= 8) {
        door.port_index = static_cast<uint8_t>(drop.com_port - 1);
    } else {
        sysop_message(resolve_dos_name(door.drop_file_path) + " names COM" + std::to_string(drop.com_port) +
                      " in line 9: the door knows 0 (local) and COM1 to COM8.");
        end_program(0);
    }
}

/* The console, chosen once the drop file has said whether standard input and output are the caller's. */
static void choose_console()
{
    DoorState& door = door_state;
    bool stdio_is_caller = !door.local_mode && drop_info.use_fossil;
    log_mode_chosen(stdio_is_caller);
    console_open(stdio_is_caller);
    if (door.local_mode && console_headless())
        end_for_want_of_console();
}

/* The first call of the game: returns when the visit is ready, or ends the program. */
void door_start(int argc, char** argv)
{
    DoorState& door = door_state;
    log_start();
    install_signal_handlers();
    read_command_line(argc, argv);
    timer_start(door.inactivity_timer, inactivity_seconds);
    clear_local_screen();
    screen_set_window(1, 1, 80, 24);
    exit_chain.door_depth = exit_chain.hooks.size();
    exit_chain.door_added = true;
    add_exit_hook(door_shutdown);
    screen_set_foreground(7);
    screen_set_background(0);
    read_drop_file();
    apply_drop_file();
    choose_console();
    if (!door.local_mode)
        open_caller_line();
    set_colour(7);
    set_background(0);
    if (door.node == 0)
        door.node = 1;   // before the banner, whose first character draws the status line
    show_start_banner();
    timer_start(door.inactivity_timer, inactivity_seconds);
    door.clock_delay = 10;
}

/* A line of the banner's box: the text centred between the sides. */
static std::string box_line(const std::string& text)
{
    size_t left = (33 - text.size()) / 2;
    return "\xB3" + std::string(left, ' ') + text + std::string(33 - left - text.size(), ' ') + "\xB3";
}

/* The start banner on both sides: a box crediting the door interface. */
void show_start_banner()
{
    const std::string lines[] = {
        "\xDA" + std::string(33, '\xC4') + "\xBF",
        box_line("Oquarine Door Interface"),
        box_line("Version 1.0"),
        box_line("Caller's line, console, limits"),
        box_line("for LORD in-game modules"),
    };
    clear_screen();
    set_colours(0, 4);
    write_line("");
    int row = 1;
    for (const std::string& line : lines) {
        goto_xy(box_column, row++);
        write_text(line);
    }
    goto_xy(box_column, row);
    write_line("\xC0" + std::string(33, '\xC4') + "\xD9");
    write_line("");
    set_colours(15, 0);
    sleep_ms(500);
}
