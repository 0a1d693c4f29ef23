/* Standard input and output of the test program redirected to files around each run of a tool. */

#include "tests/tools/tool_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "editor/editor.h"
#include "platform/platform.h"

static int saved_input = -1;    // the test program's own standard input while keys are typed
static int saved_output = -1;   // and its standard output while the screen is captured
static std::string io_dir;      // the keys and the screen, apart from the tool's directory
static std::string previous_dir;

/* Point descriptor target at the file path, keeping the original the first time. */
static void redirect(int target, int& saved, const std::string& path, int flags)
{
    int fd = open(path.c_str(), flags, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path);
    if (saved < 0)
        saved = dup(target);
    dup2(fd, target);
    close(fd);
}

static void give_back(int target, int& saved)
{
    if (saved < 0)
        return;
    dup2(saved, target);
    close(saved);
    saved = -1;
}

/* Each test starts as a fresh run of its tool would: the tools' own report of a failed file operation
 * (the setup program's fixture registers its own after this), the editor's state afresh. */
void ToolRun::SetUp()
{
    set_file_failure(term_file_error);
    editor_reset();
    char here[4096];
    previous_dir = getcwd(here, sizeof here) ? here : "/";
    dir = make_temp_dir();
    io_dir = make_temp_dir();
    if (chdir(dir.c_str()) != 0)
        throw std::runtime_error("cannot enter " + dir);
}

void ToolRun::TearDown()
{
    give_back(STDIN_FILENO, saved_input);
    give_back(STDOUT_FILENO, saved_output);
    if (chdir(previous_dir.c_str()) != 0)
        throw std::runtime_error("cannot go back to " + previous_dir);
}

void type_keys(const std::string& keys)
{
    write_file(io_dir + "keys", keys);
    redirect(STDIN_FILENO, saved_input, io_dir + "keys", O_RDONLY);
    redirect(STDOUT_FILENO, saved_output, io_dir + "screen", O_WRONLY | O_CREAT | O_TRUNC);
    term_start();
}

std::string tool_screen()
{
    give_back(STDIN_FILENO, saved_input);
    give_back(STDOUT_FILENO, saved_output);
    return read_file(io_dir + "screen");
}
