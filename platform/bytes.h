// Little-endian fields of fixed-offset file records.
#pragma once

#include <cstdint>
#include <string>

inline int16_t get_i16(const uint8_t* p)
{
    // Bytes FF FF give 65535, which the cast turns into -1.
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
inline int32_t get_i32(const uint8_t* p)
{
    // Each byte is made unsigned first, as a top byte of 0x80 or more would otherwise shift into
    // an int's sign bit.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void put_i16(uint8_t* p, int16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
inline void put_i32(uint8_t* p, int32_t v)
{
    // Unsigned, so the shifts bring in zeros: -2 is stored as FE FF FF FF.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

/* A length-prefixed string of the given capacity; a length byte beyond it reads as the capacity. */
inline std::string get_short_string(const uint8_t* p, int capacity)
{
    int length = p[0] > capacity ? capacity : p[0];
    return std::string(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(length));
}
// Bytes after the text keep their old content, so a caller that wants them zero clears the field
// first.
inline void put_short_string(uint8_t* p, const std::string& text, int capacity)
{
    size_t length = text.size() > static_cast<size_t>(capacity) ? static_cast<size_t>(capacity) : text.size();
    // One byte holds the length, so capacity must not exceed 255.
    p[0] = static_cast<uint8_t>(length);
    for (size_t i = 0; i < length; i++)
        p[1 + i] = static_cast<uint8_t>(text[i]);
}
