/* The host game's colour codes, and the ANSI sequences the caller gets for
 * them. A code is a backtick and one character; the colours' sequences are
 * made once, at compile time, since every colour code of every text sends one.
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

static constexpr std::array<int8_t, 256> code_colours = make_code_colours();

constexpr size_t foreground_sequence_length = 7;   // ESC [ 0 ; 3 n m, or 1 for a bright colour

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

static constexpr std::array<std::array<char, foreground_sequence_length>, 16> foreground_sequences =
    make_foreground_sequences();

/* The caller's sequence that selects a foreground 0-15. */
std::string_view foreground_sequence(int colour)
{
    const auto& sequence = foreground_sequences[colour & 15];
    return std::string_view(sequence.data(), sequence.size());
}

/* The colour of a code character, or -1 when it is none; case does not count. */
int colour_of_code(char code)
{
    if (code >= 'a' && code <= 'z')
        code = static_cast<char>(code - 'a' + 'A');
    return code_colours[static_cast<uint8_t>(code)];
}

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
