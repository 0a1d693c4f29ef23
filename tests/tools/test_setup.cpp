/* oquasetup from the sysop's keys to 3rdparty.dat, OQUA.cfg and LORD35.YES. */

#include "tests/tools/setup_fixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/platform.h"
#include "setup/setup.h"

// Plays the sysop's keystrokes through the whole setup menu and compares the screen and the files
// left on disk. run_setup ties a run together: type_keys has to come first, since it redirects
// input and output, and tool_screen ends the redirection and returns what was printed. The typed
// directories live in the global setup_state, which outlasts a run, so a test can configure in one
// run and go on in the next. Install turns them into an entry in 3rdparty.dat and two copies of
// OQUA.cfg, and uninstall works back from the copy in the current directory.
static std::string run_setup(const std::string& keys)
{
    type_keys(keys);
    setup_menu();
    return tool_screen();
}

TEST_F(Setup, TheMenuIsGreenAndTakesLowerCase)
{
    std::string screen = run_setup("xq");
    std::string menu = "\x1b[2J\x1b[H\x1b[0;32mOquarine\r\n\r\n\r\n<C> Configuration Menu (DO THIS FIRST)\r\n"
                       "<I> Install (Installs OQUA to your 3rdParty.dat\r\n"
                       "<U> UnInstall (Removes OQUA from your 3rdparty.dat\r\n<L> LORD35 otpion\r\n<Q> Quit\r\n";
    EXPECT_EQ(screen, menu + menu);
}

TEST_F(Setup, ConfigurationAsksForBothDirectoriesAndWritesNothing)
{
    std::string screen = run_setup("c/x/lord/\r/x/oqua/\rab\rq");
    EXPECT_TRUE(contains(screen,
                         "\x1b[2J\x1b[HEnter Path to your LORD Directory \"/home/bbs/lord/\" include ending /\r\n"
                         "/x/lord/\r\nEnter Path to OQUA directory \"/home/bbs/lord/oqua/\" Include ending /\r\n"
                         "/x/oqua/\r\nPress ENTER/RETURN to Continue\r\n\x1b[2J"));
    EXPECT_EQ(setup_state.host_dir, "/x/lord/");
    EXPECT_EQ(setup_state.module_dir, "/x/oqua/");
    EXPECT_FALSE(file_exists(oqua + "OQUA.cfg"));
}

TEST_F(Setup, ADirectoryTypedWithoutItsEndingSlashGetsOne)
{
    std::string lord_typed = lord.substr(0, lord.size() - 1), oqua_typed = oqua.substr(0, oqua.size() - 1);
    // The second carriage return after the module directory answers the ENTER prompt, and the
    // blank after i answers "Press a key"; without them the next menu key would be swallowed.
    run_setup("c" + lord_typed + "\r" + oqua_typed + "\r\ri ly q");
    EXPECT_EQ(setup_state.host_dir, lord);
    EXPECT_EQ(setup_state.module_dir, oqua);
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list + entry());
    EXPECT_EQ(read_file(oqua + "OQUA.cfg"), lord + "\r\n" + oqua + "\r\n");
    EXPECT_TRUE(file_exists(oqua + "LORD35.YES"));
    // These are the names that plain joining would give without the added slash: dir + "oqua" +
    // "LORD35.YES" is a file beside the module directory, not in it.
    EXPECT_FALSE(file_exists(dir + "oquaLORD35.YES"));
    EXPECT_FALSE(file_exists(dir + "lord3rdparty.dat"));
}

TEST_F(Setup, InstallRefusesDirectoriesLordCannotStartTheModuleFromAndWritesNothing)
{
    mkdir((dir + "lord with blank").c_str(), 0700);
    write_file(dir + "lord with blank/3rdparty.dat", host_list);
    mkdir((dir + "empty").c_str(), 0700);
    mkdir((dir + "listless").c_str(), 0700);
    mkdir((dir + "shelf").c_str(), 0700);
    write_file(dir + "shelf/oqua", "not a program");
    mkdir((dir + "nested").c_str(), 0700);
    // A directory named oqua with mode 0700 has its execute bit set, so looking at that bit alone
    // would take it for the program.
    mkdir((dir + "nested/oqua").c_str(), 0700);
    // A typed directory gets its ending slash before it is checked, hence "oqua/" and
    // "3rdparty.dat/" in the messages; one that ends in a backslash gets none and is refused for
    // that.
    struct Case {
        std::string keys;   // what the sysop types before I; empty: I without configuring
        std::string line;   // what the screen says before "Press a key"
    } cases[] = {
        {"", "No LORD directory is given."},
        {"c../lord/\r" + oqua + "\r\r",
         "The LORD directory ../lord/ is not a whole path from /: LORD starts the module from its own working "
         "directory."},
        {"c" + lord + "\r\r\r", "No module directory is given."},
        {"c" + lord + "\roqua\r\r", "The module directory oqua/ is not a whole path from /: LORD starts the module "
                                    "from its own working directory."},
        {"c" + dir + "gone\r" + oqua + "\r\r", "The LORD directory " + dir + "gone/ does not exist."},
        {"c" + lord + "3rdparty.dat\r" + oqua + "\r\r",
         "The LORD directory " + lord + "3rdparty.dat/ is not a directory."},
        {"c" + dir + "lord with blank/\r" + oqua + "\r\r",
         "The LORD directory " + dir +
             "lord with blank/ holds a blank, and LORD splits the module's command line at "
             "blanks."},
        {"c" + lord + "\\\r" + oqua + "\r\r", "The LORD directory " + lord + "\\ does not end in /."},
        {"c" + dir + "listless\r" + oqua + "\r\r",
         "The LORD directory " + dir + "listless/ holds no 3rdparty.dat: is it the directory LORD runs in?"},
        {"c" + lord + "\r" + dir + "gone/\r\r", "The module directory " + dir + "gone/ does not exist."},
        {"c" + lord + "\r" + dir + "empty\r\r",
         "The module directory " + dir + "empty/ holds no executable oqua: copy or link the game there."},
        {"c" + lord + "\r" + dir + "shelf\r\r",
         "The module directory " + dir + "shelf/ holds no executable oqua: copy or link the game there."},
        {"c" + lord + "\r" + dir + "nested\r\r",
         "The module directory " + dir + "nested/ holds no executable oqua: copy or link the game there."},
    };
    auto before = files_under(dir);
    for (const Case& c : cases) {
        // Without the reset, the empty module answer of the third case could keep the directory
        // typed in the second, and install might go ahead.
        setup_state = SetupState{};
        std::string screen = run_setup(c.keys + "i q");
        EXPECT_TRUE(contains(screen, "<Q> Quit\r\n" + c.line + "\r\nPress a key\r\n\x1b[2J")) << c.keys;
        EXPECT_FALSE(contains(screen, "Installed")) << c.keys;
        EXPECT_EQ(files_under(dir), before) << c.keys;
    }
}

TEST_F(Setup, InstallAppendsTheEntryAndWritesBothCopiesOfTheConfiguration)
{
    std::string screen = run_setup(configured("i q"));
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list + entry());
    EXPECT_EQ(read_file(lord + "OQUA.cfg"), lord + "\r\n" + oqua + "\r\n");
    EXPECT_EQ(read_file(oqua + "OQUA.cfg"), lord + "\r\n" + oqua + "\r\n");
    EXPECT_FALSE(file_exists(lord + "Oqua.tmp"));
    EXPECT_TRUE(contains(screen, "\x1b[2J\x1b[H\x1b[0;32m"));
    EXPECT_TRUE(contains(screen, "<Q> Quit\r\nOquarine has been Installed\r\nPress a key\r\n"));
}

TEST_F(Setup, InstallKeepsTheNameOfTheHostsListAndEndsItsLinesWithCrLf)
{
    remove_dos_file(lord + "3rdparty.dat");
    // "one" ends in LF, "two" in CR LF and "three" in nothing. All must come out with CR LF, or
    // the entry would be glued to "three".
    write_file(lord + "3RDPARTY.DAT", "one\ntwo\r\nthree");
    run_setup(configured("i q"));
    EXPECT_FALSE(file_exists(lord + "3rdparty.dat"));
    EXPECT_EQ(read_file(lord + "3RDPARTY.DAT"), "one\r\ntwo\r\nthree\r\n" + entry());
}

TEST_F(Setup, InstallingTwiceListsTheModuleTwiceAndOneUninstallRemovesBoth)
{
    run_setup(configured("i i q"));
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list + entry() + entry());
    std::string screen = run_setup("u q");
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list);
    EXPECT_FALSE(file_exists(oqua + "OQUA.cfg"));
    EXPECT_FALSE(file_exists(lord + "OQUA.cfg"));
    EXPECT_FALSE(file_exists(lord + "OQUA.tmp"));
    EXPECT_TRUE(contains(screen, "Oquarine has been UnInstalled\r\nPress a key\r\n"));
}

TEST_F(Setup, UninstallRemovesOnlyLinesThatMatchTheEntryWhole)
{
    std::string line = oqua + "oqua * " + lord;
    std::string upper = line;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    // Each of these differs from the entry in one respect: the last slash missing, upper case, a
    // blank at the end, two blanks before the star. A loose comparison would take out the near
    // miss and the "kept" line under it.
    std::string near_misses = line.substr(0, line.size() - 1) + "\r\nkept one\r\n" + upper + "\r\nkept two\r\n" + line +
                              " \r\nkept three\r\n" + oqua + "oqua  * " + lord + "\r\nkept four\r\n";
    write_file(lord + "3rdparty.dat", "head\r\n" + line + "\r\nany line at all\r\n" + near_misses + line + "\r\n");
    run_setup(configured("i q"));
    // Install appended an entry of its own, so the list is put back; what the next run needs from
    // install is OQUA.cfg.
    write_file(lord + "3rdparty.dat", "head\r\n" + line + "\r\nany line at all\r\n" + near_misses + line + "\r\n");
    run_setup("u q");
    // An entry takes two lines, so the match and the line after it both go, whatever that line
    // says: "any line at all" is lost with the first match. The last match has no line after it
    // and goes alone.
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), "head\r\n" + near_misses);
}

TEST_F(Setup, UninstallDeletesTheMarkerAndIsContentWithoutOne)
{
    for (bool marker : {true, false}) {
        run_setup(configured("i q"));
        if (marker)
            write_file(oqua + "LORD35.YES", "");
        std::string screen = run_setup("u q");
        EXPECT_FALSE(file_exists(oqua + "LORD35.YES"));
        EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list);
        EXPECT_TRUE(contains(screen, "Oquarine has been UnInstalled"));
    }
}

TEST_F(Setup, UninstallTakesItsDirectoriesFromTheConfiguration)
{
    run_setup(configured("i q"));
    // Wrong directories in memory must not matter: uninstall reads OQUA.cfg and overwrites both
    // fields with what it says.
    setup_state.host_dir = "elsewhere/";
    setup_state.module_dir = "elsewhere/";
    run_setup("u q");
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list);
    EXPECT_EQ(setup_state.host_dir, lord);
    EXPECT_EQ(setup_state.module_dir, oqua);
}

TEST_F(Setup, TheHostVersionQuestionSetsTheMarker)
{
    struct Case {
        const char* keys;
        bool marker_before, marker_after;
        const char* answer;
        // How often the prompt appears: a key other than Y or N asks again, so "x\r 1y" gives four
        // wrong keys and the answer, five in all. q is a wrong key here too and does not leave the
        // question.
        size_t questions;
    } cases[] = {
        {"Y", false, true, "You are setup using Lord Version 3.5", 1},
        {"y", true, true, "You are setup using Lord Version 3.5", 1},
        {"N", true, false, "You are setup using an earlier version", 1},
        {"n", false, false, "You are setup using an earlier version", 1},
        {"x\r 1y", false, true, "You are setup using Lord Version 3.5", 5},
        {"qN", true, false, "You are setup using an earlier version", 2},
    };
    for (const Case& c : cases) {
        remove_dos_file(oqua + "LORD35.YES");
        // The text in the old marker lets the check below see that answering yes leaves an empty
        // file rather than the one found.
        if (c.marker_before)
            write_file(oqua + "LORD35.YES", "left by hand");
        std::string screen = run_setup(configured("l" + std::string(c.keys) + "q"));
        EXPECT_EQ(file_exists(oqua + "LORD35.YES"), c.marker_after) << c.keys;
        if (c.marker_after) {
            EXPECT_EQ(read_file(oqua + "LORD35.YES"), "") << c.keys;
        }
        EXPECT_EQ(count_of(screen, "Are you using Lord Version 3.5 or later? Y/N\r\n"), c.questions) << c.keys;
        EXPECT_TRUE(contains(screen, std::string("Y/N\r\n") + c.answer + "\r\n\x1b[2J")) << c.keys;
    }
}

TEST_F(Setup, UninstallWhereNoConfigurationIsSaysWhereToRunItAndChangesNothing)
{
    // The entry is listed and the directories are configured, so the absent OQUA.cfg is what stops
    // uninstall: it does not fall back on setup_state.
    write_file(lord + "3rdparty.dat", host_list + entry());
    auto before = files_under(dir);
    std::string screen = run_setup(configured("u q"));
    EXPECT_TRUE(contains(screen,
                         "<Q> Quit\r\nThere is no OQUA.cfg here: configure the module (C) and install it (I),\r\n"
                         "or run UnInstall in the directory where the module was installed.\r\nPress a key\r\n"
                         "\x1b[2J"));
    EXPECT_EQ(files_under(dir), before);
}

TEST_F(Setup, AMissingHostCopyStopsUninstallAfterTheFirstCopyIsGone)
{
    run_setup(configured("i q"));
    remove_dos_file(lord + "OQUA.cfg");
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the tests, while
    // what the child did to the files stays on disk for the checks that follow.
    EXPECT_EXIT(run_setup("u q"), ::testing::ExitedWithCode(1), "Runtime error 2 .*open " + lord + "OQUA.cfg");
    // The copy in the current directory goes before LORD's copy is opened, and the list is touched
    // last, so it still holds the entry.
    EXPECT_FALSE(file_exists(oqua + "OQUA.cfg"));
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list + entry());
}

TEST_F(Setup, AStepThatFailsStopsTheProgramAndTheStepsBeforeItStayDone)
{
    const std::string none;
    const std::string config = lord + "\r\n" + oqua + "\r\n";
    // The expected files follow the order of the steps. Install replaces the list through
    // Oqua.tmp, then puts OQUA.cfg into LORD's directory, then into the current one; uninstall
    // deletes the current copy, then LORD's, and rewrites the list last. A failure at one step
    // leaves the results of the earlier ones, so when LORD's copy is blocked the entry is already
    // listed.
    struct Case {
        const char* what;
        bool installed;        // installed before the run that fails
        std::string blocked;   // a directory that holds a file stands where this file is to be made
        std::string missing;   // this file is gone
        std::string keys;
        std::string report;
        std::string list;                       // 3rdparty.dat afterwards, none when it is gone
        std::string lord_config, oqua_config;   // the two copies of OQUA.cfg afterwards, none when gone
    } cases[] = {
        {"install, no temporary file", false, lord + "Oqua.tmp", none, configured("i q"), "create " + lord + "Oqua.tmp",
         host_list, none, none},
        {"install, no copy in LORD's directory", false, lord + "OQUA.cfg", none, configured("i q"),
         "rename " + lord + "OQUA.cfg", host_list + entry(), none, none},
        {"install, no copy here", false, oqua + "OQUA.cfg", none, configured("i q"), "rename OQUA.cfg",
         host_list + entry(), config, none},
        {"uninstall, no host list", true, none, lord + "3rdparty.dat", "u q", "open " + lord + "3rdparty.dat", none,
         none, none},
        {"uninstall, no temporary file", true, lord + "OQUA.tmp", none, "u q", "create " + lord + "OQUA.tmp",
         host_list + entry(), none, none},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(lord);
        std::filesystem::remove_all(oqua + "OQUA.cfg");
        mkdir(lord.c_str(), 0700);
        write_file(lord + "3rdparty.dat", host_list);
        if (c.installed)
            run_setup(configured("i q"));
        if (!c.blocked.empty()) {
            mkdir(c.blocked.c_str(), 0700);
            // The file inside keeps the directory from being deleted by a plain remove, which does
            // take an empty one.
            write_file(c.blocked + "/kept", "");
        }
        if (!c.missing.empty())
            remove_dos_file(c.missing);
        EXPECT_EXIT(run_setup(c.keys), ::testing::ExitedWithCode(1), "Runtime error .*" + c.report) << c.what;
        EXPECT_EQ(file_exists(lord + "3rdparty.dat") ? read_file(lord + "3rdparty.dat") : none, c.list) << c.what;
        auto copies = {std::pair{lord + "OQUA.cfg", c.lord_config}, {oqua + "OQUA.cfg", c.oqua_config}};
        for (auto [path, expected] : copies) {
            if (path != c.blocked) {
                EXPECT_EQ(file_exists(path) ? read_file(path) : none, expected) << c.what << ": " << path;
            }
        }
    }
}
