/* The console's key decoder from arbitrary bytes, in pieces that the input
   chooses (each piece a header byte, its length in the low five bits and
   the pause before it in the high three, then its bytes). Pieces that come
   close together decode to the same keys as all the bytes at once, so a
   sequence split across reads never reaches the game as letters; whatever
   the pauses, every 0 is followed by the scan code of F1 to F10, and once
   the terminal has been quiet for two seconds nothing waits half decoded. */

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tests/support/harness.h"

constexpr int64_t close_together_ms = 10;   // well inside the 50 ms that make an ESC alone the ESC key
constexpr int64_t quiet_ms = 2000;          // beyond every wait of the decoder
static const int64_t pauses_ms[] = {0, 1, 10, 49, 50, 200, 999, 1000};

struct Piece {
    int64_t pause_ms;   // before the piece arrives
    std::string bytes;
};

/* The input cut into its pieces. */
static std::vector<Piece> pieces_of(const uint8_t* data, size_t size)
{
    std::vector<Piece> pieces;
    size_t i = 0;
    while (i < size) {
        uint8_t header = data[i++];
        size_t length = std::min<size_t>(header & 0x1F, size - i);
        pieces.push_back({pauses_ms[header >> 5], std::string(reinterpret_cast<const char*>(data + i), length)});
        i += length;
    }
    return pieces;
}

/* The keys the pieces make, with the given pause before each when pause_ms is -1 and that pause otherwise. */
static std::string keys_of(const std::vector<Piece>& pieces, int64_t pause_ms)
{
    console_keys_reset();
    int64_t now = 0;
    for (const Piece& piece : pieces) {
        if (pause_ms >= 0 && piece.bytes.empty())
            continue;   // pieces close together: an empty one is no quiet moment
        now += pause_ms < 0 ? piece.pause_ms : pause_ms;
        console_keys_feed(piece.bytes, now);
    }
    console_keys_feed("", now + quiet_ms);
    if (console_sequence_pending())
        abort();
    std::string keys;
    while (console_key_waiting())
        keys += static_cast<char>(console_get_key());
    return keys;
}

/* Every 0 is the first half of a function key. */
static void check_extended_keys(const std::string& keys)
{
    for (size_t i = 0; i < keys.size(); i++) {
        if (keys[i] != '\0')
            continue;
        uint8_t scan = i + 1 < keys.size() ? static_cast<uint8_t>(keys[i + 1]) : 0;
        if (scan < scan_f1 || scan > scan_f10)
            abort();
        i++;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    harness_reset(false);
    std::vector<Piece> pieces = pieces_of(data, size);
    std::string all;
    for (const Piece& piece : pieces)
        all += piece.bytes;
    std::string at_once = keys_of({{0, all}}, -1);
    if (keys_of(pieces, close_together_ms) != at_once)
        abort();
    check_extended_keys(at_once);
    check_extended_keys(keys_of(pieces, -1));
    return 0;
}
