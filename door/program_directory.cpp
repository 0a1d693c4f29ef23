/* The directory the program was started from, which the usage lines and the
 * inn marker's command name.
 */

#include "door/door.h"

#include <string>
#include <unistd.h>

#include "platform/platform.h"

/* The directory of the program as invoked, ending in '/'. */
std::string program_directory(const char* argv0)
{
    std::string path = argv0 ? argv0 : "";
    if (path.find('/') == std::string::npos) {
        char buffer[4096];
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "./";
    }
    std::string dir = path.substr(0, path.rfind('/') + 1);
    char cwd[4096];
    if (dir[0] == '/' || !getcwd(cwd, sizeof cwd))
        return dir;
    // A relative start ("./oqua") is made whole, so notices and the inn marker's command name the real place.
    while (dir.rfind("./", 0) == 0)
        dir.erase(0, 2);
    return dir_with_slash(cwd) + dir;
}
