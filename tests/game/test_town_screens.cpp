// The town's screens in colour. The caller's bytes are read back as the host
// game's colour codes; a colour already showing is not sent again, so a code
// that repeats the colour in force is absent here.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/town/town.h"
#include "tests/game/game_fixture.h"
#include "tests/support/harness.h"

// Runs each town screen with its keys already queued, turns the captured bytes back into colour
// codes and looks for an expected stretch of text. A case's function changes the global player,
// drop_info and random script and then calls the screen, while the loop at the end restores common
// starting values before every case. A line may lack a code because the colour before it still
// holds, so an expected text depends on what was printed earlier.
struct ColourCase {
    const char* screen;
    std::function<void()> run;   // sets the record up and shows the screen, its keys already typed
    std::string keys;
    // Need not be the whole screen, but must be one unbroken stretch of it, line ends included.
    std::string expected;   // part of the screen, in colour codes
};

// Carries its own CRLF, so the expected texts go straight on with the next line.
static const std::string rule = "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n";

TEST(TownScreens, ShowEachTextInItsOwnColours)
{
    const ColourCase cases[] = {
        {"main menu",
         [] {
             // Fixes the first three draws, so the menu's outcome does not depend on the
             // generator's state.
             script_random({50, 50, 50});
             main_menu();
         },
         "Q",
         std::string(32, ' ') + "`!OQUA Main Menu\r\n" + rule +
             " \r\n"
             "`@<`!I`@> `!I`3nformation and Credits\r\n"
             "`@<`!V`@> `!V`3iew Character\r\n"
             "`@<`!Y`@> `!Y`3e Old LORD Bank\r\n"
             "`@<`!H`@> `!H`3ealer\r\n"
             "`@<`!G`@> `!G`3o to Dolphin's Rest\r\n"
             "`@<`!S`@> `!S`3earch the Ocean for Monsters\r\n"
             "`@<`!P`@> `!P`3ost Office\r\n"
             "`@<`!Q`@> `!Q`3uit\r\n"
             " \r\n"
             "State your wish `!Marina : "},
        {"character view",
         [] {
             // The title uses this full name, while the menu prompts elsewhere show the shorter
             // Marina. The title's two colour codes count towards centring: 26 raw characters
             // leave a pad of (80 - 26) / 2 = 27.
             player.name = "Marina Deep";
             player.experience = 1234567;
             player.hit_points = 12;
             player.max_hit_points = 30;
             // Brings in the Water Pixie line below the figures.
             drop_info.has_fairy = true;
             character_view();
         },
         " ",
         std::string(27, ' ') + "`!Marina Deep's `3Stats...\r\n" + rule +
             " \r\n"
             "Experience          : `!1,234,567\r\n"
             "`3Level               : `!0\r\n"
             "`3Hitpoints           : `!12 `3of `!30\r\n"
             "`3Water fights        : `!0\r\n"
             "`3Pearls/Gold on Hand : `!0\r\n"
             "`3Pearls/Gold in Bank : `!0\r\n"
             "`3Attack Strength     : `!0\r\n"
             "`3Defensive Strength  : `!0\r\n"
             "`3Speed               : `!0\r\n"
             " \r\n"
             "`3You have a `!Water Pixie!\r\n"
             " \r\n"},
        {"bank and its tip",
         [] {
             // The first of the queued keys answers the pause before the menu, and the T then
             // picks the tip, which the menu does not list. The balance is set before the call
             // because the menu prints it, as 1,000.
             player.level = 5;
             player.strength = 20;
             player.bank_gold = 1000;
             bank_menu();
         },
         " T  ",
         "`3You swim to the surface and find a bank teller sitting in a Row boat\r\n"
         "`2He says `$\"I will change pearls to gold and deposit it for you\"\r\n"
         " \r\n"
         "`%Press any key to continue." +
             std::string(30, ' ') + std::string(30, '\b') + std::string(21, ' ') +
             "`2Ye Old LORD Bank from a RowBoat Menu\r\n" + rule +
             " \r\n"
             "You have `%1,000 `2Gold in the bank.\r\n"
             "You are carrying `%0 `2Pearls on you.\r\n"
             "`5<`0D`5> `2Deposit\r\n"
             "`5<`0W`5> `2WithDraw\r\n"
             "`5<`0Q`5> `2Quit\r\n"
             " \r\n"
             "`3State your wish `!Marina : `@<`!Q`@> \r\n"
             "`3You have Pressed T for Tip\r\n"
             "You grab the bottom of the boat and shake it as hard\r\n"
             "as you can. Some pearls fall out.  You grab them and\r\n"
             "leave quickly. You count your ill gotten gain and find `!\r\n"
             "300 `3pearls.\r\n"},
        {"Dolphin's Rest", [] { dolphins_rest_menu(); }, "\r",
         std::string(29, ' ') + "`!Dolphin's Rest Menu\r\n" + rule +
             " \r\n"
             "`@<`!V`@> `!V`3isit the Great Dolphin\r\n"
             "`@<`!T`@> `!T`3alk to bartender\r\n"
             "`@<`!W`@> `!W`3ater Pixie Stand\r\n"
             "`@<`!G`@> `!G`3et a shell to curl up in\r\n"
             "`@<`!Q`@> `!Q`3uit to Main Menu\r\n"
             " \r\n"
             "State your wish `!Marina : `@<`!Q`@> \r\n"},
        {"the Great Dolphin's help",
         [] {
             player.level = 7;
             // The last scripted value, 4, matches the strength gain announced at the end of the
             // expected text.
             script_random({1, 1, 4});
             visit_great_dolphin();
         },
         " ",
         "so don't be ashamed of swimming away and hiding.  Trust Your `!Instincts!\r\n"
         "`3Always beware the shark.  They are powerful foes.\r\n"
         "I shall help you out somewhat in your quest for adventure!\r\n"
         "I shall improve your strength by `!4\r\n"},
        {"the Water Pixie's offer",
         [] {
             // At 100 pearls a level, level 7 makes the price 700.
             player.level = 7;
             // Puts colour 3 in force beforehand, so text that asks for it again sends no code and
             // text that sets no colour appears in it.
             set_colour(3);
             buy_water_pixie();
         },
         "n ",
         "I have Water Pixie's for sale here.\r\n"
         "They are only `!100 Pearls `3per `!Level.\r\n"
         "`3For you one Water Pixie will only cost `!700 `3Pearls.\r\n"
         "Would you like to buy one?\r\n"
         "Y/n\r\n"
         "Ok but they can save your life in battle!\r\n"},
        {"the shell renter",
         [] {
             // Level 7 gives a price of 7000, printed without the comma that the bank's amounts
             // have.
             player.level = 7;
             shell_renter();
         },
         "n ",
         "can't get you either\r\n"
         "For you it will only cost `!7000 `3pearls!\r\n"
         "Pretty cheap for total safety!\r\n"
         "So you want one? Y/n\r\n"
         "`!\"Hmmmff\" `3says the old Octopus as he swims away.\r\n"},
        {"the wake-up of a player saved by his fairy",
         [] {
             // Both settings are needed: a recorded death for the fairy to undo, and a fairy to do
             // it.
             player.dead = 5;
             drop_info.has_fairy = true;
             wake_up();
         },
         " ",
         "`3You awaken on the beach.\r\n"
         "Was it real or just a dream!\r\n"
         "`!You have a fairy!\r\n"
         "The fairy drags you up onto the beach!\r\n"
         "The fairy breaths new life into you!\r\n"
         "The fairy dives into the water never to be seen again!\r\n"
         "Had it not been for that fairy you would be DEAD!\r\n"
         " \r\n"},
    };
    for (const ColourCase& c : cases) {
        // Names the screen in any failure message, since all cases share one check.
        SCOPED_TRACE(c.screen);
        tiny_world();
        // The screens work on globals, so without these resets the name, level or gold of one case
        // would show up in the next.
        player = PlayerRecord{};
        game_state = GameState{};
        // Two cases turn this on, and a fairy left over would add its line or rescue to later
        // screens.
        drop_info.has_fairy = false;
        // The keys must be queued before the screen runs, because it reads them while it is being
        // shown.
        harness_keys(c.keys);
        c.run();
        // Colour codes appear only where the colour changes, which is why the expected texts omit
        // repeated ones.
        std::string shown = harness_coded(harness_output());
        EXPECT_TRUE(contains(shown, c.expected));
    }
}
