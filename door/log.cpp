/* The sysop's lines: on the console, and in the sysop's log on standard error.
 *
 * A routine line shows on the console only. What a sysop must know or act
 * on (why a visit ended, every error, a start-up that ends at once) also goes
 * to standard error, where BBSes log a door's messages, as one line that
 * begins "oqua node N: ", whether a console is shown or not. Standard error
 * is never written when it is the caller's line: before the drop file has
 * chosen the mode, when it is the same open file as standard input or output;
 * afterwards, when it is the line taken over as the caller's. When it is the
 * console's own terminal, the lines wait until the console has given the
 * terminal back, so they neither spoil its drawing nor vanish with its screen.
 */

#include "door/door.h"

#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct SysopLog {
    bool mode_chosen = false;       // the drop file has said whether standard input and output are the caller's
    bool stdio_is_caller = false;   // they are: the BBS's line (FOSSIL)
    std::string kept_back;          // lines for the console's terminal, written once it is given back
};

static SysopLog sysop_log;   // the log of this run

/* True when two descriptors are the same open file or terminal. */
static bool same_file(int a, int b)
{
    struct stat sa, sb;
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

/* Standard error as the caller's line: stdio until the drop file says otherwise, and the line taken over. */
static bool stderr_is_callers_line()
{
    if ((!sysop_log.mode_chosen || sysop_log.stdio_is_caller) && (same_file(2, 0) || same_file(2, 1)))
        return true;
    return line_fd() >= 0 && same_file(2, line_fd());
}

/* A descriptor of the three standard ones that is not open is given /dev/null, so that no file the door
 * opens later takes its number and receives the log, or the caller's bytes. */
void log_start()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) >= 0)
            continue;
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0 && null_fd != fd) {
            dup2(null_fd, fd);
            close(null_fd);
        }
    }
}

/* The drop file has chosen the mode: from now on stdio is the caller's line only in FOSSIL mode. */
void log_mode_chosen(bool stdio_is_caller)
{
    sysop_log.mode_chosen = true;
    sysop_log.stdio_is_caller = stdio_is_caller;
}

/* Tests: the mode not chosen, no line kept back. */
void log_reset()
{
    sysop_log = SysopLog{};
}

/* A line on the console only. */
void local_message(const std::string& text)
{
    for (char c : text)
        screen_put(static_cast<uint8_t>(c));
    screen_put('\r');
    screen_put('\n');
    console_draw();
}

/* The line as the log shows it: the node as given, and no control character that would break the line. */
static std::string log_text(const std::string& text)
{
    const std::string& node = door_state.node_text;
    std::string line = (node.empty() ? "oqua: " : "oqua node " + node + ": ") + text;
    for (char& c : line)
        if (static_cast<uint8_t>(c) < 32 || c == 127)
            c = '?';
    return line + "\n";
}

/* Write all of text to standard error; a log that takes nothing loses the line, the visit goes on. */
static void write_stderr(const std::string& text)
{
    size_t done = 0;
    ssize_t n = 0;
    while (done < text.size() &&
           ((n = write(2, text.data() + done, text.size() - done)) > 0 || (n < 0 && errno == EINTR)))
        done += n > 0 ? static_cast<size_t>(n) : 0;
}

/* A line in the sysop's log only; on the console's own terminal it waits until the console is released. */
void log_message(const std::string& text)
{
    if (stderr_is_callers_line())
        return;
    if (!console_headless() && same_file(2, console_fd()))
        sysop_log.kept_back += log_text(text);
    else
        write_stderr(log_text(text));
}

/* A line on the console and in the sysop's log. */
void sysop_message(const std::string& text)
{
    local_message(text);
    log_message(text);
}

/* What the sysop should know of a shared file that went back in place: a link replaced, a group lost. */
void report_replacement(const Replacement& notes, const std::string& shared)
{
    std::string path = resolve_dos_name(shared);
    for (const std::string& note : replacement_notes(notes, path))
        sysop_message(note);
    if (notes.directory_error)
        log_message(unflushed_directory_note(path, "replaced", notes.directory_error));
}

/* The console has given its terminal back: the lines kept back for it are written now. */
void log_release()
{
    if (sysop_log.kept_back.empty() || stderr_is_callers_line())
        return;
    write_stderr(sysop_log.kept_back);
    sysop_log.kept_back.clear();
}
