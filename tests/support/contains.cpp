/* The tests' check that a screen or a file holds a text. Either way it
 * carries the text it looked at, so a failure shows the screen itself
 * rather than two positions.
 */

#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

constexpr size_t shown_at_most = 16384;   // bytes of a text shown in a failure

/* The bytes as a reader can follow them: control bytes and bytes above 126 as escapes, a line feed also ends the line.
 */
static std::string readable(const std::string& bytes, bool break_lines)
{
    std::string shown;
    for (char c : bytes.substr(0, shown_at_most)) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\r')
            shown += "\\r";
        else if (byte == '\n')
            shown += break_lines ? "\\n\n" : "\\n";
        else if (byte < 32 || byte > 126) {
            char escape[5];
            snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else
            shown += c;
    }
    if (bytes.size() > shown_at_most)
        shown += "\n... and " + std::to_string(bytes.size() - shown_at_most) + " bytes more";
    return shown;
}

/* Piece stands in text exactly when wanted; the text comes with the result either way, printed when the check fails. */
testing::AssertionResult contains_when(const std::string& text, const std::string& piece, bool wanted)
{
    bool found = text.find(piece) != std::string::npos;
    testing::AssertionResult result = found == wanted ? testing::AssertionSuccess() : testing::AssertionFailure();
    return result << "\"" << readable(piece, false) << "\"" << (found ? " stands in" : " is not in") << " this text of "
                  << text.size() << " bytes:\n"
                  << readable(text, true);
}

/* Piece stands in text. */
testing::AssertionResult contains(const std::string& text, const std::string& piece)
{
    return contains_when(text, piece, true);
}

/* The golden file compared, or written when OQUA_GOLDEN_UPDATE is set. */
void expect_golden(const std::string& file, const std::string& bytes)
{
    std::string path = std::string(OQUA_GOLDEN_DIR) + "/" + file;
    const char* update = std::getenv("OQUA_GOLDEN_UPDATE");
    if (update && *update == '1') {
        write_file(path, bytes);
        return;
    }
    ASSERT_TRUE(file_exists(path)) << path << " is missing (OQUA_GOLDEN_UPDATE=1 writes it)";
    std::string golden = read_file(path);
    if (golden == bytes)
        return;
    size_t at = 0;
    while (at < golden.size() && at < bytes.size() && golden[at] == bytes[at])
        at++;
    ADD_FAILURE() << path << " differs from byte " << at << " on (golden " << golden.size() << " bytes, now "
                  << bytes.size() << "):\n  golden: " << golden.substr(at, 60)
                  << "\n  now:    " << bytes.substr(at, 60);
}
