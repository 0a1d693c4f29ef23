/* Keys from the sysop's console, in the DOS keyboard's convention: a byte,
 * or 0 followed by a scan code. Bytes from the terminal wait in `pending`
 * until they make whole keys: an escape sequence is held until it is
 * complete, so that a sequence split across reads never reaches the game as
 * letters; a lone ESC is the ESC key once 50 ms pass without more. Characters
 * typed as UTF-8 become their code page 437 bytes.
 */

#include "door/door.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <unistd.h>

constexpr uint8_t escape = 0x1B;
constexpr uint8_t backspace = 8;
constexpr int64_t lone_escape_ms = 50;        // an ESC with nothing after it for this long is the ESC key
constexpr int64_t stale_sequence_ms = 1000;   // a sequence still unfinished after this long is dropped

// The keys typed on the console, as bytes and as keys.
struct ConsoleKeys {
    std::string pending;      // bytes read that do not make a whole key yet
    int64_t pending_ms = 0;   // when bytes were last added to pending
    std::string keys;         // decoded keys, oldest first
};

static ConsoleKeys typed;   // the console's keys of this run

struct FunctionKey {
    const char* sequence;   // what the terminal sends, ESC included
    uint8_t scan_code;      // what the DOS keyboard gave after the 0
};

/* F1-F10 as xterm, vt220 and the Linux console send them. */
static const FunctionKey function_keys[] = {
    {"\x1bOP", 0x3B},   {"\x1bOQ", 0x3C},   {"\x1bOR", 0x3D},   {"\x1bOS", 0x3E},   {"\x1b[11~", 0x3B},
    {"\x1b[12~", 0x3C}, {"\x1b[13~", 0x3D}, {"\x1b[14~", 0x3E}, {"\x1b[15~", 0x3F}, {"\x1b[17~", 0x40},
    {"\x1b[18~", 0x41}, {"\x1b[19~", 0x42}, {"\x1b[20~", 0x43}, {"\x1b[21~", 0x44}, {"\x1b[[A", 0x3B},
    {"\x1b[[B", 0x3C},  {"\x1b[[C", 0x3D},  {"\x1b[[D", 0x3E},  {"\x1b[[E", 0x3F},
};

enum class SequenceEnd { incomplete, complete, none };

/* How far the escape sequence at the start of pending reaches: ESC O x, ESC [ [ x, or ESC [ params final. */
static SequenceEnd sequence_length(const std::string& s, size_t& length)
{
    if (s.size() < 2)
        return SequenceEnd::incomplete;
    if (s[1] == 'O' || (s[1] == '[' && s.size() > 2 && s[2] == '[')) {
        length = s[1] == 'O' ? 3 : 4;
        return s.size() >= length ? SequenceEnd::complete : SequenceEnd::incomplete;
    }
    if (s[1] != '[')
        return SequenceEnd::none;
    size_t i = 2;
    while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x3F)
        i++;
    if (i == s.size())
        return SequenceEnd::incomplete;
    bool final = s[i] >= 0x40 && s[i] <= 0x7E;
    length = final ? i + 1 : i;
    return SequenceEnd::complete;
}

/* The scan code of a function key's sequence, or 0 for every other extended key. */
static uint8_t function_key_scan(const std::string& sequence)
{
    for (const FunctionKey& key : function_keys)
        if (sequence == key.sequence)
            return key.scan_code;
    return 0;
}

/* How many bytes a UTF-8 sequence starting with lead takes; 0 for a byte that starts none. */
static size_t utf8_length(uint8_t lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

/* Decode the escape sequence at the start of pending; false while it may still be completed. */
static bool take_escape(int64_t now)
{
    size_t length = 1;
    SequenceEnd end = sequence_length(typed.pending, length);
    int64_t quiet = now - typed.pending_ms;
    if (end == SequenceEnd::incomplete) {
        if (typed.pending.size() == 1 && quiet >= lone_escape_ms)
            end = SequenceEnd::none;
        else if (quiet >= stale_sequence_ms)
            length = typed.pending.size();
        else
            return false;
    }
    if (end == SequenceEnd::none) {
        typed.keys += static_cast<char>(escape);
        typed.pending.erase(0, 1);
        return true;
    }
    uint8_t scan = function_key_scan(typed.pending.substr(0, length));
    if (scan != 0) {
        typed.keys += '\0';
        typed.keys += static_cast<char>(scan);
    }
    typed.pending.erase(0, length);
    return true;
}

/* Decode a UTF-8 character at the start of pending; false while its bytes are still arriving. */
static bool take_utf8(int64_t now)
{
    size_t length = utf8_length(static_cast<uint8_t>(typed.pending[0]));
    if (length == 0) {
        typed.pending.erase(0, 1);
        return true;
    }
    if (typed.pending.size() < length) {
        if (now - typed.pending_ms < stale_sequence_ms)
            return false;
        typed.pending.clear();
        return true;
    }
    uint8_t c = cp437_of_utf8(typed.pending, length);
    if (c != 0)
        typed.keys += static_cast<char>(c);
    typed.pending.erase(0, length);
    return true;
}

/* Turn what pending holds into keys, as far as it makes whole keys. */
static void decode_pending(int64_t now)
{
    while (!typed.pending.empty()) {
        uint8_t c = static_cast<uint8_t>(typed.pending[0]);
        if (c == escape) {
            if (!take_escape(now))
                return;
        } else if (c >= 0x80) {
            if (!take_utf8(now))
                return;
        } else {
            // Ctrl-@ sends NUL, which the PC keyboard gave as an extended key of no use: a NUL
            // among the keys would make the next key read as a scan code (D as F10).
            if (c != 0)
                typed.keys += static_cast<char>(c == console_erase_key() ? backspace : c);
            typed.pending.erase(0, 1);
        }
    }
}

/* Bytes the terminal sent at now_ms (none: only time has passed), decoded as far as they make whole keys. */
void console_keys_feed(const std::string& bytes, int64_t now_ms)
{
    if (!bytes.empty()) {
        typed.pending += bytes;
        typed.pending_ms = now_ms;
    }
    decode_pending(now_ms);
}

/* Take what the terminal has sent and decode it; a terminal that has hung up leaves the console headless. */
void console_read_input()
{
    if (console_headless())
        return;
    char buffer[256];
    std::string sent;
    ssize_t n;
    while ((n = read(console_fd(), buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            sent.append(buffer, static_cast<size_t>(n));
    bool failed = n < 0 && errno != EAGAIN;
    console_keys_feed(sent, monotonic_ms());
    struct pollfd p = {console_fd(), POLLIN, 0};
    bool hung_up = poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
    if (hung_up || failed)
        console_release_terminal();
}

/* True when a key is ready; a lone ESC becomes the ESC key here once its 50 ms have passed. */
bool console_key_waiting()
{
    if (typed.keys.empty() && !typed.pending.empty())
        decode_pending(monotonic_ms());
    return !typed.keys.empty();
}

/* True while bytes read from the terminal wait to become a key: the rest of a sequence, or the lone ESC's 50 ms. */
bool console_sequence_pending()
{
    return !typed.pending.empty();
}

/* The next key in the DOS keyboard's convention; 0 also when no key is waiting. */
uint8_t console_get_key()
{
    if (!console_key_waiting())
        return 0;
    uint8_t key = static_cast<uint8_t>(typed.keys[0]);
    typed.keys.erase(0, 1);
    return key;
}

/* Take the extended key of this scan code from among the waiting keys, out of turn; false when none waits. */
bool console_take_extended_key(uint8_t scan_code)
{
    std::string& keys = typed.keys;
    for (size_t i = 0; i + 1 < keys.size(); i += keys[i] == '\0' ? 2 : 1) {
        if (keys[i] == '\0' && static_cast<uint8_t>(keys[i + 1]) == scan_code) {
            keys.erase(i, 2);
            return true;
        }
    }
    return false;
}

/* A key as if the sysop had typed it; F-keys are pushed as 0 and then the scan code. */
void console_push_key(uint8_t key)
{
    typed.keys += static_cast<char>(key);
}

/* Bytes half decoded are dropped: the terminal they came from has gone or is new. */
void console_keys_drop_pending()
{
    typed.pending.clear();
}

/* No key waiting, nothing half decoded. */
void console_keys_reset()
{
    typed = ConsoleKeys{};
}
