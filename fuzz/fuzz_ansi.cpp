/* The local ANSI interpreter from arbitrary bytes, in a text window that the
   first four bytes choose: after every byte the cursor is inside the window
   (and so inside 80x25), and no cell outside the window ever changes, so the
   caller's output can never paint over the sysop's status line. */

#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "tests/support/harness.h"

constexpr uint8_t mark_char = 0xB0;   // a shade no ANSI byte stream is asked to leave alone by chance
constexpr uint8_t mark_attribute = 0x5E;

/* True when the cell lies outside the window. */
static bool outside_window(int column, int row)
{
    const ConsoleScreen& s = console_screen;
    return column < s.window_left || column > s.window_right || row < s.window_top || row > s.window_bottom;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    harness_reset(false);
    ConsoleScreen& s = console_screen;
    std::memset(s.chars, mark_char, sizeof s.chars);
    std::memset(s.attrs, mark_attribute, sizeof s.attrs);
    int left = 1 + data[0] % 80;
    int right = left + data[1] % (81 - left);
    int top = 1 + data[2] % 25;
    int bottom = top + data[3] % (26 - top);
    screen_set_window(left, top, right, bottom);
    for (size_t i = 4; i < size; i++) {
        ansi_put(data[i]);
        check_cursor();
    }
    for (int row = 1; row <= 25; row++) {
        for (int column = 1; column <= 80; column++) {
            if (outside_window(column, row) &&
                (s.chars[row - 1][column - 1] != mark_char || s.attrs[row - 1][column - 1] != mark_attribute))
                abort();
        }
    }
    return 0;
}
