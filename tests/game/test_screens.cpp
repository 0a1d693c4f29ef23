// The screen conventions every menu shares.

#include <gtest/gtest.h>

#include "game/game.h"
#include "tests/support/harness.h"

// Calls the shared number, title, prompt and key helpers and compares what they return or send
// with exact text. The output tests begin with harness_reset, so nothing from an earlier test is
// in the capture, and mostly compare it with the colour codes taken out by harness_plain.
TEST(FormatThousands, PutsACommaBeforeEveryGroupOfThree)
{
    struct Case {
        int32_t value;
        const char* text;
    };
    // The sign must not count as a digit, or -999 would gain a comma. The lowest value has no
    // positive counterpart in 32 bits, so negating it first would overflow.
    const Case cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {12345, "12,345"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {2147483647, "2,147,483,647"},
        {-5, "-5"},
        {-999, "-999"},
        {-1000, "-1,000"},
        {-2147483647 - 1, "-2,147,483,648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_thousands(c.value), c.text) << c.value;
}

TEST(PrintCentred, PadsByHalfTheRoomLeftCountingColourCodes)
{
    struct Case {
        std::string title;
        size_t pad;
    };
    // The pad is half of 80 less the raw length, rounded down. The menu title has 14 visible
    // characters and a 2-character code, so (80 - 16) / 2 = 32; from 79 characters on it is zero.
    const Case cases[] = {
        {"`!OQUA Main Menu", 32},
        {"", 40},
        {"x", 39},
        {std::string(78, 'x'), 1},
        {std::string(79, 'x'), 0},
        {std::string(80, 'x'), 0},
        {std::string(90, 'x'), 0},
    };
    for (const Case& c : cases) {
        harness_reset();
        print_centred(c.title);
        std::string plain = harness_plain(harness_output());
        // The code counted towards the pad but is gone from the plain output, so it is taken off
        // the expected text too.
        std::string shown = c.title;
        if (shown.rfind("`!", 0) == 0)
            shown = shown.substr(2);
        EXPECT_EQ(plain, std::string(c.pad, ' ') + shown + "\r\n") << c.title.size();
    }
}

TEST(PrintSeparator, IsSeventyNineCharactersOfDashAndEquals)
{
    harness_reset();
    print_separator();
    std::string rule;
    for (int i = 0; i < 39; i++)
        rule += "-=";
    EXPECT_EQ(harness_plain(harness_output()), rule + "-\r\n");
}

TEST(MenuPrompt, NamesTheHandleAndShowsTheDefaultKey)
{
    harness_reset();
    drop_info.handle = "Marina";
    show_menu_prompt('Q');
    EXPECT_EQ(harness_plain(harness_output()), " \r\nState your wish Marina : <Q> \r\n");
}

TEST(MenuChoice, IsTheMarkerThenTheText)
{
    harness_reset();
    show_choice('V', " `!V`3iew Character");
    EXPECT_EQ(harness_plain(harness_output()), "<V> View Character\r\n");
}

TEST(ReadMenuKey, UpperCasesAndLetsEnterStandForTheDefault)
{
    harness_reset();
    // Each read takes one key from this queue, so the five keys must stay in step with the five
    // calls below.
    harness_keys("q\rZ\r7");
    EXPECT_EQ(read_menu_key('Y'), 'Q');
    EXPECT_EQ(read_menu_key('Y'), 'Y');
    EXPECT_EQ(read_menu_key(0), 'Z');
    // A default of 0 means there is none, and Enter comes through as itself.
    EXPECT_EQ(read_menu_key(0), '\r');
    EXPECT_EQ(read_menu_key('Y'), '7');
}

TEST(ShowTitle, ClearsTheScreenThenCentresTheTitleOverTheRuleAndABlankLine)
{
    harness_reset();
    write_line("the screen before");
    // Reading the output also empties it, so the next read holds only what show_title sent.
    harness_output();
    show_title("`!Water Pixie Stand");
    std::string sent = harness_output();
    // The form feed that clears the screen has to be the very first byte, or it would wipe part of
    // the title.
    EXPECT_EQ(sent.find('\x0c'), 0u);
    std::string rule;
    for (int i = 0; i < 39; i++)
        rule += "-=";
    EXPECT_EQ(harness_plain(sent), std::string(30, ' ') + "Water Pixie Stand\r\n" + rule + "-\r\n \r\n");
}
