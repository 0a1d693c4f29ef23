/* Texts with colour codes from arbitrary bytes, through write_text or
   write_line to a caller and the console: the console's cursor stays inside
   its window, a local visit sends nothing, and where the text itself holds no
   escape byte everything the door sends besides the text's own characters is
   a well-formed colour or cursor sequence, colour only when the caller takes
   colour, and the console shows the colour the caller was sent last. */

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/support/harness.h"

constexpr char escape = '\x1b';

// Foreground colour -> the ANSI sequence's two numbers, as the caller is sent them.
static const char* const colour_sequences[16] = {
    "0;30", "0;34", "0;32", "0;36", "0;31", "0;35", "0;33", "0;37",
    "1;30", "1;34", "1;32", "1;36", "1;31", "1;35", "1;33", "1;37",
};

/* The colour whose sequence carries these numbers, or -1. */
static int colour_of(const std::string& numbers)
{
    for (int colour = 0; colour < 16; colour++) {
        if (numbers == colour_sequences[colour])
            return colour;
    }
    return -1;
}

/* True when the numbers are "row;column" with a row of the caller's 24 and a column of two digits at most. */
static bool is_position(const std::string& numbers)
{
    size_t separator = numbers.find(';');
    if (separator == std::string::npos || separator == 0 || separator + 1 == numbers.size())
        return false;
    std::string row = numbers.substr(0, separator), column = numbers.substr(separator + 1);
    if (row.find_first_not_of("0123456789") != std::string::npos ||
        column.find_first_not_of("0123456789") != std::string::npos || row.size() > 2 || column.size() > 2)
        return false;
    int r = std::stoi(row);
    return r >= 1 && r <= 24;
}

/* The door's own sequences taken out of what the caller was sent; the last colour sent, or -1. */
static std::string take_out_sequences(const std::string& sent, bool colour_allowed, int& last_colour)
{
    std::string plain;
    last_colour = -1;
    for (size_t i = 0; i < sent.size(); i++) {
        if (sent[i] != escape) {
            plain += sent[i];
            continue;
        }
        size_t end = sent.find_first_of("mf", i);
        if (end == std::string::npos || sent.compare(i, 2, "\x1b[") != 0)
            abort();
        std::string numbers = sent.substr(i + 2, end - i - 2);
        if (sent[end] == 'm') {
            int colour = colour_of(numbers);
            if (colour < 0 || !colour_allowed)
                abort();
            last_colour = colour;
        } else if (!is_position(numbers)) {
            abort();
        }
        i = end;
    }
    return plain;
}

/* True when every character of part appears in whole, in order. */
static bool is_subsequence(const std::string& part, const std::string& whole)
{
    size_t j = 0;
    for (char c : whole) {
        if (j < part.size() && part[j] == c)
            j++;
    }
    return j == part.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the visit: local or remote, colour or plain, a line or a text.
    bool local = data[0] & 1;
    bool colour = !(data[0] & 2);
    bool as_line = data[0] & 4;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    harness_reset(!local);
    door_state.ansi_colour = colour;
    drop_info.graphics = colour || local ? 3 : 1;
    door_state.page_pause = false;
    if (as_line)
        write_line(text);
    else
        write_text(text);
    check_cursor();

    std::string sent = harness_output();
    if (local) {
        if (!sent.empty())
            abort();
        return 0;
    }
    if (text.find(escape) != std::string::npos)
        return 0;
    int last_colour;
    std::string plain = take_out_sequences(sent, colour, last_colour);
    std::string shown = as_line ? (text + "\r\n").substr(0, 255) : text;
    if (!is_subsequence(plain, shown))
        abort();
    if (last_colour >= 0 && last_colour != door_state.current_colour)
        abort();
    if ((console_screen.attribute & 0x0F) != door_state.current_colour)
        abort();
    return 0;
}
