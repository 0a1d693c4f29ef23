/* The run-time error report of a failed file operation. */

#include "platform/platform.h"

#include <cstring>

std::string runtime_error_text(int error_number, const char* action, const std::string& path)
{
    return "Runtime error " + std::to_string(error_number) + " (" + strerror(error_number) + ") " +
           action + " " + path;
}
