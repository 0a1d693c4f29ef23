/* The run-time error report of a failed file operation. */

#include "platform/platform.h"

#include <cerrno>
#include <cstring>

/* The error's number and words, what was being done and the file as it is named on disk, so a sysop can
 * find the fault from one line; a name that is no regular file says what it is instead. */
std::string runtime_error_text(int error_number, const char* action, const std::string& path)
{
    std::string words = strerror(error_number);
    std::string kind = file_kind_text(path);
    if (!kind.empty() && error_number == EINVAL)
        words = kind + ", not a regular file";
    return runtime_error_report(error_number, words, action, path);
}

/* An error in words with its number, for the lines that name a file or device and say what failed. */
std::string error_words(int error_number)
{
    return std::string(strerror(error_number)) + " (error " + std::to_string(error_number) + ")";
}

/* The same report where the words of the error number would mislead: what is wrong, said plainly. */
std::string runtime_error_report(int error_number, const std::string& words, const char* action,
                                 const std::string& path)
{
    return "Runtime error " + std::to_string(error_number) + " (" + words + ") " + action + " " +
           resolve_dos_name(path);
}
