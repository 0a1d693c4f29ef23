// Every menu of the game as the caller and the sysop see it, kept byte for
// byte in tests/golden/menus/: the caller's bytes (NAME.caller) and the
// console's screen, its characters, attributes and cursor (NAME.console).
// Each case walks its menu through every choice, a key that is no choice and
// Enter, so a change to how a menu is drawn or which key does what shows here.
// OQUA_GOLDEN_UPDATE=1 writes the files afresh instead of comparing.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "game/town/town.h"
#include "ocean/ocean.h"
#include "platform/bytes.h"
#include "post/post.h"
#include "tests/ocean/ocean_fixture.h"
#include "tests/support/harness.h"

struct MenuCapture {
    const char* name;
    std::function<void()> set_up;   // the record, the files and the draws the walk needs
    std::string keys;               // what the caller types, the last key leaving the menu
    std::function<void()> menu;     // the menu itself
};

/* One 236-byte host record with only the fields the post office reads. */
static std::string host_player(const std::string& name, uint8_t sex, uint8_t online)
{
    uint8_t bytes[player_record_size] = {};
    put_short_string(bytes, name, player_name_capacity);
    bytes[162] = sex;
    bytes[170] = online;
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

/* The host's players file with three players and an empty slot, and the visit's working copy of it. */
static void host_players()
{
    write_file(door_state.host_dir + "Player.dat", host_player("Coral", 5, 0) + host_player("Bill", 0, 1) +
                                                       host_player("X", 0, 0) + host_player("Marina", 5, 0));
    open_player_copy();
}

/* Sixty players, three pages of the list: mermaids and mermen, some online, empty slots, and names that hold
 * what a console interprets (a backtick, a bell, a backspace, a cursor move). */
static void sixty_host_players()
{
    std::string records;
    for (int i = 0; i < 60; i++) {
        std::string name = "Diver " + std::to_string(i);
        if (i % 17 == 5)
            name = "X";
        if (i == 8)
            name = "Mc`Coy of the `2Deep";
        if (i == 20)
            name = std::string("Bell\aRinger\bs");
        if (i == 33)
            name = std::string("Sly \x1b[5CMover");
        records += host_player(name, i % 3 == 0 ? 5 : 0, i % 7 == 2);
    }
    write_file(door_state.host_dir + "Player.dat", records);
    open_player_copy();
}

/* A roster of one monster that no single blow kills. */
static void one_monster(int32_t hit_points)
{
    write_file(roster_path(), roster_bytes({sea_monster("Angry Crab", 10, hit_points)}));
    open_monster_copy();
}

/* The console as a text file: 25 rows of characters, 25 rows of attributes in hex, the cursor. */
static std::string console_dump()
{
    static const char hex[] = "0123456789abcdef";
    std::string dump;
    for (int row = 0; row < 25; row++) {
        dump.append(reinterpret_cast<const char*>(console_screen.chars[row]), 80);
        dump += '\n';
    }
    for (int row = 0; row < 25; row++) {
        for (int column = 0; column < 80; column++) {
            dump += hex[console_screen.attrs[row][column] >> 4];
            dump += hex[console_screen.attrs[row][column] & 15];
        }
        dump += '\n';
    }
    dump += "cursor " + std::to_string(console_screen.cursor_x) + "," + std::to_string(console_screen.cursor_y) + "\n";
    return dump;
}

static const std::vector<MenuCapture>& menu_captures()
{
    static const std::vector<MenuCapture> captures = {
        {"main_menu",
         [] {
             player.kids = 1;
             // The first pass meets all three encounters (the bag holds 7 pearls a level); then none.
             std::vector<int32_t> draws = {0, 95, 7, 53};
             for (int pass = 0; pass < 5; pass++)
                 draws.insert(draws.end(), {50, 50, 50});
             script_random(draws);
         },
         "H   XI V \rq", main_menu},
        {"main_menu_tour",
         [] {
             host_players();
             write_file(roster_path(), roster_bytes({sea_monster("Angry Crab", 10, 1000)}));
             script_random(std::vector<int32_t>(40, 50));
         },
         // The bank, the healer, the Dolphin's Rest, the ocean, the post office, then Quit.
         "Y Q HQGQSQPQQ", main_menu},
        {"bank",
         [] {
             player.level = 5;
             player.strength = 20;
             player.gold = 1000;
             player.bank_gold = 500;
         },
         " XD100\r D0\r D5000\rW1\r W-5\r W9999\rT  ", bank_menu},
        {"bank_enter_quits", [] { player.bank_gold = 1; }, " \r ", bank_menu},
        {"dolphins_rest",
         [] {
             player.level = 3;
             script_random({30, 1, 2});
         },
         "XV V G TQ WQ\r", dolphins_rest_menu},
        {"dolphins_rest_shells",
         [] {
             game_state.lord35_mode = true;
             player.level = 1;
             player.gold = 50;
         },
         "GY Gn Q", dolphins_rest_menu},
        {"water_pixie_stand", [] { player.gold = 500; }, "XBY B \r", water_pixie_stand},
        {"water_pixie_refused", [] { player.gold = 50; }, "BY Bn Q", water_pixie_stand},
        {"bartender", [] { player.gold = 2000; }, "G S R T1000\r T500\r T100\r T5\r T9999\r X\r", bartender_menu},
        {"healer_heal_all", [] { player.hit_points = 10; }, "H ", healer_menu},
        {"healer_some", [] { player.hit_points = 10; }, "S5\r ", healer_menu},
        {"healer_wild_time",
         [] {
             player.hit_points = 10;
             script_random({5});
         },
         "W  ", healer_menu},
        {"healer_no_choice", [] {}, "X", healer_menu},
        {"ocean_menu",
         [] {
             write_file(door_state.module_dir + "0.1", "1\r\nHello\r\n");
             write_file(roster_path(), roster_bytes({sea_monster("Angry Crab", 10, 1000)}));
             script_random({50, 0, 50, 0});
         },
         " X H Q L S \r S q", ocean_menu},
        {"ocean_no_fights_left",
         [] {
             write_file(roster_path(), roster_bytes({sea_monster("Angry Crab", 10, 1000)}));
             game_state.fights_left = 0;
         },
         "L Q", ocean_menu},
        {"battle",
         [] {
             one_monster(1000);
             script_random({0, 7, 50, 1, 1, 3});
         },
         "XA US", battle},
        {"battle_water_pixie",
         [] {
             one_monster(1000);
             drop_info.has_fairy = true;
             script_random({0, 2});
         },
         "U ", battle},
        {"battle_won",
         [] {
             one_monster(1);
             script_random({0, 9, 1});
         },
         "\r ", battle},
        {"post_office",
         [] {
             host_players();
             write_file(door_state.module_dir + "0.1", "1\r\nHello there\r\n");
             player.gold = 5000;
             player.level = 1;
         },
         "XL VXHnQR n \r", post_office},
        {"player_list_pages", sixty_host_players, "L   Q", post_office},
        {"player_list_pages_unseen",
         [] {
             sixty_host_players();
             screen_stop_keeping_cells();
         },
         "L   Q", post_office},
        {"mystic_dolphin",
         [] {
             host_players();
             write_file(door_state.host_dir + "Out.1", "x\r\n");
             player.gold = 5000;
             player.level = 1;
         },
         "XHnH\r 3\r H\r 1\r H\r 0\r ", mystic_dolphin},
        {"mystic_dolphin_poor",
         [] {
             host_players();
             player.level = 2;
         },
         "HY ", mystic_dolphin},
        {"mystic_dolphin_leave", [] {}, "HQ", mystic_dolphin},
    };
    return captures;
}

TEST(MenuCaptures, EveryMenuSendsAndShowsTheSameBytesAsItsGoldenFiles)
{
    for (const MenuCapture& capture : menu_captures()) {
        SCOPED_TRACE(capture.name);
        start_at_sea();
        capture.set_up();
        harness_output();
        harness_keys(capture.keys);
        EXPECT_NO_THROW(capture.menu()) << "the keys ran out: the menu was still asking";
        close_monster_copy();
        close_player_copy();
        expect_golden("menus/" + std::string(capture.name) + ".caller", harness_output());
        expect_golden("menus/" + std::string(capture.name) + ".console", console_dump());
    }
}
