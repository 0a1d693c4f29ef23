/* One player, one node: the claim "Oqua<n>.in" in LORD's directory.
 *
 * A host that lets a player in twice, or a stale drop file, would start the
 * same player's visit on two nodes; both would share the player's working
 * files, and each would write its own copy of the record back at its end,
 * so one visit's gains would be lost. A visit therefore claims the file
 * Oqua<n>.in (n the player's number, the file holding this node's number)
 * before it loads the record, and keeps it until the record and the drop
 * file are written back. A visit that finds the claim held by another node
 * ends at once, before it has changed anything. A killed visit's claim is
 * held by no one, so it never keeps the player out.
 */

#include "door/door.h"

#include <cerrno>
#include <string>

#include "platform/platform.h"

/* Oqua<n>.in of this visit's player. */
static std::string player_lock_path()
{
    return door_state.host_dir + "Oqua" + std::to_string(drop_info.player_number) + ".in";
}

/* Claims the player for this node; false when another node has the player (its number in node, empty when
 * its file does not say), or when the file could not be made (errno). The safe create never takes a claim
 * that another node holds, so two nodes starting at once need no other lock. */
bool try_player_lock(std::string& node)
{
    DoorState& door = door_state;
    if (door.player_lock_fd >= 0)
        return true;
    door.player_lock_fd = claim_file(player_lock_path(), std::to_string(door.node), node);
    return door.player_lock_fd >= 0;
}

/* A visit of this player on another node: this one says so and ends without changing anything. Its drop
 * file is written back, as at every end; the record is not. */
[[noreturn]] static void end_as_elsewhere(const std::string& node)
{
    door_state.player_elsewhere = true;
    log_message("player " + std::to_string(drop_info.player_number) + " (" + drop_info.handle +
                ") is already in the ocean on " + (node.empty() ? "another node" : "node " + node) +
                "; this visit ends without changing anything.");
    write_line("You are already in the ocean on another node!");
    press_any_key();
    end_program(0);
}

/* Before the record is loaded: the player claimed for this node, or the visit ended. */
void lock_player()
{
    std::string node;
    if (try_player_lock(node))
        return;
    int saved = errno;
    if (saved == EWOULDBLOCK)
        end_as_elsewhere(node);
    fatal_file_error(saved, "create", player_lock_path());
}

/* Once the record and the drop file are back: the claim removed and let go. */
void unlock_player()
{
    DoorState& door = door_state;
    release_claim(door.player_lock_fd, player_lock_path());
    door.player_lock_fd = -1;
}
