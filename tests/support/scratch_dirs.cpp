/* Scratch directories that go when the program that made them ends. */

#include "tests/support/scratch_dirs.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

static std::vector<std::string> scratch_dirs;   // the directories this program made
static pid_t scratch_dirs_owner = 0;            // the process that made them; forked nodes leave them alone

/* A run of the suite or of the benchmarks leaves nothing behind, however large its worlds. */
static void remove_scratch_dirs()
{
    if (getpid() != scratch_dirs_owner)
        return;
    for (const std::string& dir : scratch_dirs) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

std::string make_scratch_dir(const std::string& prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return "";
    if (scratch_dirs_owner == 0) {
        scratch_dirs_owner = getpid();
        std::atexit(remove_scratch_dirs);
    }
    scratch_dirs.push_back(pattern);
    return pattern + "/";
}
