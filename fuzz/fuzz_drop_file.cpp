/* The drop file from arbitrary bytes: each line read as the host wrote it
   (a number that is no number is 0 and keeps its low bits, a long line is
   cut, a line missing at the end is empty; fewer than twelve lines end the
   visit as a missing file does), no message for a file it plays by, and the file written
   back is fourteen CR LF lines that read back to the same file. The drop
   file is a real file: it is written back by a rename beside it. */

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/support/harness.h"

constexpr size_t line_length = dos_string_length;

constexpr size_t drop_file_bound = 65536;   // bytes read of a drop file at most; longer ones are the unit tests'

static std::string drop_dir;   // the host directory that holds the drop file

constexpr int fewest_drop_lines = 12;   // a file of fewer lines is one the host never finished writing

/* The lines as a plain reading gives them: a line ends at LF, a CR before it goes, 255 characters are kept.
 * How many lines the bytes hold, up to fourteen. */
static int reference_lines(const std::string& bytes, std::string lines[drop_lines])
{
    size_t start = 0;
    int i = 0;
    for (; i < drop_lines && start < bytes.size(); i++) {
        size_t end = bytes.find('\n', start);
        std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines[i] = line.substr(0, line_length);
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    return i;
}

/* A drop file too short to play by ends the visit as a missing one does, with exit code 0. */
static void check_short_file_ends_visit()
{
    try {
        read_drop_file();
    } catch (const ProgramEnded& ended) {
        if (ended.exit_code != 0)
            abort();
        return;
    }
    abort();
}

/* A number line: the rule's value, 0 when it is none. */
static int32_t number_of(const std::string& line)
{
    int32_t value;
    reference_number(line, value);
    return value;
}

/* The values read agree with the plain reading of the lines. */
static void check_values(const std::string lines[drop_lines])
{
    const DropInfo& drop = drop_info;
    if (drop.player_number != static_cast<uint16_t>(number_of(lines[0])) ||
        drop.graphics != static_cast<uint8_t>(number_of(lines[1])) || drop.minutes_left != number_of(lines[4]) ||
        drop.com_port != static_cast<uint8_t>(number_of(lines[8])) || drop.caller_baud != number_of(lines[9]) ||
        drop.port_baud != number_of(lines[10]))
        abort();
    if (drop.handle != lines[5] || drop.first_name != lines[6] || drop.last_name != lines[7] ||
        drop.host_status != lines[12])
        abort();
    if (drop.rip != (lines[2] == "RIP YES") || drop.has_fairy != (lines[3] == "FAIRY YES") ||
        drop.use_fossil != (lines[11] == "FOSSIL") || drop.clean_mode != (lines[13] == "CLEAN MODE ON"))
        abort();
}

/* The file written back: fourteen lines, each ended by CR LF and no longer than a line may be. */
static void check_written(const std::string& bytes)
{
    size_t start = 0;
    for (int i = 0; i < drop_lines; i++) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos || end == start || bytes[end - 1] != '\r' || end - 1 - start > line_length)
            abort();
        start = end + 1;
    }
    if (start != bytes.size())
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > drop_file_bound)
        return 0;
    if (drop_dir.empty())
        drop_dir = make_temp_dir();
    harness_reset();
    door_state.host_dir = drop_dir;
    door_state.drop_file_path = drop_dir + "INFO.1";
    door_state.node_text = "1";
    write_file(door_state.drop_file_path, std::string(reinterpret_cast<const char*>(data), size));
    drop_info = DropInfo{};
    std::string lines[drop_lines];
    if (reference_lines(std::string(reinterpret_cast<const char*>(data), size), lines) < fewest_drop_lines) {
        check_short_file_ends_visit();
        return 0;
    }
    read_drop_file();
    check_values(lines);

    std::string first[drop_lines];
    format_drop_lines(first);
    if (!write_drop_file())
        abort();
    check_written(read_file(door_state.drop_file_path));
    drop_info = DropInfo{};
    read_drop_file();
    std::string again[drop_lines];
    format_drop_lines(again);
    for (int i = 0; i < drop_lines; i++) {
        if (again[i] != first[i])
            abort();
    }
    return 0;
}
