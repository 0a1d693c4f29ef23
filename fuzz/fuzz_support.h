// What the fuzz targets share: a simple second reading of the number rule
// and the screen's one lasting promise.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/door.h"

/* The number rule read plainly: blanks, a sign, decimal digits or "$" and hex digits, and nothing else. */
inline bool reference_number(const std::string& text, int32_t& value)
{
    value = 0;
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos)
        return false;
    bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-')
        i++;
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        i++;
    }
    // An unsigned reading takes no second sign; an empty rest or any other character is no number.
    const char* last = text.data() + text.size();
    uint64_t magnitude = 0;
    std::from_chars_result got = std::from_chars(text.data() + i, last, magnitude, base);
    if (got.ec != std::errc() || got.ptr != last)
        return false;
    uint64_t limit = base == 16 ? 0xFFFFFFFFull : negative ? 0x80000000ull : 0x7FFFFFFFull;
    if (magnitude > limit)
        return false;
    uint32_t bits = static_cast<uint32_t>(magnitude);
    value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return true;
}

/* The console's cursor never leaves the text window, nor the 80x25 screen. */
inline void check_cursor()
{
    const ConsoleScreen& s = console_screen;
    if (s.cursor_x < s.window_left || s.cursor_x > s.window_right || s.cursor_y < s.window_top ||
        s.cursor_y > s.window_bottom || s.window_left < 1 || s.window_right > 80 || s.window_top < 1 ||
        s.window_bottom > 25)
        abort();
}
