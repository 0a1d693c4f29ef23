// A hostile played-today registry: OQUA.log holding a megabyte of noise.

#include <gtest/gtest.h>

#include <string>

#include "game/town/town.h"
#include "tests/game/game_fixture.h"

namespace {

/* A megabyte of noise that never holds the line "7". */
std::string noise()
{
    std::string bytes;
    uint32_t state = 2024;
    while (bytes.size() < 1024 * 1024) {
        state = state * 1664525u + 1013904223u;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

/* The registry as the rebuild writes it back: each line cut to 255 characters and ended by CR LF. */
std::string rebuilt_lines(const std::string& bytes)
{
    std::string text;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        EXPECT_NE(line, "7");
        text += line.substr(0, 255) + "\r\n";
        start = end == std::string::npos ? bytes.size() : end + 1;
    }
    return text;
}

TEST(HostileRegistry, AMegabyteOfNoiseIsCarriedAsLinesAndThePlayerIsAdded)
{
    TinyWorld world = tiny_world(7);
    int year, month, day;
    local_date(year, month, day);
    write_file(world.module + "OQUADate.fil", date_text(year, month, day) + "\r\n");
    std::string registry = noise();
    write_file(world.module + "OQUA.log", registry);

    EXPECT_FALSE(has_played_today());
    EXPECT_EQ(read_file(world.module + "OQUA.log"), rebuilt_lines(registry));
    record_played_today();
    EXPECT_EQ(read_file(world.module + "OQUA.log"), rebuilt_lines(registry) + "7\r\n");
    EXPECT_TRUE(has_played_today());
    EXPECT_EQ(leftovers(world.module), std::vector<std::string>{});
}

}   // namespace
