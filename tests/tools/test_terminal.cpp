/* The sysop tools' terminal: line editing, keys, colours, and the end of the input. */

#include "tests/tools/tool_fixture.h"

#include "platform/platform.h"

using namespace std::string_literals;

using Terminal = ToolRun;

TEST_F(Terminal, LinesAreEditedAsTyped)
{
    struct Case {
        const char* typed;
        const char* line;
    } cases[] = {
        {"abc\b\bd\r", "ad"},   // Backspace
        {"abc\x7f\r", "ab"},    // DEL, the usual erase key of a Linux terminal
        {"\b\x7f"
         "a\r",
         "a"},                           // nothing to erase
        {"abc\x15xy\r", "xy"},           // Ctrl-U drops the whole line
        {"a\x01\tb\x1b\r", "ab"},        // other control keys and a lone ESC type nothing
        {"\x1b[Aa\x1b[15~b\r", "ab"},    // arrows and function keys type nothing
        {"a\x1bOPb\x1b[[Ac\r", "abc"},   // xterm's and the Linux console's F1
        {"caf\xc3\xa9\x7f\r", "caf"},    // a UTF-8 character erased whole
        {"  12 apples \n", "  12 apples "},
    };
    for (const Case& c : cases) {
        type_keys(c.typed);
        std::string line = term_read_line();
        tool_screen();
        EXPECT_EQ(line, c.line) << c.typed;
    }
}

TEST_F(Terminal, TypedCharactersAreEchoedAndErasedOnScreen)
{
    type_keys("ab\bc\r");
    term_read_line();
    EXPECT_EQ(tool_screen(), "ab\b \bc\r\n");
}

TEST_F(Terminal, EnterIsThirteenWhateverTheLineEnd)
{
    type_keys("\r\nx\ny\r\rz\r\0w\x1b\r"s);
    std::string keys;
    for (int key; (key = term_read_key()) != -1;)
        keys += std::to_string(key) + " ";
    tool_screen();
    EXPECT_EQ(keys, "13 120 13 121 13 13 122 13 119 27 13 ");
}

TEST_F(Terminal, ALineAfterCrLfStartsClean)
{
    type_keys("one\r\ntwo\r\n");
    std::string first = term_read_line();
    std::string second = term_read_line();
    tool_screen();
    EXPECT_EQ(first, "one");
    EXPECT_EQ(second, "two");
}

TEST_F(Terminal, ALineHoldsAtMost255Characters)
{
    type_keys(std::string(300, 'x') + "\b\r");
    std::string line = term_read_line();
    tool_screen();
    EXPECT_EQ(line, std::string(254, 'x'));
}

TEST_F(Terminal, TheEndOfTheInputIsReported)
{
    type_keys("ab");
    std::string line = term_read_line();
    bool ended_after_line = term_input_ended();
    int key = term_read_key();
    tool_screen();
    EXPECT_EQ(line, "ab");
    EXPECT_TRUE(ended_after_line);
    EXPECT_EQ(key, -1);

    type_keys("x");
    EXPECT_FALSE(term_input_ended());
    int upper = term_read_upper_key();
    tool_screen();
    EXPECT_EQ(upper, 'X');
}

TEST_F(Terminal, PcColoursBecomeAnsiColours)
{
    struct Case {
        int colour;
        const char* sequence;
    } cases[] = {
        {2, "\x1b[0;32m"}, {10, "\x1b[1;32m"}, {1, "\x1b[0;34m"}, {4, "\x1b[0;31m"},
        {6, "\x1b[0;33m"}, {14, "\x1b[1;33m"}, {3, "\x1b[0;36m"}, {15, "\x1b[1;37m"},
    };
    for (const Case& c : cases) {
        type_keys("");
        term_colour(c.colour);
        EXPECT_EQ(tool_screen(), c.sequence) << c.colour;
    }
}
