/* oquaworld: makes a small world to play in, for the demo and for tests. */

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/game.h"

static const char usage_line[] =
    "usage: oquaworld [--players N] [--player K] [--node N] [--local|--fossil] [--minutes M] [--demo] "
    "HOST_DIR MODULE_DIR\n";

/* A command line not understood: the usage line on standard error. */
static int usage()
{
    fputs(usage_line, stderr);
    fputs("Try 'oquaworld --help' for more information.\n", stderr);
    return 2;
}

/* --help: what the program makes and what each option changes. */
static int help()
{
    fputs(usage_line, stdout);
    fputs("\n"
          "Makes a small world to play Oquarine in: HOST_DIR becomes a LORD directory with a few players\n"
          "(PLAYER.DAT), a drop file for one of them (INFO.<node>) and the module list (3rdparty.dat);\n"
          "MODULE_DIR becomes the module directory, with a monster roster (Monster.dat) and a link \"oqua\"\n"
          "to the oqua built beside this program. Both directories are made when missing, their parents\n"
          "too; files of these names already there are replaced. Then play: MODULE_DIR/oqua NODE HOST_DIR\n"
          "\n"
          "  --players N   records in PLAYER.DAT, 1 to 8 (default 6)\n"
          "  --player K    the record the drop file's visit is for, 0 to N-1 (default 0: Coral Blue,\n"
          "                level 1, 20 hit points)\n"
          "  --node N      the node number, 0 to 255, which names the drop file INFO.<N> (default 1)\n"
          "  --local       a local visit at this terminal: com port 0 (the default)\n"
          "  --fossil      a caller's visit on COM1, the line on standard input and output (FOSSIL)\n"
          "  --minutes M   minutes left in the drop file, -9999 to 9999 (default 60)\n"
          "  --demo        the demo's own monsters, which a level-1 newcomer can beat, instead of the\n"
          "                roster that the tests' worlds use\n"
          "  --help        this text\n"
          "\n"
          "Exit status: 0 when the world was made, 1 when a directory or file could not be made,\n"
          "2 when the command line is not understood.\n",
          stdout);
    return 0;
}

/* A whole decimal number from lowest to highest, or false. */
static bool parse_number(const char* text, int lowest, int highest, int& value)
{
    char* end = nullptr;
    errno = 0;
    long number = strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < lowest || number > highest)
        return false;
    value = static_cast<int>(number);
    return true;
}

/* Every missing directory of the path made, parents first; false + errno. */
static bool make_directories(const std::string& dir)
{
    for (size_t slash = dir.find('/', 1); slash != std::string::npos; slash = dir.find('/', slash + 1))
        if (mkdir(dir.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    return mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

/* The directory made when missing, and its absolute name, which the module list and the link need. */
static bool absolute_dir(const char* dir, std::string& absolute)
{
    if (!make_directories(dir))
        return false;
    char real[PATH_MAX];
    if (!realpath(dir, real))
        return false;
    absolute = real;
    return true;
}

/* The oqua built beside this program. */
static std::string built_program()
{
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return "";
    std::string path(self, static_cast<size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "oqua";
}

/* Options first or among the two directories, in any order; false when the line is not understood. */
static bool parse_arguments(int argc, char** argv, WorldOptions& options, const char* dirs[2])
{
    int dir_count = 0;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        int value = 0;
        bool has_value = i + 1 < argc;
        if (arg == "--demo") {
            options.demo_roster = true;
        } else if (arg == "--local") {
            options.local = true;
        } else if (arg == "--fossil") {
            options.local = false;
        } else if (arg == "--players" && has_value && parse_number(argv[i + 1], 1, 8, value)) {
            options.players = value;
            i++;
        } else if (arg == "--player" && has_value && parse_number(argv[i + 1], 0, 7, value)) {
            options.player = static_cast<uint16_t>(value);
            i++;
        } else if (arg == "--node" && has_value && parse_number(argv[i + 1], 0, 255, value)) {
            options.node = value;
            i++;
        } else if (arg == "--minutes" && has_value && parse_number(argv[i + 1], -9999, 9999, value)) {
            options.minutes = value;
            i++;
        } else if (arg.size() > 0 && arg[0] != '-' && dir_count < 2) {
            dirs[dir_count++] = argv[i];
        } else {
            return false;
        }
    }
    return dir_count == 2;
}

/* True when --help stands anywhere on the command line. */
static bool help_asked(int argc, char** argv)
{
    for (int i = 1; i < argc; i++)
        if (std::string(argv[i]) == "--help")
            return true;
    return false;
}

/* The world in the two directories, made when missing; the built oqua linked into the module directory. */
int main(int argc, char** argv)
{
    if (help_asked(argc, argv))
        return help();
    WorldOptions options;
    options.program_path = built_program();
    const char* dirs[2] = {nullptr, nullptr};
    if (!parse_arguments(argc, argv, options, dirs))
        return usage();
    std::string absolute[2];
    for (int i = 0; i < 2; i++) {
        if (!absolute_dir(dirs[i], absolute[i])) {
            fprintf(stderr, "oquaworld: cannot make the directory %s: %s\n", dirs[i], strerror(errno));
            return 1;
        }
    }
    if (!make_world(absolute[0], absolute[1], options)) {
        fprintf(stderr, "oquaworld: cannot make the world: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
