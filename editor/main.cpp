/* oquaedit: the sysop runs it from the module directory; a command line asks for the roster as text instead of the menu. */

#include "editor/editor.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    if (argc > 1)
        return roster_text_command(argc, argv);
    term_start();
    term_colour(10);
    term_clear();
    open_monster_file();
    editor_menu();
    close_monster_file();
    return 0;
}
