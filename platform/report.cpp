/* The run-time error report of a failed file operation. */

#include "platform/platform.h"

#include <cerrno>
#include <cstring>

/* The error's number and words, what was being done and the file, so a sysop can find the fault from one
 * line; a name that is no regular file says what it is instead. */
std::string runtime_error_text(int error_number, const char* action, const std::string& path)
{
    std::string words = strerror(error_number);
    std::string kind = file_kind_text(path);
    if (!kind.empty() && error_number == EINVAL)
        words = kind + ", not a regular file";
    return "Runtime error " + std::to_string(error_number) + " (" + words + ") " + action + " " + path;
}
