/* The program body of oqua: start-up, the intro story, the one visit a
 * day, the main menu, and the wake-up on the beach.
 *
 * The date file "OQUADate.fil" tells whether a new day has begun; the
 * registry "OQUA.log" lists, one line each, the players who finished a
 * visit today. Both live in the module directory and follow the shared-file
 * convention: read through a per-player copy, replaced by a rebuilt file. */

#include "game/town/town.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "post/post.h"

/* OQUA_SEED replays a visit's draws; otherwise the clock seeds them. */
static void seed_from_environment()
{
    const char* seed = getenv("OQUA_SEED");
    if (seed && *seed) {
        seed_random(static_cast<uint32_t>(strtoul(seed, nullptr, 10)));
        return;
    }
    auto now = std::chrono::system_clock::now().time_since_epoch();
    seed_random(static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

/* The steps before the story: the door, the player claimed for this node, the record, the visit's values,
 * the working copy. Its searches of a crowded module directory share one read of it. */
static void start_visit(int argc, char** argv)
{
    set_file_failure(fatal_file_error);
    keep_directory_indexes();
    seed_from_environment();
    door_state.program_title = "Oquarine";
    door_state.program_version = oquarine_version;
    door_start(argc, argv);
    if (console_headless())
        screen_stop_keeping_cells();   // no console will show the sysop's screen this visit
    sweep_leftovers();
    warn_unshared_board();
    lock_player();
    add_exit_hook(end_of_visit_save);
    load_player_record();
    game_state.lord35_mode = file_is_present(door_state.module_dir + "LORD35.YES");
    game_state.seen_great_dolphin = false;
    game_state.fights_left = 15;
    update_speed();
    open_player_copy();
    drop_directory_indexes();
}

/* A second visit on one day ends here, through the exit hooks, and is not recorded again. */
[[noreturn]] static void turn_away()
{
    clear_screen();
    write_line("`$You have already played today!");
    write_line("Please come again tomorrow!");
    write_line(" ");
    press_any_key();
    end_program(0);
}

/* The visit as a whole; every other end runs through the exit-hook chain. */
int game_main(int argc, char** argv)
{
    game_state.bank_tip_taken = false;
    game_state.wild_time_used = false;
    start_visit(argc, argv);
    intro_story();
    post_office_question();
    if (has_played_today())
        turn_away();
    main_menu();
    wake_up();
    end_of_visit_save();
    door_shutdown();
    return 0;
}

/* The walk on the beach, the dream, the warning. */
void intro_story()
{
    clear_screen();
    write_line("`2You take a leisurely walk along the beach after a long day");
    write_line("of adventuring.  You think to yourself \"I wish I could do");
    write_line("some more adventuring today.\" You begin getting tired and decide");
    write_line("to sit down and rest for a bit.  You lean back in the warm sand");
    write_line("and begin going over the things you did today in your mind.");
    write_line("The late afternoon sun is warm and you can hear the waves crashing");
    write_line("against the reef.  Everything is so soothing you soon begin to drop");
    write_line("off to sleep.");
    write_line(" ");
    press_any_key();

    clear_screen();
    write_line("`3You begin to dream.  Dreams of Mermen and Mermaids! An underwater");
    write_line("world where adventure is rampant.  A whole new set of things to do,");
    write_line("adventures to go on and places to see.  `!\"WOW\" `3you think as your");
    write_line("Armor seems to disappear into your body and your weapon changes to");
    write_line("a massive Trident.  Your gold changes into some sort of gems");
    write_line("(Looks like pearls). To top it all off your skin is growing scales");
    write_line("and your legs and feet are becoming a tail. Last but not least");
    write_line("you can `!breath underwater!");
    press_any_key();

    clear_screen();
    for (int i = 0; i < 10; i++)
        write_line("`@WARNING : YOU CAN DIE IN HERE!");
    write_line(" ");
    write_line("`3You have been warned!");
    press_any_key();
}

/* Asked before the day's check, so a player who has played may still see his mail. */
void post_office_question()
{
    clear_screen();
    write_line("`2Would you like to stop at the Post Office first? Y/n");
    if (read_menu_key('Y') == 'Y')
        post_office();
}

/* Year, month and day without leading zeros or separators: 31 July 1995 is 1995731. */
std::string date_text(int year, int month, int day)
{
    return std::to_string(year) + std::to_string(month) + std::to_string(day);
}

/* Today by the node's own calendar. */
static std::string today_text()
{
    int year, month, day;
    local_date(year, month, day);
    return date_text(year, month, day);
}

/* The first call on a new day writes the date. Its caller holds the module directory's lock. */
bool is_new_day()
{
    std::string shared = door_state.module_dir + "OQUADate.fil";
    std::string own = door_state.module_dir + player_number_text() + ".fil";
    std::string today = today_text();
    if (!file_is_present(shared)) {
        replace_with_line(shared, own, today);
        return true;
    }
    copy_shared_file(shared, own);
    FILE* f = open_file_checked(own, "rb");
    std::string line;
    read_line_checked(f, line, text_line_length, own);
    close_file_checked(f, own);
    remove_file_checked(own);
    if (line == today) {
        // A date file that another program deleted meanwhile comes back.
        if (!file_is_present(shared))
            replace_with_line(shared, own, today);
        return false;
    }
    replace_with_line(shared, own, today);
    return true;
}

/* The registry rebuilt line by line, with this player's line added when asked; true when it was there. */
static bool rebuild_registry(bool add_player)
{
    std::string shared = door_state.module_dir + "OQUA.log";
    std::string copy = door_state.module_dir + player_number_text() + ".lmp";
    std::string rebuilt = door_state.module_dir + player_number_text() + ".mmp";
    copy_shared_file(shared, copy);
    FILE* from = open_file_checked(copy, "rb");
    FILE* to = create_file_checked(rebuilt);
    bool found = false;
    std::string line;
    while (read_line_checked(from, line, text_line_length, copy)) {
        write_shared_line(to, line, rebuilt);
        if (line == player_number_text())
            found = true;
    }
    if (add_player)
        write_shared_line(to, player_number_text(), rebuilt);
    close_file_checked(from, copy);
    remove_file_checked(copy);
    replace_shared_file(to, rebuilt, shared);
    return found;
}

/* A new day empties the registry first; lines are compared whole, so 120 is not 12. */
bool has_played_today()
{
    std::string shared = door_state.module_dir + "OQUA.log";
    int lock = lock_shared_directory(door_state.module_dir);
    if (is_new_day() && file_is_present(shared))
        remove_file_checked(shared);
    bool found = file_is_present(shared) && rebuild_registry(false);
    unlock_directory(lock);
    return found;
}

/* Only a visit that left the main menu is recorded. */
void record_played_today()
{
    std::string shared = door_state.module_dir + "OQUA.log";
    std::string rebuilt = door_state.module_dir + player_number_text() + ".mmp";
    int lock = lock_shared_directory(door_state.module_dir);
    if (file_is_present(shared))
        rebuild_registry(true);
    else
        replace_with_line(shared, rebuilt, player_number_text());
    unlock_directory(lock);
}

/* A fairy saves a dead player; without one the beach finds him dead and the news says so. */
void wake_up()
{
    record_played_today();
    clear_screen();
    write_line("`3You awaken on the beach.");
    write_line("Was it real or just a dream!");
    if (drop_info.has_fairy) {
        write_line("`!You have a fairy!");
        if (player.dead == killed_in_ocean) {
            write_line("The fairy drags you up onto the beach!");
            write_line("The fairy breaths new life into you!");
            write_line("The fairy dives into the water never to be seen again!");
            write_line("Had it not been for that fairy you would be DEAD!");
            drop_info.has_fairy = false;
            player.dead = 0;
            player.hit_points = player.max_hit_points;
        }
    }
    if (player.dead == killed_in_ocean) {
        write_line("`!Wow you are dead!");
        append_news("`3" + drop_info.handle + " `2was found `3Dead `2on the beach apparently napping!");
    }
    write_line(" ");
    press_any_key();
}

/* The game's exit hook: the working copy goes, the record goes back to the host. */
void end_of_visit_save()
{
    close_player_copy();
    if (door_state.record_loaded)
        save_player_record();
}
