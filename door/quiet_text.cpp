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
    size_t shown = 0;   // plain characters of the pieces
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
    quiet.shown += count;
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

/* The console's share of the pieces, each in its colour. A console that keeps no cells keeps only the
 * cursor, which colours leave alone: when no piece holds a control byte but the line end, the cursor
 * moves over all their shown characters at once, then over the line end. */
static void echo_pieces(const QuietText& quiet, bool cursor_only, std::string_view line_end)
{
    if (cursor_only && screen_advance_shown(quiet.shown - line_end.size())) {
        echo_run(reinterpret_cast<const uint8_t*>(line_end.data()), line_end.size());
        if (quiet.colour != door_state.last_colour)
            screen_set_foreground(quiet.colour);
        return;
    }
    for (size_t i = 0; i < quiet.piece_count; i++) {
        const ConsolePiece& piece = quiet.pieces[i];
        if (piece.colour >= 0)
            screen_set_foreground(piece.colour);
        echo_run(reinterpret_cast<const uint8_t*>(piece.bytes), piece.length);
    }
    if (quiet.selected >= 0)
        screen_set_foreground(quiet.selected);
}

/* What was made goes to the line, the status line's counts and the console at once. */
static void give_effect(const QuietText& quiet, bool cursor_only, std::string_view line_end)
{
    DoorState& door = door_state;
    if (quiet.out)
        line_queue_made(quiet.passes);
    text_runs_pass_quietly(quiet.passes);
    echo_pieces(quiet, cursor_only, line_end);
    if (quiet.colour != door.last_colour) {
        door.last_colour = static_cast<uint8_t>(quiet.colour);
        door.current_colour = static_cast<uint8_t>(quiet.colour);
    }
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
    quiet.colour = door_state.last_colour;
    size_t made = make_quietly(quiet, text);
    size_t ended = made == text.size() ? quiet_plain(quiet, line_end.data(), line_end.size()) : 0;
    bool cursor_only =
        made == text.size() && echo_only_moves_cursor(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    give_effect(quiet, cursor_only, line_end.substr(0, ended));
    return made + ended;
}
