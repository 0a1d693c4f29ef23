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

/* The options, on standard error. */
static int usage()
{
    fprintf(stderr,
            "usage: oquaworld [--players N] [--player K] [--node N] [--local|--fossil] [--minutes M] "
            "HOST_DIR MODULE_DIR\n");
    return 2;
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

/* The directory made when missing, and its absolute name, which the module list and the link need. */
static bool absolute_dir(const char* dir, std::string& absolute)
{
    if (mkdir(dir, 0777) != 0 && errno != EEXIST)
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
        if (arg == "--local") {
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

/* The world in the two directories, made when missing; the built oqua linked into the module directory. */
int main(int argc, char** argv)
{
    WorldOptions options;
    options.program_path = built_program();
    const char* dirs[2] = {nullptr, nullptr};
    if (!parse_arguments(argc, argv, options, dirs))
        return usage();
    std::string host_dir, module_dir;
    if (!absolute_dir(dirs[0], host_dir) || !absolute_dir(dirs[1], module_dir)) {
        fprintf(stderr, "oquaworld: cannot use the directory: %s\n", strerror(errno));
        return 1;
    }
    if (!make_world(host_dir, module_dir, options)) {
        fprintf(stderr, "oquaworld: cannot make the world: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}
