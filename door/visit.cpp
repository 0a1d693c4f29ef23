/* The visit's frame: its start (the command line, the drop file, the caller's
 * line or local mode, the console, the timers, the banner) and its normal
 * end (minutes, record and drop file written back, line and console given
 * back).
 */

#include "door/door.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/platform.h"

DoorState door_state;   // the one visit of this run
DropInfo drop_info;     // the drop file as read, changed by the game, written back
PlayerRecord player;    // the caller's own record of the host's player file

constexpr int32_t most_minutes = 1440;   // no visit is longer than a day

/* Local mode has no caller's line: without a console no key can ever come. */
void end_for_want_of_console()
{
    sysop_message("A local visit needs the sysop's console: set OQUA_CONSOLE to a terminal or run oqua on one.");
    end_program(0);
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

/* The normal end of the door layer: minutes, record and drop file written back, the player's claim given up,
 * line and console released. */
void door_shutdown()
{
    DoorState& door = door_state;
    drop_info.minutes_left = timer_seconds_left(door.minutes_timer) / 60;
    if (door.record_loaded)
        save_player_record();
    if (door.drop_file_read && !write_drop_file()) {
        report_drop_file_unwritten();
        unlock_player();
        remove_door_hooks();
        release_line_and_console();
        end_at_once(0);
    }
    unlock_player();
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
std::string serial_device_path(int com_port)
{
    const char* chosen = chosen_device(com_port);
    return chosen ? chosen : "/dev/ttyS" + std::to_string(com_port - 1);
}

/* The caller's line the drop file names, and where a serial device's name came from. */
std::string caller_line_text()
{
    int com_port = drop_info.com_port;
    std::string variable = device_variable(com_port);
    if (drop_info.use_fossil)
        return "the BBS's line on standard input and output";
    return "COM" + std::to_string(com_port) + "'s serial device " + serial_device_path(com_port) +
           (chosen_device(com_port) ? " (" + variable + ")" : " (set " + variable + " to name another)");
}

/* Which line could not be taken over, where its name came from, and why, for the sysop's log. */
static std::string line_problem(int error_number)
{
    std::string line = caller_line_text();
    return "Async Structure was NOT initialized properly! " + line + " cannot be used: " + error_words(error_number) +
           ".";
}

/* Take over the caller's line; on failure the visit ends through the chain. */
static void open_caller_line()
{
    DoorState& door = door_state;
    bool opened = drop_info.use_fossil ? line_open_stdio() : line_open_device(serial_device_path(drop_info.com_port));
    if (!opened) {
        int saved = errno;
        local_message("");
        local_message("Async Structure was NOT initialized properly!");
        log_message(line_problem(saved));
        end_program(0);
    }
    door.port_open = true;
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
    screen_set_window(1, 1, screen_columns, screen_rows - 1);
    add_door_hook(door_shutdown);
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
    status_clock_hold();
}
