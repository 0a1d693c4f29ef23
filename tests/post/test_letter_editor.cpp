/* The line editor of letters: typing, Backspace, Enter and Escape, word wrap
 * at 70 characters, the redraw near the bottom and the 85-line overflow. */

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/post/post_fixture.h"

namespace {

/* A new letter's buffer: the writer's name in line 1, typing from line 2 on a clear screen, no "<More>". */
void start_letter()
{
    door_state.page_pause = false;
    // mail_buffer is global and keeps what an earlier test left, and the tests check that the line
    // after the typed ones is empty.
    for (std::string& line : mail_buffer.lines)
        line.clear();
    mail_buffer.lines[1] = "Coral";
    clear_screen();
}

struct EditorCase {
    const char* what;
    std::string keys;
    std::vector<std::string> stored;   // lines 2 onward; the line after them is empty
    uint16_t line_after;               // n on return
};

void PrintTo(const EditorCase& c, std::ostream* os)
{
    *os << c.what;
}

/* A case's name for the test list: its description with every other character than letters and digits dropped. */
std::string case_name(const ::testing::TestParamInfo<EditorCase>& info)
{
    // Test names may hold only letters, digits and underscores, and must differ within the suite.
    // "Escape at once" becomes EscapeAtOnce: each dropped character makes the next kept one a
    // capital.
    std::string name;
    bool capital = true;
    for (const char* p = info.param.what; *p; p++) {
        if (isalnum(static_cast<unsigned char>(*p))) {
            name += capital ? static_cast<char>(toupper(static_cast<unsigned char>(*p))) : *p;
            capital = false;
        } else {
            capital = true;
        }
    }
    return name;
}

class LetterEditor : public PostWorld, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(LetterEditor, StoresWhatWasTyped)
{
    const EditorCase& c = GetParam();
    start_letter();
    // n goes in as the first line to fill and comes back as the line the editor stood on when
    // Escape was typed.
    uint16_t n = 2;
    play(c.keys, [&] { edit_message(n); });
    for (size_t i = 0; i < c.stored.size(); i++)
        EXPECT_EQ(mail_buffer.lines[2 + i], c.stored[i]) << c.what << ", line " << 2 + i;
    // The line after the last stored one must be empty, since an empty line ends a letter when it
    // is saved.
    EXPECT_EQ(mail_buffer.lines[2 + c.stored.size()], "") << c.what;
    EXPECT_EQ(mail_buffer.lines[1], "Coral") << c.what;
    EXPECT_EQ(n, c.line_after) << c.what;
}

// a29, a space and b41 make 29 + 1 + 41 = 71 characters, one more than a line takes, so the wrap
// comes exactly on the last b.
const std::string a29(29, 'a'), b41(41, 'b'), c70(70, 'c'), c71(71, 'c');

// Enter stores the line with one space added, while Escape stores it as typed. At the 71st
// character the line is cut at its last space, which is dropped: "ab cd " and 65 e's give "ab cd"
// and the e's. With no space all 71 characters stay, and n still moves on to 3.
INSTANTIATE_TEST_SUITE_P(
    Keys, LetterEditor,
    ::testing::Values(
        EditorCase{"Escape at once", "\x1b", {}, 2},
        EditorCase{"Enter on an empty line stores a space", "\rab\x1b", {" ", "ab"}, 3},
        EditorCase{"71 characters, the only space at 30", a29 + " " + b41 + "\x1b", {a29, b41}, 3},
        EditorCase{"71 characters without a space", c71 + "\x1b", {c71}, 3},
        EditorCase{"70 characters and Enter", c70 + "\rz\x1b", {c70 + " ", "z"}, 3},
        EditorCase{"a space as the 71st character", c70 + " z\x1b", {c70, "z"}, 3},
        EditorCase{"the last space is the one cut at",
                   "ab cd " + std::string(65, 'e') + "\x1b",
                   {"ab cd", std::string(65, 'e')},
                   3},
        EditorCase{"32 to 126 are printable, Tab and other control keys are not", " a~\tb\x01\x03\x1b", {" a~b"}, 2},
        EditorCase{"the caller's DEL is Backspace",
                   "ab\x7f\x7f"
                   "c\x7f"
                   "d\x1b",
                   {"d"},
                   2},
        EditorCase{"Backspace on an empty line does nothing", "\b\bab\bc\x1b", {"ac"}, 2},
        EditorCase{"Backspace never reaches into a stored line", "ab\r\b\bc\x1b", {"ab ", "c"}, 3}),
    case_name);

TEST_F(PostWorld, ADeleteFromTheConsoleIsNoCharacterOfTheLetter)
{
    start_letter();
    uint16_t n = 2;
    // The literal is in two pieces because b is a hex digit and would be read as part of the
    // escape before it.
    harness_local_keys("a\x7f"
                       "b");   // a console whose erase key is not DEL passes DEL on as it is
    // The Escape comes from the caller's side and ends the letter once the console's keys are
    // taken.
    play("\x1b", [&] { edit_message(n); });
    EXPECT_EQ(mail_buffer.lines[2], "ab");
    EXPECT_EQ(screen_row_text(1).substr(0, 3), "ab ");
}

TEST_F(PostWorld, WrapWipesTheCarriedWordAndGoesOnBelow)
{
    start_letter();
    uint16_t n = 2;
    // The last b is the 71st character and causes the wrap, so the x is already typed on the new
    // line behind the carried word.
    play(a29 + " " + b41 + "x\x1b", [&] { edit_message(n); });
    EXPECT_EQ(screen_row_text(1), a29 + std::string(51, ' '));
    EXPECT_EQ(screen_row_text(2), b41 + "x" + std::string(38, ' '));
    std::string sent = harness_output();
    // The cursor goes to row 1, column 30, just after the 29 a's, and 50 spaces wipe columns 30 to
    // 79. Column 80 is left alone, so the wipe cannot push the cursor onto the next row.
    EXPECT_TRUE(contains(sent, "\x1b[1;30f" + std::string(50, ' ') + "\r\n" + b41 + "x"));
    EXPECT_EQ(mail_buffer.lines[3], b41 + "x");
}

TEST_F(PostWorld, NearTheBottomTheLastElevenLinesAreDrawnAgain)
{
    start_letter();
    std::string keys;
    for (int k = 2; k <= 21; k++)
        keys += "L" + std::to_string(k) + "\r";
    uint16_t n = 2;
    play(keys + "Z\x1b", [&] { edit_message(n); });
    EXPECT_EQ(screen_row_text(1).substr(0, 4), "L12 ");
    EXPECT_EQ(screen_row_text(10).substr(0, 4), "L21 ");
    EXPECT_EQ(screen_row_text(11), std::string(80, ' '));
    EXPECT_EQ(screen_row_text(12).substr(0, 2), "Z ");
    EXPECT_EQ(n, 22);
}

TEST_F(PostWorld, PastLine85TheOldestFiftyLinesGo)
{
    start_letter();
    std::string keys;
    for (int k = 2; k <= 85; k++)
        keys += "L" + std::to_string(k) + "\r";
    uint16_t n = 2;
    play(keys + "Z\x1b", [&] { edit_message(n); });
    EXPECT_EQ(n, 36);
    EXPECT_EQ(mail_buffer.lines[1], "L51 ");
    EXPECT_EQ(mail_buffer.lines[35], "L85 ");
    EXPECT_EQ(mail_buffer.lines[36], "Z");
    EXPECT_EQ(mail_buffer.lines[37], "");
    EXPECT_EQ(mail_buffer.lines[51], "");
    // The Z typed after the overflow's redraw stays in sight when the editor draws its last lines again.
    EXPECT_EQ(screen_row_text(10).substr(0, 4), "L85 ");
    EXPECT_EQ(screen_row_text(12).substr(0, 2), "Z ");
}

struct WrapCase {
    std::string line, kept, carried;
    // The place of the space cut at, counted from 1, or 0 when the line has none: "abc def" gives
    // 4.
    uint16_t position;
};

TEST(WrapLine, CutsAtTheLastSpace)
{
    const WrapCase cases[] = {
        {"abc def", "abc", "def", 4}, {"abc def ghi", "abc def", "ghi", 8},
        {"abcdef", "abcdef", "", 0},  {"abc ", "abc", "", 4},
        {" abc", "", "abc", 1},
    };
    for (const WrapCase& c : cases) {
        // Carried and position start with values no case expects, so a wrap that leaves either
        // untouched fails, as "abcdef" would if carried were not emptied.
        std::string line = c.line, carried = "old";
        uint16_t position = 99;
        wrap_line(line, carried, position);
        EXPECT_EQ(line, c.kept) << c.line;
        EXPECT_EQ(carried, c.carried) << c.line;
        EXPECT_EQ(position, c.position) << c.line;
    }
}

TEST(DropOldestLines, MovesTheSecondHalfUp)
{
    // Each line holds its own number, so a line found after the move tells where it came from.
    for (int i = 1; i <= mail_lines; i++)
        mail_buffer.lines[i] = "n" + std::to_string(i);
    drop_oldest_lines();
    EXPECT_EQ(mail_buffer.lines[1], "n51");
    EXPECT_EQ(mail_buffer.lines[50], "n100");
    // The lines that moved up must not also remain in their old places, or they would appear twice
    // in the letter.
    for (int i = 51; i <= mail_lines; i++)
        EXPECT_EQ(mail_buffer.lines[i], "") << i;
}

}   // namespace
