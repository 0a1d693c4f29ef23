/* oquaedit: the sysop runs it from the module directory; a command line asks for the roster as text instead of the
 * menu. */

#include "editor/editor.h"
#include "platform/platform.h"

static const char help[] = "Usage: oquaedit\n"
                           "       oquaedit --export FILE | --import FILE\n"
                           "The Oquarine monster editor. Run it in the module directory (the directory of\n"
                           "oqua): it adds, edits and lists the monsters of Monster.dat there, and creates\n"
                           "the file empty when it is missing. The pearls, experience and hit points of a\n"
                           "monster follow from the strength typed. The ocean needs at least one monster.\n"
                           "\n"
                           "oquaedit --export FILE writes the roster to FILE as text, one monster a line:\n"
                           "name, weapon, strength, pearls, experience, hit points, death statement,\n"
                           "between tabs. oquaedit --import FILE adds the monsters of such a file; where a\n"
                           "line leaves pearls, experience and hit points empty they follow from the\n"
                           "strength. Nothing is written when a line or a monster cannot be taken whole.\n"
                           "\n"
                           "Exit codes: 0 done (or Q), 1 after a failed file operation, 2 for a wrong\n"
                           "command line, 3 when an export or import is refused and nothing is written.\n"
                           "oquaedit --help and oquaedit --version print this text and the version.\n";

/* Without arguments the menu; with them the questions about the editor, or the roster as text. */
int main(int argc, char** argv)
{
    if (argc == 2 && answer_about(argv[1], "oquaedit", help))
        return 0;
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
