/* oquaedit: the sysop runs it from the module directory. */

#include "editor/editor.h"
#include "platform/platform.h"

int main()
{
    term_start();
    term_colour(10);
    term_clear();
    open_monster_file();
    editor_menu();
    close_monster_file();
    return 0;
}
