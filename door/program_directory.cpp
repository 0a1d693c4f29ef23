/* The directory the program was started from, which the usage lines and the
 * inn marker's command name.
 */

#include "door/door.h"

#include <string>
#include <unistd.h>

#include "platform/platform.h"

/* The directory part of the name the program was started by, ending in '/', as oquasetup writes the entry;
 * empty for a bare name found on PATH, whose directory holds the program but none of the module's files. */
std::string program_directory(const char* argv0)
{
    std::string path = argv0 ? argv0 : "";
    if (path.find('/') == std::string::npos)
        return "";
    std::string dir = path.substr(0, path.rfind('/') + 1);
    char cwd[4096];
    if (dir[0] == '/' || !getcwd(cwd, sizeof cwd))
        return dir;
    // A relative start ("./oqua") is made whole, so notices and the inn marker's command name the real place.
    while (dir.rfind("./", 0) == 0)
        dir.erase(0, 2);
    return dir_with_slash(cwd) + dir;
}
