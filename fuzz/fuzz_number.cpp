/* Numbers from arbitrary text: convert_number agrees with a plain second
   reading of the rule, and a number the caller types comes back from
   read_long, read_integer and read_word as the rule and their ranges say. */

#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tests/support/harness.h"

constexpr size_t line_capacity = dos_string_length;

/* The line read_line makes of these keys: NUL is no key, BS and the caller's DEL take one back, the
 * unprintable read as ".". */
static std::string typed_line(const std::string& keys)
{
    std::string line;
    for (char key : keys) {
        uint8_t c = static_cast<uint8_t>(key);
        if (c == 0)
            continue;
        if (c == 8 || c == 127) {
            if (!line.empty())
                line.pop_back();
            continue;
        }
        if (c != 9 && (c < 32 || c > 126))
            c = '.';
        if (line.size() < line_capacity)
            line += static_cast<char>(c);
    }
    return line;
}

/* The value a reader gives for a typed line: the rule's number when it lies in the reader's range, else 0. */
static int32_t expected_reading(const std::string& line, int32_t low, int32_t high)
{
    int32_t value;
    reference_number(line, value);
    return value < low || value > high ? 0 : value;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    int32_t value, expected;
    bool converted = convert_number(text, value);
    if (converted != reference_number(text, expected) || value != expected)
        abort();
    if (size == 0)
        return 0;

    // The first byte chooses the reader; the rest up to the first CR or LF (a LF alone is Enter too) is typed,
    // then Enter.
    size_t enter = text.find_first_of("\r\n", 1);
    std::string keys = text.substr(1, enter == std::string::npos ? std::string::npos : enter - 1);
    std::string line = typed_line(keys);
    harness_reset();
    harness_keys(keys + "\r");
    int32_t got;
    switch (data[0] % 3) {
    case 0:
        got = read_long();
        expected = expected_reading(line, INT32_MIN, INT32_MAX);
        break;
    case 1:
        got = read_integer();
        expected = expected_reading(line, -32768, 32767);
        break;
    default:
        got = read_word();
        expected = expected_reading(line, 0, 65535);
        break;
    }
    if (got != expected)
        abort();
    return 0;
}
