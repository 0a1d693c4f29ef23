/* The command line: "oqua <node> <host directory>", as the host's
 * 3rdparty.dat starts it; the node names the drop file, the host's directory
 * holds it and the player file. A missing or bad parameter ends the program
 * with the lines that say how to start it.
 */

#include "door/door.h"

#include <string>

#include "platform/platform.h"

struct GivenCommandLine {
    std::string host_text;   // the second parameter as typed, for the hint; empty when none was given
};

static GivenCommandLine given_command_line;   // what this run was started with

/* Where a sysop learns more of a start that ends at once: the check of the same node and directory. */
std::string check_hint()
{
    const std::string& node = door_state.node_text;
    const std::string& host = given_command_line.host_text;
    return " oqua --check " + (node.empty() ? "NODE" : node) + " " + (host.empty() ? "LORD_DIR" : host) + " says more.";
}

/* A bare name leaves the module's files nowhere: LORD starts the door by its path, as the entry says. */
std::string bare_start_problem(const char* argv0)
{
    return std::string("started as \"") + (argv0 ? argv0 : "") +
           "\" without its directory: LORD must start it by its path in the module directory, as oquasetup" +
           " writes the entry (/home/bbs/lord/oqua/oqua * /home/bbs/lord/).";
}

/* The usage lines, with the entry that 3rdparty.dat needs; a pause, the end; nothing is read or written. */
static void usage_end()
{
    clear_local_screen();
    local_message("**** One or more of the required param strings are missing!!!! ****");
    log_message("**** One or more of the required param strings are missing!!!! ****" + check_hint());
    sysop_message("Make sure the following lines are in your 3RDPARTY.DAT file.");
    sysop_message("Proper usage for this file is :");
    sysop_message(door_state.module_dir + "oqua * /home/bbs/lord/");
    local_message("");
    sleep_ms(1500);
    end_program(0);
}

/* Command line, directories and file names; a bad command line ends the program. */
void read_command_line(int argc, char** argv)
{
    DoorState& door = door_state;
    const char* argv0 = argc > 0 ? argv[0] : nullptr;
    door.module_dir = program_directory(argv0);
    if (door.module_dir.empty()) {
        log_message(bare_start_problem(argv0));
        end_program(1);
    }
    door.node_text = argc > 1 ? argv[1] : "";
    given_command_line.host_text = argc > 2 ? argv[2] : "";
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
