/* The run-time error report of a failed file operation. */

#include "platform/platform.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

/* A user or group by its name, or by its number when the system knows no name for it. */
static std::string account_name(bool group, unsigned id)
{
    if (group) {
        if (const struct group* g = getgrgid(id))
            return g->gr_name;
    } else if (const struct passwd* p = getpwuid(id)) {
        return p->pw_name;
    }
    return std::to_string(id);
}

/* Who this program runs as, against whose file it is and its rights, so the sysop sees at once what to
 * chown or chmod: "P cannot be read by user bbs (owner root:root, mode 0600)", needed being "read". */
std::string rights_problem_text(const std::string& path, const char* needed)
{
    std::string real = resolve_dos_name(path);
    std::string text = real + " cannot be " + needed + " by user " + account_name(false, geteuid());
    struct stat st;
    if (stat(real.c_str(), &st) != 0)
        return text;
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text + " (owner " + account_name(false, st.st_uid) + ":" + account_name(true, st.st_gid) + ", mode " + mode +
           ")";
}
