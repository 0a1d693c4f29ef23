/* A text sent whole as one quiet stretch.
 *
 * Most texts go out where every test of the visit's limits finds nothing to
 * do but count: then the text's codes are found once, its bytes for the
 * caller made straight in the line's buffer, and the console given its
 * plain stretches in their colours, with the effects that sending it in runs
 * would have had. Where something is due before the text's end, it goes
 * that far quietly and tells how far; the rest is the runs' to send.
 */

#include "door/door.h"

#include <algorithm>
#include <bit>
#include <cstring>

// A plain stretch of a text sent quietly, kept for the console until the text has been made.
struct ConsolePiece {
    const char* bytes;
    size_t length;
    int colour;   // the foreground selected just before it, or -1
};

constexpr size_t max_console_pieces = 48;

/* A text sent as one quiet stretch, as far as every test of the visit's limits would find nothing to do
 * but count: its caller's bytes made straight in the line's buffer, its plain stretches kept for the
 * console, and nothing given effect until it is known how far it goes. */
struct QuietText {
    uint8_t* out = nullptr;   // where the caller's bytes are made; none without a line
    size_t limit = 0;         // passes the text may take quietly
    size_t passes = 0;        // passes taken: every caller byte, or only the text's where no sequence is sent
    int colour = 0;           // the foreground as the text has selected it
    int selected = -1;        // a foreground selected since the last piece, not yet on the console
    ConsolePiece pieces[max_console_pieces];
    size_t piece_count = 0;
};

/* Plain characters for both sides, as many as fit; how many. */
static size_t quiet_plain(QuietText& quiet, const char* bytes, size_t count)
{
    count = std::min(count, quiet.limit - quiet.passes);
    if (count == 0 || quiet.piece_count == max_console_pieces)
        return 0;
    if (quiet.out)
        std::memcpy(quiet.out + quiet.passes, bytes, count);
    quiet.passes += count;
    quiet.pieces[quiet.piece_count++] = {bytes, count, quiet.selected};
    quiet.selected = -1;
    return count;
}

/* A colour code as set_colour takes it; false when its sequence does not fit whole. Local mode sends no
 * sequence and counts none. */
static bool quiet_colour(QuietText& quiet, int colour)
{
    if (!door_state.ansi_colour || colour == quiet.colour)
        return true;
    if (!door_state.local_mode) {
        std::string_view sequence = foreground_sequence(colour);
        if (sequence.size() > quiet.limit - quiet.passes)
            return false;
        if (quiet.out)
            std::memcpy(quiet.out + quiet.passes, sequence.data(), sequence.size());
        quiet.passes += sequence.size();
    }
    quiet.colour = colour;
    quiet.selected = colour;
    return true;
}

/* A text's codes found once, its bytes made as write_codes_in_runs would send them, up to a cursor code
 * or what does not fit; how much of the text was made. A backtick that begins no code is plain. */
static size_t make_quietly(QuietText& quiet, std::string_view text)
{
    size_t plain_start = 0;
    for (size_t at = 0;;) {
        size_t code = text.find('`', at);
        bool last = code == std::string_view::npos || code + 1 == text.size();
        size_t plain_end = last ? text.size() : code;
        char letter = last ? 0 : text[code + 1];
        int colour = colour_of_code(letter);
        if (!last && colour < 0 && letter != 'B' && letter != 'b' && letter != '*') {
            at = code + 1;
            continue;
        }
        size_t plain = plain_end - plain_start;
        size_t made = quiet_plain(quiet, text.data() + plain_start, plain);
        if (made < plain)
            return plain_start + made;
        if (last || letter == '*' || (colour >= 0 && !quiet_colour(quiet, colour)))
            return plain_end;
        plain_start = at = code + 2;
    }
}

/* The console's share of the pieces, each in its colour. */
static void echo_pieces(const QuietText& quiet)
{
    for (size_t i = 0; i < quiet.piece_count; i++) {
        const ConsolePiece& piece = quiet.pieces[i];
        if (piece.colour >= 0)
            screen_set_foreground(piece.colour);
        echo_run(reinterpret_cast<const uint8_t*>(piece.bytes), piece.length);
    }
    if (quiet.selected >= 0)
        screen_set_foreground(quiet.selected);
}

/* A new foreground selected by a text, kept as set_colour keeps it. */
static void keep_colour(int colour)
{
    if (colour == door_state.last_colour)
        return;
    door_state.last_colour = static_cast<uint8_t>(colour);
    door_state.current_colour = static_cast<uint8_t>(colour);
}

/* What was made goes to the line, the status line's counts and the console at once. */
static void give_effect(const QuietText& quiet)
{
    if (quiet.out)
        line_queue_made(quiet.passes);
    text_runs_pass_quietly(quiet.passes);
    echo_pieces(quiet);
    keep_colour(quiet.colour);
}

/* How many of the eight characters at p come before a control byte or a backtick. */
static size_t plain_prefix(const char* p)
{
    constexpr uint64_t backticks = 0x6060606060606060u;
    uint64_t word;
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);   // the first character the word's lowest byte, as bytes_below reads it
    uint64_t special = bytes_below(word, 32) | bytes_below(word ^ backticks, 1);
    return static_cast<size_t>(std::countr_zero(special)) / 8;
}

/* The common case in one pass over the text: a console that keeps only its cursor, no control byte or
 * cursor code in the text, and all it makes within the limit. False, with nothing given effect, where
 * that is not so. */
static bool write_plainly(std::string_view text, std::string_view line_end, size_t limit, uint8_t* out)
{
    if (!out || !echo_keeps_cursor_only())
        return false;
    uint8_t* end = out;
    const uint8_t* out_end = out + limit;
    int colour = door_state.last_colour;
    size_t sequences = 0;   // bytes of the colours' sequences among what was made
    const char* next = text.data();
    const char* stop = next + text.size();
    while (next < stop) {
        if (stop - next >= 8 && out_end - end >= 8) {
            size_t plain = plain_prefix(next);
            std::memcpy(end, next, 8);   // bytes past the plain ones are made again or never counted
            end += plain;
            next += plain;
            if (plain == 8)
                continue;
        }
        char c = *next++;
        if (static_cast<uint8_t>(c) < 32)
            return false;
        if (end == out_end)
            return false;
        if (c != '`' || next == stop) {
            *end++ = static_cast<uint8_t>(c);
            continue;
        }
        char letter = *next;
        int code_colour = colour_of_code(letter);
        if (letter == '*')
            return false;
        if (code_colour < 0 && letter != 'B' && letter != 'b') {
            *end++ = '`';   // a backtick that begins no code is plain; what follows it is taken in turn
            continue;
        }
        next++;
        if (code_colour >= 0 && door_state.ansi_colour && code_colour != colour) {
            std::string_view sequence = foreground_sequence(code_colour);
            if (static_cast<size_t>(out_end - end) < sequence.size())
                return false;
            std::memcpy(end, sequence.data(), sequence.size());
            end += sequence.size();
            sequences += sequence.size();
            colour = code_colour;
        }
    }
    size_t shown = static_cast<size_t>(end - out) - sequences;
    if (static_cast<size_t>(out_end - end) < line_end.size() || !screen_advance_line(shown, line_end))
        return false;
    if (!line_end.empty())   // an empty line end may point nowhere
        std::memcpy(end, line_end.data(), line_end.size());
    end += line_end.size();
    size_t made = static_cast<size_t>(end - out);
    line_queue_made(made);
    text_runs_pass_quietly(made);
    if (colour != door_state.last_colour)
        screen_set_foreground(colour);
    keep_colour(colour);
    return true;
}

/* A text and its line end sent as one quiet stretch as far as the visit's limits let them go quietly;
 * how many of their characters went. */
size_t write_quietly(std::string_view text, std::string_view line_end)
{
    QuietText quiet;
    quiet.limit = text_runs_allowance();
    if (quiet.limit == 0)
        return 0;
    quiet.out = door_state.local_mode ? nullptr : line_free_space();
    if (write_plainly(text, line_end, quiet.limit, quiet.out))
        return text.size() + line_end.size();
    quiet.colour = door_state.last_colour;
    size_t made = make_quietly(quiet, text);
    size_t ended = made == text.size() ? quiet_plain(quiet, line_end.data(), line_end.size()) : 0;
    give_effect(quiet);
    return made + ended;
}
