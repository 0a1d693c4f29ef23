// Hostile letters: no number line, a number that names no player, binary
// bytes, and lines far longer than a letter's 80 characters.

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "tests/post/post_fixture.h"

namespace {

using namespace std::string_literals;

class HostileMail : public PostWorld {
  protected:
    void SetUp() override
    {
        // The base set-up runs first because it resets the harness and builds the directories;
        // page_pause is set after it so that nothing in that set-up has the last word.
        PostWorld::SetUp();
        door_state.page_pause = false;   // as the post office has it while mail runs
    }
};

struct NamelessLetter {
    const char* what;
    // A std::string rather than a char pointer, because the binary case begins with a zero byte;
    // the s suffix on its literal keeps the full length.
    std::string bytes;
    const char* shown;   // a line of the letter that is still shown
};

void PrintTo(const NamelessLetter& c, std::ostream* os)
{
    *os << c.what;
}

class HostileLetter : public HostileMail, public ::testing::WithParamInterface<NamelessLetter> {};

TEST_P(HostileLetter, IsShownFromAnUnknownPlayerDeletedAndNotAnswered)
{
    write_file(module + "0.1", GetParam().bytes);
    // The first space passes the pause after the letter and the last one the pause after "No mail
    // Found!"; the middle one falls where a known sender's letter would take the answer.
    play("   ", read_mail);
    std::string shown = harness_plain(harness_output());
    EXPECT_TRUE(contains(shown, "A Message from an unknown player"));
    EXPECT_TRUE(contains(shown, GetParam().shown));
    EXPECT_FALSE(contains(shown, "Answer Y/n"));
    EXPECT_TRUE(contains(shown, "No mail Found!"));
    EXPECT_FALSE(file_exists(module + "0.1"));
}

// The empty letter has no line of its own to look for, so it names the closing notice. "1 and
// more" starts with Bill's number and still counts as unknown: the whole line has to be a number.
INSTANTIATE_TEST_SUITE_P(
    Letters, HostileLetter,
    ::testing::Values(NamelessLetter{"empty", "", "No mail Found!"},
                      NamelessLetter{"text_first", "Hello Coral\r\nHow are you?\r\n", "How are you?"},
                      NamelessLetter{"no_such_player", "99\r\nFrom far away\r\n", "From far away"},
                      NamelessLetter{"negative", "-1\r\nBelow zero\r\n", "Below zero"},
                      NamelessLetter{"binary", "\x00\xFF\x1b\r\nafter noise\r\n"s, "after noise"},
                      NamelessLetter{"number_and_more", "1 and more\r\nSigned oddly\r\n", "Signed oddly"}),
    [](const ::testing::TestParamInfo<NamelessLetter>& info) { return std::string(info.param.what); });

TEST_F(HostileMail, AnEndlessLineIsShownAndQuotedInItsFirst80Characters)
{
    std::string endless(10000, 'w');
    write_file(module + "0.1", letter("1", "Bill \r\n" + endless + "\r\nBye \r\n"));
    // Space passes the pause, Y answers, Escape ends the answer with nothing typed, and two spaces
    // pass the pauses after sending and after the last letter.
    play(" Y\x1b  ", read_mail);
    std::string shown = harness_plain(harness_output());
    EXPECT_TRUE(contains(shown, std::string(80, 'w') + "\r\n"));
    // No run of 81 anywhere proves that the other 9,920 characters are dropped and not wrapped
    // onto a second line.
    EXPECT_FALSE(contains(shown, std::string(81, 'w')));
    EXPECT_EQ(read_file(module + "1.1"), "0\r\nBill \r\n" + std::string(80, 'w') + "\r\nBye \r\nCoral\r\n");
}

}   // namespace
