/* oquaedit from the sysop's keys to the bytes of Monster.dat. */

#include "tests/tools/tool_fixture.h"

#include "editor/editor.h"
#include "platform/bytes.h"
#include "platform/platform.h"

using MonsterEditor = ToolRun;

/* The editor from its open file to Q, as the sysop types keys; what it showed. */
static std::string run_editor(const std::string& keys)
{
    // The whole dialogue has to be queued before the menu starts, because editor_menu takes the
    // keys in one call and comes back only at its end. A missing or surplus key shifts every later
    // answer to the wrong question.
    type_keys(keys);
    open_monster_file();
    editor_menu();
    close_monster_file();
    return tool_screen();
}

/* A record image as another program could have written it. */
static std::string monster_image(const std::string& name, int32_t strength, int32_t pearls, const std::string& weapon,
                                 int32_t experience, int32_t hit_points, const std::string& death_statement)
{
    // The values go in by position, so their order here must stay that of MonsterRecord's fields.
    MonsterRecord record{name, strength, pearls, weapon, experience, hit_points, death_statement};
    uint8_t bytes[monster_record_size];
    encode_monster_record(record, bytes);
    return std::string(reinterpret_cast<char*>(bytes), monster_record_size);
}

// The crab's numbers obey the editor's own rule for strength 10: 20 * 10 pearls, 2 * 10
// experience, 10 / 2 hit points.
static const std::string crab = monster_image("Angry Crab", 10, 200, "claws", 20, 5, "It scuttles off to die.");
// The eel's numbers break that rule on purpose: strength 3 would give 60, 6 and 1. A recomputed
// record therefore differs from one that was merely kept.
static const std::string eel = monster_image("Moray Eel", 3, 999, "teeth", 5, 77, "The eel goes limp.");

// Records count from 0 here, though the editor's screens count from 1. Nothing checks the bounds,
// so a test asserts the file's size before it reads a number.
static int32_t number_at(const std::string& file, long record, int offset)
{
    return get_i32(reinterpret_cast<const uint8_t*>(file.data()) + record * monster_record_size + offset);
}

/* A short string of the file: its length byte, then that many characters. */
static std::string text_at(const std::string& file, long record, int offset)
{
    // For record 1 and offset 69 the length byte stands at 239 + 69 = 308 and the text starts at
    // 309. The cast below keeps a length above 127 from turning negative.
    size_t start = static_cast<size_t>(record * monster_record_size + offset);
    return file.substr(start + 1, static_cast<uint8_t>(file[start]));
}

TEST_F(MonsterEditor, PearlsExperienceAndHitPointsFollowTheTypedStrength)
{
    // Pearls are 20 times the strength, experience twice, hit points half with the fraction
    // dropped towards zero: 7 gives 3 and -5 gives -2. Leading blanks, a plus sign and words after
    // a space do not spoil a number.
    struct Case {
        const char* typed;
        int32_t strength, pearls, experience, hit_points;
    } cases[] = {
        {"7", 7, 140, 14, 3}, {"-5", -5, -100, -10, -2}, {"  12 monsters strong", 12, 240, 24, 6},
        {"+3", 3, 60, 6, 1},  {"0", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Without this the second case would append to the first one's file, and record 0 would
        // still hold the old monster.
        remove_dos_file("Monster.dat");
        // 1 adds, four answers each end with Enter, y saves, x answers "Press any key" and q
        // quits.
        run_editor("1Kraken\r" + std::string(c.typed) + "\rTentacle\rIt sinks.\ryxq");
        std::string file = read_file(dir + "Monster.dat");
        // One record is 61 + 4 + 4 + 61 + 4 + 4 + 101 bytes: each text takes its length byte plus
        // 60, 60 or 100 characters.
        ASSERT_EQ(file.size(), 239u) << c.typed;
        EXPECT_EQ(text_at(file, 0, 0), "Kraken");
        EXPECT_EQ(number_at(file, 0, 61), c.strength) << c.typed;
        EXPECT_EQ(number_at(file, 0, 65), c.pearls) << c.typed;
        EXPECT_EQ(text_at(file, 0, 69), "Tentacle");
        EXPECT_EQ(number_at(file, 0, 130), c.experience) << c.typed;
        EXPECT_EQ(number_at(file, 0, 134), c.hit_points) << c.typed;
        EXPECT_EQ(text_at(file, 0, 138), "It sinks.");
    }
}

TEST_F(MonsterEditor, TheAddScreensReadAsWritten)
{
    std::string screen = run_editor("1Kraken\r7\rTentacle\rIt sinks.\ryxq");
    EXPECT_TRUE(contains(screen,
                         "\x1b[2J\x1b[HWorking with file Monster.dat\r\n1.  Add a Monster\r\n2.  Edit a Monster\r\n"
                         "3.  List Monsters in file\r\nQ.  Quit\r\n"));
    EXPECT_TRUE(contains(screen, "\x1b[2J\x1b[HEnter Monster Name : Kraken\r\nEnter Strength (Number only) : 7\r\n"
                                 "Name of Weapon : Tentacle\r\nWhat is said when the monster dies?\r\nIt sinks.\r\n"));
    // The prompt shows a real backslash and n, not a line break, and when adding, the result
    // follows on the same line.
    EXPECT_TRUE(contains(screen,
                         "\x1b[2J\x1b[HMonster name : Kraken\r\nMonster strength : 7\r\nPearls Monster has : 140\r\n"
                         "Weapon Monster has : Tentacle\r\nExp for kill : 14\r\nHitpoints of Monster : 3\r\n"
                         "Death statement : It sinks.\r\nSave this record? Y\\nRecord saved!\r\n"
                         "Press any key to continue\r\n"));
}

TEST_F(MonsterEditor, TypedTextsAreCutToTheirFields)
{
    std::string name(75, 'N'), weapon(75, 'W'), statement(120, 'S');
    // The mark is the last character that fits. Without it the first 60 characters of the name
    // would look the same as any other 60.
    name[59] = 'x';
    std::string screen = run_editor("1" + name + "\r7\r" + weapon + "\r" + statement + "\r\rxq");
    std::string file = read_file(dir + "Monster.dat");
    ASSERT_EQ(file.size(), 239u);
    EXPECT_EQ(text_at(file, 0, 0), name.substr(0, 60));
    EXPECT_EQ(text_at(file, 0, 69), weapon.substr(0, 60));
    EXPECT_EQ(text_at(file, 0, 138), statement.substr(0, 100));
    EXPECT_TRUE(contains(screen, "Monster name : " + name.substr(0, 60) + "\r\n"));
}

TEST_F(MonsterEditor, ANumberIsAskedForUntilOneIsTyped)
{
    // Five answers are refused: an empty one, letters, letters joined to digits, a number beyond
    // 32 bits, and a sign parted from its digit. The sixth, "9 feet", is taken, hence six
    // questions and five complaints.
    std::string screen = run_editor("1Eel\r\rabc\r12abc\r99999999999\r - 4\r9 feet\rfin\rbye\ryxq");
    std::string file = read_file(dir + "Monster.dat");
    ASSERT_EQ(file.size(), 239u);
    EXPECT_EQ(number_at(file, 0, 61), 9);
    EXPECT_EQ(number_at(file, 0, 65), 180);
    EXPECT_EQ(count_of(screen, "Enter Strength (Number only) : "), 6);
    EXPECT_EQ(count_of(screen, "Please type a whole number.\r\n"), 5);
}

TEST_F(MonsterEditor, OnlyEnterOrYSavesANewRecordAtTheEnd)
{
    struct Case {
        const char* answer;
        bool saved;
    } cases[] = {{"\r", true}, {"y", true}, {"Y", true}, {"n", false}, {"x", false}, {" ", false}};
    for (const Case& c : cases) {
        write_file(dir + "Monster.dat", crab + eel);
        // After the answer, x leaves the result screen and 3 lists the file, with one x for each
        // record. When nothing was saved there are only two records, and the third x falls to the
        // menu, which ignores it.
        std::string screen = run_editor("1Shark\r8\rjaws\rGone.\r" + std::string(c.answer) + "x3xxxq");
        std::string file = read_file(dir + "Monster.dat");
        // Saved or not, the new record may not disturb the two before it.
        EXPECT_EQ(file.substr(0, 2 * 239), crab + eel) << c.answer;
        if (c.saved) {
            ASSERT_EQ(file.size(), 3 * 239u) << c.answer;
            EXPECT_EQ(text_at(file, 2, 0), "Shark");
            EXPECT_TRUE(contains(screen, "Save this record? Y\\nRecord saved!\r\n"));
            EXPECT_TRUE(contains(screen, "Record # is 3\r\nMonster name : Shark\r\n"));
        } else {
            EXPECT_EQ(file.size(), 2 * 239u) << c.answer;
            EXPECT_TRUE(contains(screen, "Save this record? Y\\nRecord not saved.\r\nPress any key to continue\r\n"));
        }
    }
}

TEST_F(MonsterEditor, EmptyAnswersKeepTheTextsButTheStrengthIsRecomputed)
{
    write_file(dir + "Monster.dat", crab + eel);
    // The keys are: edit, record 2, Enter for yes, Enter to keep the name, 7 as the strength,
    // Enter twice to keep weapon and statement, Enter to save.
    std::string screen = run_editor("2"
                                    "2\r"
                                    "\r"
                                    "\r7\r\r\r"
                                    "\rxq");
    std::string file = read_file(dir + "Monster.dat");
    ASSERT_EQ(file.size(), 2 * 239u);
    EXPECT_EQ(file.substr(0, 239), crab);
    EXPECT_EQ(text_at(file, 1, 0), "Moray Eel");
    EXPECT_EQ(text_at(file, 1, 69), "teeth");
    EXPECT_EQ(text_at(file, 1, 138), "The eel goes limp.");
    // The eel's own 999, 5 and 77 are lost even though only the strength was typed.
    EXPECT_EQ(number_at(file, 1, 61), 7);
    EXPECT_EQ(number_at(file, 1, 65), 140);
    EXPECT_EQ(number_at(file, 1, 130), 14);
    EXPECT_EQ(number_at(file, 1, 134), 3);
    EXPECT_TRUE(contains(screen,
                         "\x1b[2J\x1b[HThere are 2 records in file\r\nWhich will you edit? (# only) 2\r\n"
                         "\x1b[2J\x1b[HMonster name : Moray Eel\r\nMonster strength : 3\r\nPearls Monster has : 999\r\n"
                         "Weapon Monster has : teeth\r\nExp for kill : 5\r\nHitpoints of Monster : 77\r\n"
                         "Death statement : The eel goes limp.\r\nDo you wish to Edit this record? Y/n\r\n"
                         "Enter Monster Name : \r\n"));
    // Unlike adding, editing puts a line break between the save question and its result.
    EXPECT_TRUE(contains(screen, "Death statement : The eel goes limp.\r\nSave this record? Y\\n\r\nRecord saved!\r\n"
                                 "Press any key to continue\r\n"));
}

TEST_F(MonsterEditor, TypedAnswersReplaceTheFieldsOfTheRecord)
{
    write_file(dir + "Monster.dat", crab + eel);
    run_editor("21\ry"
               "Giant Crab\r-5\rpincers\rCrack.\r"
               "yxq");
    std::string file = read_file(dir + "Monster.dat");
    // Comparing the whole image also covers the bytes behind each text, so nothing of the longer
    // old death statement may remain after "Crack.".
    EXPECT_EQ(file.substr(0, 239), monster_image("Giant Crab", -5, -100, "pincers", -10, -2, "Crack."));
    EXPECT_EQ(file.substr(239), eel);
}

TEST_F(MonsterEditor, ARecordNotEditedIsWrittenBackUnchanged)
{
    write_file(dir + "Monster.dat", crab + eel);
    // The n declines only the editing; the save is still asked, and Enter writes the record back.
    // The eel must keep its 999 pearls, so no recomputing happens on this path.
    std::string screen = run_editor("22\rn\rxq");
    EXPECT_EQ(read_file(dir + "Monster.dat"), crab + eel);
    EXPECT_FALSE(contains(screen, "Enter Monster Name"));
    EXPECT_TRUE(contains(screen, "Record saved!"));
}

TEST_F(MonsterEditor, DecliningTheSaveLeavesTheFileUnchanged)
{
    write_file(dir + "Monster.dat", crab + eel);
    // Here the new answers are all typed before n refuses the save, so they must not reach the
    // file earlier.
    std::string screen = run_editor("21\r\rWhale\r50\rtail\rSplash.\rnxq");
    EXPECT_EQ(read_file(dir + "Monster.dat"), crab + eel);
    EXPECT_TRUE(contains(screen, "Save this record? Y\\n\r\nRecord not saved.\r\nPress any key to continue\r\n"));
}

TEST_F(MonsterEditor, ANumberThatNamesNoRecordGoesBackToTheMenu)
{
    // With two records, 0 and 3 lie just outside the valid numbers. The largest 32-bit value would
    // overflow if multiplied by the record size in 32 bits.
    for (const char* number : {"0", "-1", "3", "2147483647"}) {
        write_file(dir + "Monster.dat", crab + eel);
        std::string screen = run_editor("2" + std::string(number) + "\rxq");
        EXPECT_EQ(read_file(dir + "Monster.dat"), crab + eel) << number;
        EXPECT_TRUE(contains(screen, "Which will you edit? (# only) " + std::string(number) +
                                         "\r\nThere is no record " + number +
                                         " in file\r\nPress any key to continue\r\n\x1b[2J\x1b[HWorking with file"))
            << number;
        EXPECT_FALSE(contains(screen, "Do you wish to Edit this record?")) << number;
    }
}

TEST_F(MonsterEditor, AFirstRunStartsAnEmptyFile)
{
    // x is no menu choice and only redraws the menu; 3 on an empty file returns without waiting
    // for a key; 2 asks for a number, refuses 1 and waits for x. With the first drawing that makes
    // four menus.
    std::string screen = run_editor("x3"
                                    "2"
                                    "1\rx"
                                    "Q");
    // read_file gives an empty text for a missing file too, so existence needs its own check.
    EXPECT_TRUE(file_exists(dir + "Monster.dat"));
    EXPECT_EQ(read_file(dir + "Monster.dat"), "");
    EXPECT_FALSE(contains(screen, "Record # is"));
    EXPECT_TRUE(contains(screen, "There are 0 records in file\r\n"));
    EXPECT_TRUE(contains(screen, "There is no record 1 in file\r\n"));
    EXPECT_EQ(count_of(screen, "Working with file Monster.dat"), 4);
}

TEST_F(MonsterEditor, TheListShowsEveryRecordInOrder)
{
    // The 29 odd bytes make 507 in all, which still counts as two whole records.
    write_file(dir + "Monster.dat", crab + eel + "a piece shorter than a record");
    std::string screen = run_editor("3xxq");
    const std::string first = "\x1b[2J\x1b[HRecord # is 1\r\nMonster name : Angry Crab\r\nMonster strength : 10\r\n"
                              "Pearls Monster has : 200\r\nWeapon Monster has : claws\r\nExp for kill : 20\r\n"
                              "Hitpoints of Monster : 5\r\nDeath statement : It scuttles off to die.\r\n"
                              "Press any key to continue\r\n\x1b[2J";
    const std::string second = "\x1b[2J\x1b[HRecord # is 2\r\nMonster name : Moray Eel\r\n";
    // These must stop the test: were the second text absent, find would return npos and the order
    // check below would pass.
    ASSERT_TRUE(contains(screen, first));
    ASSERT_TRUE(contains(screen, second));
    EXPECT_LT(screen.find(first), screen.find(second));
    EXPECT_FALSE(contains(screen, "Record # is 3"));
    EXPECT_EQ(count_of(screen, "Press any key to continue"), 2);
}

TEST_F(MonsterEditor, AnExistingFileIsFoundWhateverTheCaseOfItsName)
{
    write_file(dir + "MONSTER.DAT", crab);
    run_editor("1Shark\r8\rjaws\rGone.\ryxq");
    // A second file under the usual spelling would mean that the existing one had been overlooked.
    EXPECT_FALSE(file_exists(dir + "Monster.dat"));
    std::string file = read_file(dir + "MONSTER.DAT");
    ASSERT_EQ(file.size(), 2 * 239u);
    EXPECT_EQ(file.substr(0, 239), crab);
    EXPECT_EQ(text_at(file, 1, 0), "Shark");
}

TEST_F(MonsterEditor, TheEndOfTheInputLeavesAHalfTypedMonsterUnsaved)
{
    write_file(dir + "Monster.dat", crab);
    // The keys run out at the strength question, which otherwise repeats until it gets a number;
    // the editor has to leave it without saving.
    run_editor("1Shark\r");
    EXPECT_EQ(read_file(dir + "Monster.dat"), crab);
}
