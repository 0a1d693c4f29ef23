/* oquaedit: the sysop runs it from the module directory. */

#include "editor/editor.h"
#include "platform/platform.h"

static const char help[] =
    "Usage: oquaedit\n"
    "The Oquarine monster editor. Run it in the module directory (the directory of\n"
    "oqua): it adds, edits and lists the monsters of Monster.dat there, and creates\n"
    "the file empty when it is missing. The pearls, experience and hit points of a\n"
    "monster follow from the strength typed. The ocean needs at least one monster.\n"
    "\n"
    "Exit codes: 0 at Q, 1 after a failed file operation, 2 for a wrong command line.\n"
    "oquaedit --help and oquaedit --version print this text and the version.\n";

/* The editor takes no arguments beyond the questions about itself. */
int main(int argc, char** argv)
{
    if (argc == 2 && answer_about(argv[1], "oquaedit", help))
        return 0;
    if (argc > 1)
        return usage_error("oquaedit", argc == 2 ? std::string("unknown argument ") + argv[1] : "too many arguments");
    term_start();
    term_colour(10);
    term_clear();
    open_monster_file();
    editor_menu();
    close_monster_file();
    return 0;
}
