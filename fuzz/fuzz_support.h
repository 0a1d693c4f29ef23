// What the fuzz targets share: a simple second reading of the number rule,
// files kept in memory, and the screen's one lasting promise.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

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

/* A file that lives in memory, opened by the game through its /proc name. */
inline int memory_file()
{
    int fd = memfd_create("oqua-fuzz", 0);
    if (fd < 0)
        abort();
    return fd;
}

/* The name under which the memory file opens like any other. */
inline std::string memory_file_path(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

/* The memory file holds exactly these bytes. */
inline void fill_memory_file(int fd, const uint8_t* data, size_t size)
{
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        abort();
}

/* Every byte of the memory file. */
inline std::string memory_file_bytes(int fd)
{
    std::string bytes;
    char block[4096];
    off_t offset = 0;
    ssize_t got;
    while ((got = pread(fd, block, sizeof block, offset)) > 0) {
        bytes.append(block, static_cast<size_t>(got));
        offset += got;
    }
    return bytes;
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
