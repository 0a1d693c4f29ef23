/* The floor: the cheapest door that could send what the real door sends on
 * two of its paths, so that the door's cost is read against it rather than
 * against a guess. It shares no code with the door.
 *
 *   oqua_floor list PLAYER.DAT PREFIX PROMPT MENU
 *     each "L" read lists the players as the post office does: PREFIX (the
 *     bytes before the first line), 23 coloured lines a page and "<More>",
 *     then PROMPT and, after its key, MENU; one write a page, one read a key.
 *   oqua_floor menu MENU
 *     each key read is answered by one write of MENU.
 *
 * The files hold the real door's bytes for the parts the floor cannot know. */

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

constexpr size_t record_size = 236;
constexpr size_t name_capacity = 71;
constexpr size_t sex_offset = 162;
constexpr size_t online_offset = 170;
constexpr size_t records_per_read = 277;   // about 64 KiB a read, whole records only
constexpr int page_lines = 23;

// The listing's state: the page built so far and the colour the caller's terminal has.
struct Page {
    std::string bytes;
    int colour = -1;   // none after a clear screen
};

/* A whole file, or false. */
static bool read_file(const char* path, std::string& bytes)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    close(fd);
    return n == 0;
}

/* All of bytes to the caller; a terminal may take them in parts. */
static bool send_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(1, bytes.data(), bytes.size());
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

/* One key from the caller; false at the line's end. */
static bool read_key()
{
    char key;
    return read(0, &key, 1) == 1;
}

/* The ANSI sequence of a colour (bright from 8 up), sent only when the colour changes. */
static void put_colour(Page& page, int colour, std::string_view sequence)
{
    if (page.colour != colour)
        page.bytes.append(sequence);
    page.colour = colour;
}

/* One player's line, as the post office colours it. */
static void put_player(Page& page, long number, const unsigned char* record)
{
    put_colour(page, 14, "\x1b[1;33m");
    char digits[24];
    page.bytes.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits));
    page.bytes.push_back(' ');
    if (record[sex_offset] == 5) {
        put_colour(page, 13, "\x1b[1;35m");
        page.bytes.append("Mermaid ");
    } else {
        put_colour(page, 9, "\x1b[1;34m");
        page.bytes.append("Merman  ");
    }
    put_colour(page, 2, "\x1b[0;32m");
    size_t length = record[0] < name_capacity ? record[0] : name_capacity;
    page.bytes.append(reinterpret_cast<const char*>(record + 1), length);
    if (record[online_offset] != 0) {
        page.bytes.append("   ");
        put_colour(page, 12, "\x1b[1;31m");
        page.bytes.append("On");
    }
    page.bytes.append("\r\n");
}

/* The page pause: the page with its "<More>" out, a key, the prompt wiped and a fresh page begun. */
static bool pause_page(Page& page)
{
    page.bytes.append("<More>");
    if (!send_all(page.bytes) || !read_key())
        return false;
    page.bytes.assign("\b\b\b\b\b\b      \b\b\b\b\b\b\f");
    page.colour = -1;
    return true;
}

/* One listing of the player file; records with names shorter than two characters are skipped. */
static bool list_players(const char* player_file, const std::string& prefix, const std::string& prompt,
                         const std::string& menu)
{
    int fd = open(player_file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    Page page{prefix};
    int lines = 0;
    long number = 0;
    static unsigned char records[record_size * records_per_read];
    ssize_t n;
    while ((n = read(fd, records, sizeof records)) >= static_cast<ssize_t>(record_size)) {
        for (size_t at = 0; at + record_size <= static_cast<size_t>(n); at += record_size, number++) {
            if (records[at] < 2)
                continue;
            put_player(page, number, records + at);
            if (++lines == page_lines) {
                lines = 0;
                if (!pause_page(page))
                    return false;
            }
        }
    }
    close(fd);
    page.bytes.append(prompt);
    return send_all(page.bytes) && read_key() && send_all(menu);
}

/* The caller's line as the door makes it: raw, no echo, a read returns each key. */
static void make_raw()
{
    struct termios raw;
    if (tcgetattr(0, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(0, TCSANOW, &raw);
    }
}

int main(int argc, char** argv)
{
    std::string_view mode = argc > 1 ? argv[1] : "";
    std::string prefix, prompt, menu;
    bool list = mode == "list" && argc == 6 && read_file(argv[3], prefix) && read_file(argv[4], prompt) &&
                read_file(argv[5], menu);
    if (!list && !(mode == "menu" && argc == 3 && read_file(argv[2], menu))) {
        std::fprintf(stderr, "usage: oqua_floor list PLAYER.DAT PREFIX PROMPT MENU | menu MENU\n");
        return 2;
    }
    make_raw();
    while (read_key()) {
        if (list ? !list_players(argv[2], prefix, prompt, menu) : !send_all(menu))
            return 1;
    }
    return 0;
}
