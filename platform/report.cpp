/* The run-time error report of a failed file operation. */

#include "platform/platform.h"

#include <cstring>

/* The error's number and words, what was being done and the file, so a sysop can find the fault from one line. */
std::string runtime_error_text(int error_number, const char* action, const std::string& path)
{
    return "Runtime error " + std::to_string(error_number) + " (" + strerror(error_number) + ") " +
           action + " " + path;
}
