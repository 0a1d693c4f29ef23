/* The post office menu, the list of the host game's players, the Mystic
 * Dolphin who throws players out of their inn, and the notice of waiting
 * mail that the other menus show.
 *
 * Other players are read from the visit's working copy of the host's player
 * file, so the list shows everyone as they stood when the visit began. */

#include "post/post.h"

#include <string>

/* The first letter of the player's mailbox; the series is read from 1 upward. */
static std::string first_mail_path()
{
    return door_state.module_dir + std::to_string(drop_info.player_number) + ".1";
}

/* Only letter 1 is looked for: a mailbox whose series starts later is not read until a letter takes number 1. */
void new_mail_notice()
{
    if (!file_is_present(first_mail_path()))
        return;
    clear_screen();
    write_line("`3You have new `!Mail.  `3Check in at the post office.");
    press_any_key();
}
