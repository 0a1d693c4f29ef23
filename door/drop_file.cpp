/* The drop file INFO.<node>: fourteen lines that the host writes before the
 * visit, read at the start and written back at the normal end with the
 * minutes left.
 */

#include "door/door.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/platform.h"

constexpr int fewest_drop_lines = 12;   // a drop file of 12 or 13 lines plays, its missing lines empty
constexpr size_t drop_line_length = dos_string_length;
constexpr size_t drop_file_bound = 65536;   // bytes of a drop file read at most: its fourteen lines end before

/* The low bits of a drop-file number. */
static int32_t drop_number(const std::string& text)
{
    int32_t value;
    convert_number(text, value);
    return value;
}

/* The fourteen lines of the drop file as values. */
void parse_drop_lines(const std::string lines[drop_lines])
{
    DropInfo& drop = drop_info;
    drop.player_number = static_cast<uint16_t>(drop_number(lines[0]));
    drop.graphics = static_cast<uint8_t>(drop_number(lines[1]));
    drop.rip = lines[2] == "RIP YES";
    drop.has_fairy = lines[3] == "FAIRY YES";
    drop.minutes_left = drop_number(lines[4]);
    drop.handle = lines[5];
    drop.first_name = lines[6];
    drop.last_name = lines[7];
    drop.com_port = static_cast<uint8_t>(drop_number(lines[8]));
    drop.caller_baud = drop_number(lines[9]);
    drop.port_baud = drop_number(lines[10]);
    drop.use_fossil = lines[11] == "FOSSIL";
    drop.host_status = lines[12];
    drop.clean_mode = lines[13] == "CLEAN MODE ON";
}

/* The fourteen lines as the drop file receives them back. */
void format_drop_lines(std::string lines[drop_lines])
{
    const DropInfo& drop = drop_info;
    lines[0] = std::to_string(drop.player_number);
    lines[1] = drop.graphics == 1 ? "1" : "3";
    lines[2] = drop.rip ? "RIP YES" : "RIP NO";
    lines[3] = drop.has_fairy ? "FAIRY YES" : "FAIRY NO";
    lines[4] = std::to_string(drop.minutes_left);
    lines[5] = drop.handle;
    lines[6] = drop.first_name;
    lines[7] = drop.last_name;
    lines[8] = std::to_string(drop.com_port);
    lines[9] = std::to_string(drop.caller_baud);
    lines[10] = std::to_string(drop.port_baud);
    lines[11] = drop.use_fossil ? "FOSSIL" : "INTERNAL";
    lines[12] = drop.host_status;
    lines[13] = drop.clean_mode ? "CLEAN MODE ON" : "CLEAN MODE OFF";
}

/* The drop file's failure: the door's line on the console, the sysop's line in the log; a pause. */
static void drop_file_message(const std::string& logged)
{
    local_message("The INFO.* file was ** NOT ** found!!!");
    log_message(logged);
    sleep_ms(1500);
}

/* What went wrong with the drop file, in words, with the file named as it is on disk. */
static std::string drop_file_problem(const char* failed, int error_number)
{
    return resolve_dos_name(door_state.drop_file_path) + failed + error_words(error_number) + ".";
}

/* Bytes from fd until count of them or the end of the file; -1 + errno when a read fails. */
static ssize_t read_up_to(int fd, char* into, size_t count)
{
    size_t got = 0;
    while (got < count) {
        ssize_t n = read(fd, into + got, count - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

/* The drop file's first bytes, up to one more than it may hold; false, with what is wrong, when it cannot
 * be read. A name that is no regular file (a device, a FIFO) is read as no drop file. */
static bool read_drop_bytes(std::string& bytes, std::string& problem)
{
    const std::string& path = door_state.drop_file_path;
    // Looked at before it is opened: opening and closing a name that leads to a serial port can hang it up.
    std::string kind = file_kind_text(path);
    int fd = kind.empty() ? open_dos_fd(path, O_RDONLY) : -1;
    if (fd < 0) {
        problem = kind.empty() ? drop_file_problem(" cannot be read: ", errno)
                               : resolve_dos_name(path) + " is " + kind + ", not a regular file.";
        return false;
    }
    bytes.resize(drop_file_bound + 1);
    ssize_t got = read_up_to(fd, bytes.data(), bytes.size());
    if (got < 0)
        problem = drop_file_problem(" cannot be read: ", errno);
    close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return got >= 0;
}

/* The fourteen lines from the bytes read: missing lines read as empty, long ones are cut, count says how
 * many the file holds; false when the bound came before the fourteenth line ended, which no drop file of
 * the host's does. */
static bool split_drop_lines(const std::string& bytes, std::string lines[drop_lines], int& count)
{
    bool whole_file = bytes.size() <= drop_file_bound;
    size_t start = 0;
    for (count = 0; count < drop_lines && start < bytes.size(); count++) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos ? !whole_file : end >= drop_file_bound)
            return false;
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines[count] = line.substr(0, drop_line_length);
        start = end + 1;
    }
    return true;
}

/* The drop file's lines as a visit reads them, nothing changed; false, with what is wrong, when there is
 * no drop file to play by. A file of 12 or 13 lines plays with the missing ones empty; fewer is a file the
 * host never finished writing. missing tells a file that cannot be read from one that is there but short. */
bool read_drop_lines(std::string lines[drop_lines], int& count, std::string& problem, bool& missing)
{
    std::string bytes;
    count = 0;
    missing = !read_drop_bytes(bytes, problem);
    if (missing)
        return false;
    std::string path = resolve_dos_name(door_state.drop_file_path);
    if (!split_drop_lines(bytes, lines, count))
        problem = path + " is no drop file: its fourteen lines do not end within " + std::to_string(drop_file_bound) +
                  " bytes.";
    else if (count < fewest_drop_lines)
        problem =
            path + " is incomplete: " + std::to_string(count) + " of its " + std::to_string(drop_lines) + " lines.";
    return problem.empty();
}

/* Read the drop file; without it the visit ends. */
void read_drop_file()
{
    std::string lines[drop_lines], problem;
    int count;
    bool missing;
    if (!read_drop_lines(lines, count, problem, missing)) {
        drop_file_message("The INFO.* file was ** NOT ** found!!! " + (missing ? problem + check_hint() : problem));
        end_program(0);
    }
    parse_drop_lines(lines);
    door_state.drop_file_read = true;
}

/* Write the drop file anew, never in place: the fourteen lines go into a new file beside it, renamed over
 * it once whole and on the disk, so a kill or a power cut leaves the old one or the new one. false, with
 * errno, when it could not be written. */
bool write_drop_file()
{
    std::string rebuilt = door_state.host_dir + "OquaINFO." + door_state.node_text;
    std::string lines[drop_lines];
    format_drop_lines(lines);
    FILE* f = create_new_file(rebuilt);
    if (!f)
        return false;
    bool written = true;
    for (const std::string& line : lines)
        written = written && write_text_line(f, line);
    if (!written) {
        int saved = errno;
        unlink(rebuilt.c_str());
        fclose(f);
        errno = saved;
        return false;
    }
    Replacement notes;
    if (!replace_file(f, rebuilt, door_state.drop_file_path, notes))
        return false;
    report_replacement(notes, door_state.drop_file_path);
    return true;
}

/* The drop file could not be written back: the door's line on the console, what happened in the log; a
 * pause. */
void report_drop_file_unwritten()
{
    drop_file_message(drop_file_problem(" could not be written back: ", errno));
}
