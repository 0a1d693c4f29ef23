/* The letter editor from arbitrary keys, started at a line and a screen row
   that the first two bytes choose, as a new letter or an answer after a
   quoted one starts it: the cursor stays inside the window, no stored line
   is longer than 71 characters (70 cut at a space, or 71 without one, or 70
   and the space of Enter), and the letter never runs past the buffer. */

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "post/post.h"
#include "tests/support/harness.h"

constexpr size_t longest_line = 71;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    harness_reset();
    door_state.page_pause = false;
    door_state.clock_delay = UINT16_MAX;   // the status clock is not what is fuzzed here
    uint16_t line_number = static_cast<uint16_t>(2 + data[0] % 84);
    for (int i = 1; i <= mail_lines; i++)
        mail_buffer.lines[i] = i < line_number ? "quoted " : "";
    goto_xy(1, 1 + data[1] % 24);
    set_colour(15);
    harness_keys(std::string(reinterpret_cast<const char*>(data + 2), size - 2) + "\x1b");
    edit_message(line_number);
    check_cursor();
    if (line_number < 1 || line_number > mail_lines)
        abort();
    for (int i = 1; i <= mail_lines; i++) {
        if (mail_buffer.lines[i].size() > longest_line)
            abort();
    }
    return 0;
}
