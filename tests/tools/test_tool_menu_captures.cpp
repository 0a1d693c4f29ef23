// The sysop tools' menus as the sysop's terminal gets them, kept byte for
// byte in tests/golden/menus/ beside the game's: the setup program's menu
// and the monster editor's, each through a key that is no choice and its
// listings on an empty roster.

#include "tests/tools/setup_fixture.h"

#include "editor/editor.h"

using ToolMenus = Setup;

TEST_F(ToolMenus, EachToolsMenuSendsTheSameBytesAsItsGoldenFile)
{
    type_keys("xLnq");
    setup_menu();
    expect_golden("menus/setup_menu.terminal", tool_screen());
    type_keys("x3 2\r0\r q");
    open_monster_file();
    editor_menu();
    close_monster_file();
    expect_golden("menus/editor_menu.terminal", tool_screen());
}
