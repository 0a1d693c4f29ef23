/* Letters: writing one to another player, the numbering of a mailbox,
 * reading it in order with its pauses and deletions, and answering. */

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/post/post_fixture.h"
#include "tests/support/nodes.h"

namespace {

class Mail : public PostWorld {
protected:
    void SetUp() override
    {
        PostWorld::SetUp();
        door_state.page_pause = false;   // as the post office has it while mail runs
    }
};

TEST_F(Mail, EscapeAtOnceStillSendsTheWritersName)
{
    play("1\r\x1b ", write_mail);
    EXPECT_EQ(read_file(module + "1.1"), "0\r\nCoral\r\n");
    std::string shown = harness_plain(harness_output());
    EXPECT_NE(shown.find("Writing Mail to Bill"), std::string::npos);
    EXPECT_NE(shown.find("Word Wrap Works Backspace=Backspace Enter=New Line Esacape=Exit/Save"), std::string::npos);
    EXPECT_NE(shown.find("Message Sent"), std::string::npos);
}

TEST_F(Mail, ALetterHoldsTheTypedLinesAfterTheWritersName)
{
    play("3\rHello Marina\r\rbye\x1b ", write_mail);
    EXPECT_EQ(read_file(module + "3.1"), "0\r\nCoral\r\nHello Marina \r\n \r\nbye\r\n");
}

TEST_F(Mail, NoLetterToOneselfNorToANumberThatIsNoPlayer)
{
    const struct {
        const char* typed;
        const char* refusal;
    } cases[] = {
        {"0\r ", "It is rather stupid to write mail to yourself!"},
        {"4\r ", "There is no player with that number."},
        {"65535\r ", "There is no player with that number."},
    };
    for (const auto& c : cases) {
        play(c.typed, write_mail);
        EXPECT_NE(harness_plain(harness_output()).find(c.refusal), std::string::npos) << c.typed;
    }
    for (const char* name : {"0.1", "4.1", "65535.1"})
        EXPECT_FALSE(file_exists(module + name)) << name;
}

TEST_F(Mail, EmptyRecipientEntryNamesPlayerZero)
{
    drop_info.player_number = 1;
    play("\r\x1b ", write_mail);
    EXPECT_EQ(read_file(module + "0.1"), "1\r\nCoral\r\n");
}

TEST_F(Mail, SavingTakesTheFirstFreeNumber)
{
    write_file(module + "2.1", letter("1", "one\r\n"));
    write_file(module + "2.3", letter("1", "three\r\n"));
    mail_buffer.lines[1] = "Coral";
    mail_buffer.lines[2] = "";
    save_mail(2);
    EXPECT_EQ(read_file(module + "2.2"), "0\r\nCoral\r\n");
    EXPECT_EQ(read_file(module + "2.1"), letter("1", "one\r\n"));
    EXPECT_EQ(read_file(module + "2.3"), letter("1", "three\r\n"));
}

TEST_F(Mail, NodesWritingAtOnceNeverShareALetter)
{
    constexpr int nodes = 4, letters_each = 25;
    run_nodes_at_once(nodes, [](int node) {
        drop_info.player_number = static_cast<uint16_t>(10 + node);   // each node has its own player on line
        for (int i = 0; i < letters_each; i++) {
            mail_buffer.lines[1] = "node " + std::to_string(node) + " letter " + std::to_string(i);
            mail_buffer.lines[2] = "";
            save_mail(3);
        }
        return 0;
    });
    std::set<std::string> texts;
    for (int k = 1; k <= nodes * letters_each; k++)
        texts.insert(read_file(module + "3." + std::to_string(k)));
    EXPECT_EQ(texts.size(), static_cast<size_t>(nodes * letters_each));
    EXPECT_FALSE(file_exists(module + "3." + std::to_string(nodes * letters_each + 1)));
}

TEST_F(Mail, LettersAreReadInOrderAndDeleted)
{
    write_file(module + "0.1", letter("1", "Bill\r\nfirst \r\n"));
    write_file(module + "0.2", letter("3", "Marina\r\nsecond \r\n"));
    play(" N N ", read_mail);
    std::string shown = harness_plain(harness_output());
    size_t first = shown.find("A Message from Bill");
    size_t second = shown.find("A Message from Marina");
    size_t none = shown.find("No mail Found!");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(shown.find("first"), second);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(second, none);
    EXPECT_NE(none, std::string::npos);
    EXPECT_EQ(count_of(shown, "Answer Y/n"), 2);
    EXPECT_FALSE(file_exists(module + "0.1"));
    EXPECT_FALSE(file_exists(module + "0.2"));
}

TEST_F(Mail, ALetterAndItsAnswerShowInYellowWithTheWritersOwnColours)
{
    write_file(module + "0.1", letter("1", "Bill\r\nhi `!there\r\nbye \r\n"));
    play(" Yok\x1b  ", read_mail);
    std::string shown = harness_coded(harness_output());
    EXPECT_NE(shown.find("`%A Message from Bill\r\n \r\n`$Bill\r\nhi `!there\r\n`$bye \r\n`%Press any key"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("`!Writing Mail to Bill\r\n"), std::string::npos);
    EXPECT_NE(shown.find(" \r\n 70 Characters per Line\r\n`$Bill\r\nhi `!there\r\n`$bye \r\nCoral\r\n"
                         "`%Word Wrap Works Backspace=Backspace Enter=New Line Esacape=Exit/Save\r\n"
                         "`!Your answer is : \r\n`%ok"),
              std::string::npos)
        << shown;
    EXPECT_EQ(read_file(module + "1.1"), "0\r\nBill\r\nhi `!there\r\nbye \r\nCoral\r\nok\r\n");
}

TEST_F(Mail, AMailboxThatDoesNotStartAtOneIsNotRead)
{
    write_file(module + "0.2", letter("1", "Bill\r\nlate \r\n"));
    play(" ", read_mail);
    std::string shown = harness_plain(harness_output());
    EXPECT_NE(shown.find("No mail Found!"), std::string::npos);
    EXPECT_EQ(shown.find("A Message from"), std::string::npos);
    EXPECT_TRUE(file_exists(module + "0.2"));
}

TEST_F(Mail, ALongLetterPausesAfterLines19_39_59And79)
{
    std::string text;
    for (int k = 1; k <= 80; k++)
        text += "row" + std::to_string(k) + "\r\n";
    write_file(module + "0.1", letter("1", text));
    play("     N ", read_mail);
    std::string shown = harness_plain(harness_output());
    for (int k : {19, 39, 59, 79}) {
        std::string pause_after = "row" + std::to_string(k) + "\r\nPress any key to continue.";
        EXPECT_NE(shown.find(pause_after), std::string::npos) << k;
    }
    EXPECT_EQ(count_of(shown, "Press any key to continue."), 6);
    EXPECT_FALSE(file_exists(module + "0.1"));
}

TEST_F(Mail, ALetterPast85LinesKeepsItsLastLinesInOnePiece)
{
    std::string text;
    for (int k = 1; k <= 90; k++)
        text += "row" + std::to_string(k) + "\r\n";
    write_file(module + "0.1", letter("1", text));
    // Pauses after lines 19, 39, 59 and 79, and again after line 89, the 39th of the text as kept.
    play("      N ", read_mail);
    // Lines 1 to 85 were read, the oldest 50 went at the 85th, lines 86 to 90 followed the 35 kept.
    EXPECT_EQ(mail_buffer.lines[1], "row51");
    EXPECT_EQ(mail_buffer.lines[35], "row85");
    EXPECT_EQ(mail_buffer.lines[40], "row90");
    EXPECT_EQ(mail_buffer.lines[41], "");
}

TEST_F(Mail, LinesLongerThan80CharactersKeepTheirFirst80)
{
    write_file(module + "0.1", letter("1", std::string(100, 'x') + "\r\nshort\r\n"));
    play(" N ", read_mail);
    EXPECT_EQ(mail_buffer.lines[1], std::string(80, 'x'));
    EXPECT_EQ(mail_buffer.lines[2], "short");
}

TEST_F(Mail, ALetterFromNoKnownPlayerIsShownDeletedAndNotAnswered)
{
    const char* files[] = {"7\r\nGhost\r\nboo \r\n", "", "many\r\nwords \r\n"};
    for (const char* contents : files) {
        write_file(module + "0.1", contents);
        play("   ", read_mail);
        std::string shown = harness_plain(harness_output());
        EXPECT_NE(shown.find("A Message from an unknown player"), std::string::npos) << contents;
        EXPECT_NE(shown.find("it cannot be answered"), std::string::npos) << contents;
        EXPECT_EQ(shown.find("Answer Y/n"), std::string::npos) << contents;
        EXPECT_NE(shown.find("No mail Found!"), std::string::npos) << contents;
        EXPECT_FALSE(file_exists(module + "0.1")) << contents;
    }
}

TEST_F(Mail, AnAnswerQuotesTheLetterAndGoesToItsSender)
{
    write_file(module + "0.1", letter("1", "Bill\r\nhello \r\n"));
    // Enter at the answer question counts as yes.
    play(" \rhi there\x1b  ", read_mail);
    EXPECT_FALSE(file_exists(module + "0.1"));
    EXPECT_EQ(read_file(module + "1.1"), "0\r\nBill\r\nhello \r\nCoral\r\nhi there\r\n");
    std::string shown = harness_plain(harness_output());
    size_t heading = shown.find("Writing Mail to Bill");
    ASSERT_NE(heading, std::string::npos);
    EXPECT_NE(shown.find(" 70 Characters per Line\r\nBill\r\nhello \r\nCoral\r\nWord Wrap Works", heading),
              std::string::npos);
    EXPECT_NE(shown.find("Your answer is : ", heading), std::string::npos);
}

TEST_F(Mail, TheLetterIsGoneBeforeTheAnswerIsAsked)
{
    write_file(module + "0.1", letter("1", "Bill\r\nhello \r\n"));
    harness_keys(" ");
    EXPECT_THROW(read_mail(), ProgramEnded);
    EXPECT_FALSE(file_exists(module + "0.1"));
    EXPECT_FALSE(file_exists(module + "1.1"));
}

}  // namespace
