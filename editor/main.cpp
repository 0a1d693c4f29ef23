/* oquaedit: the sysop runs it from the module directory; a command line asks for the roster as text instead of the
 * menu. */

#include <unistd.h>

#include <string>

#include "editor/editor.h"
#include "platform/platform.h"

static const char help[] = "Usage: oquaedit\n"
                           "       oquaedit --export [--utf8] FILE|-\n"
                           "       oquaedit --import [--replace] [--utf8] FILE\n"
                           "The Oquarine monster editor. Run it in the module directory (the directory of\n"
                           "oqua): it adds, edits and lists the monsters of Monster.dat there, and creates\n"
                           "the file empty when it is missing. The pearls, experience and hit points of a\n"
                           "monster follow from the strength typed. The ocean needs at least one monster.\n"
                           "\n"
                           "oquaedit --export FILE writes the roster to FILE as text, one monster a line:\n"
                           "name, weapon, strength, pearls, experience, hit points, death statement,\n"
                           "between tabs; - is standard output. oquaedit --import FILE adds the monsters\n"
                           "of such a file, --replace puts them in place of the roster's (a backup\n"
                           "restored); where a line leaves pearls, experience and hit points empty they\n"
                           "follow from the strength. Nothing is written when a line or a monster cannot\n"
                           "be taken whole. The texts are code page 437; --utf8 writes or reads UTF-8,\n"
                           "which the import also takes after a UTF-8 byte-order mark. A cell between\n"
                           "double quotes is read as a spreadsheet writes it.\n"
                           "\n"
                           "Exit codes: 0 done (or Q), 1 after a failed file operation, 2 for a wrong\n"
                           "command line, 3 when an export or import is refused and nothing is written.\n"
                           "oquaedit --help and oquaedit --version print this text and the version.\n";

/* A roster made where no game is would never be read: the sysop is told where the game looks for it. */
static void say_roster_made_elsewhere()
{
    term_write_line(std::string("oquaedit: ") + monster_file_name + " was created in " + current_directory() +
                    "; the game reads the roster of its module directory.");
}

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
    bool created = open_monster_file();
    editor_menu();
    close_monster_file();
    if (created && access("oqua", X_OK) != 0)
        say_roster_made_elsewhere();
    return 0;
}
