/* oqua: the game door, started by the host game with the node and its directory. */

#include <string>

#include "game/town/town.h"
#include "platform/platform.h"

// Chooses by the first argument between answering a question about the program, checking a node's
// set-up and running a visit, and passes the result on as the exit code. Whatever the first two
// tests don't claim, an empty command line included, goes to game_main with its arguments
// unchanged. The pieces of this text join with nothing between them, so each line needs its own
// \n.
static const char help[] = "Usage: oqua NODE LORD_DIR\n"
                           "       oqua --check NODE LORD_DIR\n"
                           "The Oquarine game door. LORD starts it for a visit from its list of in-game\n"
                           "modules, 3rdparty.dat, where oquasetup writes the entry\n"
                           "  /home/bbs/lord/oqua/oqua * /home/bbs/lord/\n"
                           "and puts the node number where the * stands. The door reads LORD's drop file\n"
                           "LORD_DIR/INFO.NODE and the caller's record in LORD_DIR/PLAYER.DAT, and keeps\n"
                           "its own files in the directory of the program. Standard error is the sysop's\n"
                           "log: why each visit ended and every error, one line each, beginning\n"
                           "\"oqua node NODE: \". LORD starts it by its path in the module directory;\n"
                           "started by a bare name (found on PATH) a visit ends at once with exit code 1.\n"
                           "\n"
                           "  --check NODE LORD_DIR  what a visit of that node needs, without starting one:\n"
                           "             one line a check on standard output, \"ok\" or what is wrong and\n"
                           "             how to mend it; nothing is created, locked or written. Exit code\n"
                           "             0 when all are ok, 1 when one is not, 2 for a wrong command line.\n"
                           "\n"
                           "Environment:\n"
                           "  OQUA_CONSOLE  the terminal that shows the sysop's console, e.g. /dev/pts/7\n"
                           "  OQUA_COM<n>   the serial device of COM<n> when the drop file says INTERNAL\n"
                           "                (else /dev/ttyS<n-1>)\n"
                           "  OQUA_SEED     a number that makes the visit's random draws repeatable\n"
                           "\n"
                           "Exit codes: 0 for every end the door chooses, 1 after a failed file operation\n"
                           "or a start by a bare name (or a check that is not ok), 2 for --check with a\n"
                           "command line it cannot use.\n"
                           "oqua --help and oqua --version, alone on the command line, print this text\n"
                           "and the version.\n";

/* A BBS always passes the node and the directory, so a lone --help or --version is the sysop asking. */
int main(int argc, char** argv)
{
    // The count takes in the program's own name, so "oqua --help 3" has 3 and goes on to
    // game_main. A lone argument that answer_about turns down falls through to the tests below.
    if (argc == 2 && answer_about(argv[1], "oqua", help))
        return 0;
    // The count is tested first because without arguments argv[1] is null, and a std::string must
    // not be built from null. There is no upper limit, so a --check with too few or too many
    // arguments still reaches check_main instead of starting a visit.
    if (argc > 1 && std::string(argv[1]) == "--check")
        return check_main(argc, argv);
    // Comes back with 0 after the wake-up and the save. A player turned away for a second visit
    // ends inside the call, so clean-up placed after it would be skipped; that belongs in an exit
    // hook.
    return game_main(argc, argv);
}
