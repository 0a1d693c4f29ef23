/* The host game's colour codes, and the ANSI sequences the caller gets for
 * them. A code is a backtick and one character; the tables are made once, at
 * compile time, and read through door.h's inline look-ups, since every code
 * of every text asks them.
 */

#include "door/door.h"

#include <array>

// The colour codes of the host game: a backtick and one of these characters, in the order of their colours.
constexpr std::string_view colour_code_characters = "1234567890!@#$%";

/* The colour of each code character, or -1 for a character that names none: one look per code. */
static constexpr std::array<int8_t, 256> make_code_colours()
{
    std::array<int8_t, 256> colours{};
    colours.fill(-1);
    for (size_t i = 0; i < colour_code_characters.size(); i++)
        colours[static_cast<uint8_t>(colour_code_characters[i])] = static_cast<int8_t>(i + 1);
    return colours;
}

extern constexpr std::array<int8_t, 256> code_colours = make_code_colours();

/* The caller's sequence of each foreground 0-15, made once rather than at every colour code. */
static constexpr std::array<std::array<char, foreground_sequence_length>, 16> make_foreground_sequences()
{
    std::array<std::array<char, foreground_sequence_length>, 16> sequences{};
    for (int colour = 0; colour < 16; colour++) {
        char bright = (colour & 8) ? '1' : '0';
        char digit = static_cast<char>('0' + ansi_pc_colour[colour & 7]);
        sequences[colour] = {'\x1b', '[', bright, ';', '3', digit, 'm'};
    }
    return sequences;
}

extern constexpr std::array<std::array<char, foreground_sequence_length>, 16> foreground_sequences =
    make_foreground_sequences();

/* The column of a "`*nn" code: blanks, then decimal digits to the end; -1 when it does not convert. */
int code_column(std::string_view digits)
{
    size_t i = 0;
    while (i < digits.size() && digits[i] == ' ')
        i++;
    if (i == digits.size())
        return -1;
    int column = 0;
    for (; i < digits.size(); i++) {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
        column = column * 10 + (digits[i] - '0');
    }
    return column;
}
