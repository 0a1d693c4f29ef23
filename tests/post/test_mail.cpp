/* Letters: writing one to another player, the numbering of a mailbox,
 * reading it in order with its pauses and deletions, and answering. */

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/post/post_fixture.h"
#include "tests/support/nodes.h"

namespace {

// A letter is a file in the module directory named after its recipient and its number, so "1.2" is
// Bill's second. Its first line is the sender's number and the text follows. The tests feed keys
// to write_mail and read_mail, then compare the screen and these files.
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
    // "1" and Enter choose Bill, Escape closes the editor at once and the space passes the pause
    // after sending.
    play("1\r\x1b ", write_mail);
    EXPECT_EQ(read_file(module + "1.1"), "0\r\nCoral\r\n");
    std::string shown = harness_plain(harness_output());
    EXPECT_TRUE(contains(shown, "Writing Mail to Bill"));
    EXPECT_TRUE(contains(shown, "Word Wrap Works Backspace=Backspace Enter=New Line Esacape=Exit/Save"));
    EXPECT_TRUE(contains(shown, "Message Sent"));
}

TEST_F(Mail, ALetterHoldsTheTypedLinesAfterTheWritersName)
{
    play("3\rHello Marina\r\rbye\x1b ", write_mail);
    // Enter adds a space to the line it ends, so the empty line is stored as a single space;
    // "bye", ended by Escape, gets none.
    EXPECT_EQ(read_file(module + "3.1"), "0\r\nCoral\r\nHello Marina \r\n \r\nbye\r\n");
}

TEST_F(Mail, NoLetterToOneselfNorToANumberThatIsNoPlayer)
{
    // The caller is player 0, the file holds players 0 to 3, so 4 is the first number past the
    // end, and 65535 is the largest a 16-bit number holds.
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
        EXPECT_TRUE(contains(harness_plain(harness_output()), c.refusal)) << c.typed;
    }
    for (const char* name : {"0.1", "4.1", "65535.1"})
        EXPECT_FALSE(file_exists(module + name)) << name;
}

TEST_F(Mail, EmptyRecipientEntryNamesPlayerZero)
{
    // The caller becomes player 1 because an empty entry counts as 0, which would otherwise be
    // refused as a letter to oneself. Only the number changes: the handle is still "Coral", hence
    // "1" above "Coral" in the file.
    drop_info.player_number = 1;
    play("\r\x1b ", write_mail);
    EXPECT_EQ(read_file(module + "0.1"), "1\r\nCoral\r\n");
}

TEST_F(Mail, SavingTakesTheFirstFreeNumber)
{
    write_file(module + "2.1", letter("1", "one\r\n"));
    // Number 2 is left free between two taken ones, which tells the first free number apart from
    // one past the highest.
    write_file(module + "2.3", letter("1", "three\r\n"));
    mail_buffer.lines[1] = "Coral";
    // An empty line ends the letter, so whatever an earlier test left further down the buffer is
    // not saved.
    mail_buffer.lines[2] = "";
    save_mail(2);
    EXPECT_EQ(read_file(module + "2.2"), "0\r\nCoral\r\n");
    EXPECT_EQ(read_file(module + "2.1"), letter("1", "one\r\n"));
    EXPECT_EQ(read_file(module + "2.3"), letter("1", "three\r\n"));
}

/* Every number of a mailbox taken, most of them links to a few letters so the directory stays small on disk
 * (a file system allows some 65,000 links to one file). */
static void fill_mailbox(const std::string& module, int owner)
{
    // Kept below the link limit, this makes two real files for 65,535 names: letter 1, linked by 2
    // to 50000, and letter 50001, linked by the rest.
    constexpr int links_each = 50000;
    std::string first;
    for (int k = 1; k <= 65535; k++) {
        std::string name = module + std::to_string(owner) + "." + std::to_string(k);
        // True for k = 1 and k = 50001, where a new file is written for the following names to
        // link to.
        if (k % links_each == 1) {
            first = name;
            write_file(first, letter("1", "Bill\r\nagain \r\n"));
        } else {
            // A failed ASSERT returns from this helper only; the test that called it runs on with
            // the mailbox partly filled.
            ASSERT_EQ(link(first.c_str(), name.c_str()), 0) << name;
        }
    }
}

TEST_F(Mail, AFullMailboxRefusesTheLetterWhichStaysTheWritersDraft)
{
    fill_mailbox(module, 1);
    play("1\rSee you at the reef\x1b ", write_mail);
    std::string shown = harness_plain(harness_output());
    EXPECT_TRUE(contains(shown, "That mailbox is full!  Your letter was not sent.\r\n"));
    EXPECT_FALSE(contains(shown, "Message Sent"));
    // The draft is named after the writer, not the recipient, and has the form of a letter: number
    // line, name, text.
    EXPECT_EQ(read_file(module + "0.new"), "0\r\nCoral\r\nSee you at the reef\r\n");
    // The last letter is compared as well, so a refusal that wrote over number 65535 would be
    // noticed.
    EXPECT_EQ(read_file(module + "1.65535"), letter("1", "Bill\r\nagain \r\n"));

    // An answer to a full mailbox is refused the same way; the letter answered is gone as ever.
    write_file(module + "0.1", letter("1", "Bill\r\nhello \r\n"));
    // Space, Y, the answer and Escape, then one space for the refusal and one for "No mail
    // Found!".
    play(" Yfine\x1b  ", read_mail);
    shown = harness_plain(harness_output());
    EXPECT_TRUE(contains(shown, "That mailbox is full!  Your letter was not sent.\r\n"));
    EXPECT_FALSE(file_exists(module + "0.1"));
    // There is one draft for each writer, so the refused answer has taken the place of the letter
    // refused before it.
    EXPECT_EQ(read_file(module + "0.new"), "0\r\nBill\r\nhello \r\nCoral\r\nfine\r\n");
}

TEST_F(Mail, NodesWritingAtOnceNeverShareALetter)
{
    constexpr int nodes = 4, letters_each = 25;
    run_nodes_at_once(nodes, [](int node) {
        drop_info.player_number = static_cast<uint16_t>(10 + node);   // each node has its own player on line
        for (int i = 0; i < letters_each; i++) {
            // Node and letter number make each of the 100 texts different, which the count of
            // distinct texts below relies on.
            mail_buffer.lines[1] = "node " + std::to_string(node) + " letter " + std::to_string(i);
            mail_buffer.lines[2] = "";
            save_mail(3);
        }
        return 0;
    });
    std::set<std::string> texts;
    for (int k = 1; k <= nodes * letters_each; k++)
        texts.insert(read_file(module + "3." + std::to_string(k)));
    // If two nodes took the same number, one letter would replace the other and fewer than 4 * 25
    // = 100 different texts would be found.
    EXPECT_EQ(texts.size(), static_cast<size_t>(nodes * letters_each));
    // Together with the count, this shows that the numbers run from 1 to 100 without a gap.
    EXPECT_FALSE(file_exists(module + "3." + std::to_string(nodes * letters_each + 1)));
}

TEST_F(Mail, LettersAreReadInOrderAndDeleted)
{
    write_file(module + "0.1", letter("1", "Bill\r\nfirst \r\n"));
    write_file(module + "0.2", letter("3", "Marina\r\nsecond \r\n"));
    // Each letter takes a space for its pause and N for its answer question; the last space passes
    // the pause after "No mail Found!".
    play(" N N ", read_mail);
    std::string shown = harness_plain(harness_output());
    const std::string first = "A Message from Bill", second = "A Message from Marina", none = "No mail Found!";
    ASSERT_TRUE(contains(shown, first));
    ASSERT_TRUE(contains(shown, second));
    EXPECT_TRUE(contains(shown, none));
    // The first letter's text must come before the second one's heading, so the letters are shown
    // one after the other and not only headed in order.
    EXPECT_LT(shown.find("first"), shown.find(second));
    EXPECT_LT(shown.find(second), shown.find(none));
    EXPECT_EQ(count_of(shown, "Answer Y/n"), 2);
    EXPECT_FALSE(file_exists(module + "0.1"));
    EXPECT_FALSE(file_exists(module + "0.2"));
}

TEST_F(Mail, ALetterAndItsAnswerShowInYellowWithTheWritersOwnColours)
{
    write_file(module + "0.1", letter("1", "Bill\r\nhi `!there\r\nbye \r\n"));
    play(" Yok\x1b  ", read_mail);
    std::string shown = harness_coded(harness_output());
    // The writer's `! changes the colour in the middle of a line, and the next line starts with `$
    // again, so a colour does not run on past the line it was typed in.
    EXPECT_TRUE(contains(shown, "`%A Message from Bill\r\n \r\n`$Bill\r\nhi `!there\r\n`$bye \r\n`%Press any key"));
    EXPECT_TRUE(contains(shown, "`!Writing Mail to Bill\r\n"));
    EXPECT_TRUE(contains(shown, " \r\n 70 Characters per Line\r\n`$Bill\r\nhi `!there\r\n`$bye \r\nCoral\r\n"
                                "`%Word Wrap Works Backspace=Backspace Enter=New Line Esacape=Exit/Save\r\n"
                                "`!Your answer is : \r\n`%ok"));
    // Colour codes are saved as the characters typed, so the quoted letter carries them on to its
    // next reader.
    EXPECT_EQ(read_file(module + "1.1"), "0\r\nBill\r\nhi `!there\r\nbye \r\nCoral\r\nok\r\n");
}

TEST_F(Mail, AMailboxThatDoesNotStartAtOneIsNotRead)
{
    write_file(module + "0.2", letter("1", "Bill\r\nlate \r\n"));
    // Reading starts at number 1 and stops at the first number missing, so one space, for the
    // closing notice, is enough.
    play(" ", read_mail);
    std::string shown = harness_plain(harness_output());
    EXPECT_TRUE(contains(shown, "No mail Found!"));
    EXPECT_FALSE(contains(shown, "A Message from"));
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
        EXPECT_TRUE(contains(shown, pause_after)) << k;
    }
    // Four pauses within the letter, one at its end and one after "No mail Found!".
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
    // Three ways to have no sender: a number past the four players, an empty file, and a word
    // where the number belongs.
    const char* files[] = {"7\r\nGhost\r\nboo \r\n", "", "many\r\nwords \r\n"};
    for (const char* contents : files) {
        write_file(module + "0.1", contents);
        play("   ", read_mail);
        std::string shown = harness_plain(harness_output());
        EXPECT_TRUE(contains(shown, "A Message from an unknown player")) << contents;
        EXPECT_TRUE(contains(shown, "it cannot be answered")) << contents;
        EXPECT_FALSE(contains(shown, "Answer Y/n")) << contents;
        EXPECT_TRUE(contains(shown, "No mail Found!")) << contents;
        EXPECT_FALSE(file_exists(module + "0.1")) << contents;
    }
}

TEST_F(Mail, AnAnswerQuotesTheLetterAndGoesToItsSender)
{
    write_file(module + "0.1", letter("1", "Bill\r\nhello \r\n"));
    // Enter at the answer question counts as yes.
    play(" \rhi there\x1b  ", read_mail);
    EXPECT_FALSE(file_exists(module + "0.1"));
    // The answer carries the caller's number, then the letter quoted without its own number line,
    // the caller's name and the new text.
    EXPECT_EQ(read_file(module + "1.1"), "0\r\nBill\r\nhello \r\nCoral\r\nhi there\r\n");
    std::string shown = harness_plain(harness_output());
    ASSERT_TRUE(contains(shown, "Writing Mail to Bill"));
    // The search starts at the heading because the letter's text was already on the screen once,
    // when it was read.
    size_t heading = shown.find("Writing Mail to Bill");
    EXPECT_TRUE(
        contains(shown.substr(heading), " 70 Characters per Line\r\nBill\r\nhello \r\nCoral\r\nWord Wrap Works"));
    EXPECT_TRUE(contains(shown.substr(heading), "Your answer is : "));
}

TEST_F(Mail, TheLetterIsGoneBeforeTheAnswerIsAsked)
{
    write_file(module + "0.1", letter("1", "Bill\r\nhello \r\n"));
    // The keys are set directly, not through play, because here they are meant to run out: the one
    // space passes the letter's pause and the answer question finds none. The exception then shows
    // the files as they stand at that question.
    harness_keys(" ");
    EXPECT_THROW(read_mail(), ProgramEnded);
    EXPECT_FALSE(file_exists(module + "0.1"));
    EXPECT_FALSE(file_exists(module + "1.1"));
}

}   // namespace
