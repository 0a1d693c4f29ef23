// UTF-8 as text files from other systems bring it: only well-formed characters are taken, and each one that
// code page 437 has becomes its byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"

// Literal byte strings in two tables drive the UTF-8 helpers. The first table fixes the length
// found at offset 0, where 0 means that no well-formed character starts there. The second feeds
// that length to the decoder and the code page lookup, then turns each nonzero byte back into
// UTF-8.
TEST(Utf8, OnlyWellFormedCharactersHaveALength)
{
    const struct {
        const char* what;
        // A hex escape takes in every hex digit that follows, so "\xA4" and "e" must stay separate
        // literals.
        std::string bytes;
        size_t length;
    } cases[] = {
        {"ASCII", "A", 1},
        {"n with tilde", "\xC3\xB1", 2},
        {"box drawing", "\xE2\x95\x94", 3},
        {"an emoji", "\xF0\x9F\x90\x99", 4},
        {"a stray continuation byte", "\x80", 0},
        {"a code page 437 byte",
         "\xA4"
         "e",
         0},
        {"a cut sequence", "\xE2\x95", 0},
        {"a sequence broken by ASCII",
         "\xE2"
         "A\x94",
         0},
        {"an overlong slash", "\xC0\xAF", 0},
        {"an overlong three-byte form", "\xE0\x80\xAF", 0},
        {"an overlong four-byte form", "\xF0\x80\x80\xAF", 0},
        {"a surrogate", "\xED\xA0\x80", 0},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_length_at(c.bytes, 0), c.length) << c.what;
}

TEST(Utf8, CharactersBecomeTheirCodePage437BytesAndBack)
{
    const struct {
        std::string utf8;
        uint32_t code_point;
        uint8_t cp437;   // 0: code page 437 has no such character
    } cases[] = {
        {"\xC3\xB1", 0xF1, 0xA4},    {"\xE2\x95\x94", 0x2554, 0xC9},   {"\xC2\xA0", 0xA0, 0xFF},
        {"\xE2\x82\xAC", 0x20AC, 0}, {"\xF0\x9F\x90\x99", 0x1F419, 0},
    };
    for (const auto& c : cases) {
        size_t length = utf8_length_at(c.utf8, 0);
        // For C3 B1 the payload bits give (0x03 << 6) | 0x31 = 0xF1.
        EXPECT_EQ(utf8_code_point(c.utf8, 0, length), c.code_point) << c.utf8;
        EXPECT_EQ(cp437_of_utf8(c.utf8, length), c.cp437) << c.utf8;
        // The euro sign and the emoji give 0, so they have no byte to convert back.
        if (c.cp437) {
            std::string back;
            append_cp437_utf8(back, c.cp437);
            EXPECT_EQ(back, c.utf8);
        }
    }
}
