/* oquasetup's command line, as a script gives it from a directory of its own: exit code, the line on
 * standard error, and the files in LORD's and the module's directories. */

#include "tests/tools/setup_fixture.h"

#include <vector>

#include "platform/platform.h"
#include "setup/setup.h"

// What a command gave back.
struct Outcome {
    // 0 when the command was done, 1 when it was refused or failed, 2 when the command line itself
    // is wrong.
    int exit_code;
    std::string output, errors;
};

/* The command line as main passes it on. */
static int run_setup_command(std::vector<std::string> args)
{
    // argv[0] is the program's name. It has to go in before any pointer is taken, since an
    // insertion moves the strings.
    args.insert(args.begin(), "oquasetup");
    std::vector<char*> argv;
    // args is this function's own copy, so setup_command gets writable strings that live until it
    // returns.
    for (std::string& arg : args)
        argv.push_back(arg.data());
    // argv ends in a null pointer as main's does; argc does not count it.
    argv.push_back(nullptr);
    return setup_command(static_cast<int>(args.size()), argv.data());
}

/* One run of the command line, with what it printed on each stream. */
static Outcome run_command(const std::vector<std::string>& args)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = run_setup_command(args);
    fflush(stdout);
    std::string output = ::testing::internal::GetCapturedStdout();
    return {code, output, ::testing::internal::GetCapturedStderr()};
}

// The setup fixture, run from a working directory that holds neither LORD nor the module.
class SetupCommandLine : public Setup {
  protected:
    void SetUp() override
    {
        Setup::SetUp();
        elsewhere = dir + "elsewhere/";
        mkdir(elsewhere.c_str(), 0700);
        // Staying behind in another directory would make the checks for an untouched working
        // directory worthless, so a failure stops the test.
        if (chdir(elsewhere.c_str()) != 0)
            throw std::runtime_error("cannot enter " + elsewhere);
    }

    /* The directories as a script gives them, without their ending '/'. */
    std::string bare(const std::string& path) const { return path.substr(0, path.size() - 1); }

    std::vector<std::string> install_args() const { return {"--lord", bare(lord), "--module", bare(oqua), "install"}; }

    std::string config() const { return lord + "\r\n" + oqua + "\r\n"; }

    /* A command that must do nothing: its exit code, its line on standard error, and every file as it was. */
    void expect_refused(const std::vector<std::string>& args, int exit_code, const std::string& errors)
    {
        // elsewhere lies under dir, so the snapshot covers the working directory as well as LORD's
        // and the module's.
        auto before = files_under(dir);
        Outcome outcome = run_command(args);
        EXPECT_EQ(outcome.exit_code, exit_code) << errors;
        EXPECT_EQ(outcome.output, "") << errors;
        EXPECT_EQ(outcome.errors, errors);
        EXPECT_EQ(files_under(dir), before) << errors;
    }

    std::string elsewhere;
};

TEST_F(SetupCommandLine, InstallWritesTheEntryAndTheConfigurationIntoBothDirectoriesNeverTheWorkingOne)
{
    Outcome outcome = run_command(install_args());
    EXPECT_EQ(outcome.exit_code, 0) << outcome.errors;
    EXPECT_EQ(outcome.output, "Oquarine has been Installed\n");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list + entry());
    EXPECT_EQ(read_file(lord + "OQUA.cfg"), config());
    EXPECT_EQ(read_file(oqua + "OQUA.cfg"), config());
    // The menu writes its second copy into the current directory; the command has to use --module
    // instead, so nothing may turn up here.
    EXPECT_EQ(files_under(elsewhere), (std::map<std::string, std::string>{}));
}

TEST_F(SetupCommandLine, UninstallRemovesTheEntryTheMarkerAndTheConfigurationsThatNameThePair)
{
    run_command(install_args());
    run_command(install_args());
    write_file(oqua + "LORD35.YES", "");
    std::string other = lord + "\r\n" + dir + "other/\r\n";   // LORD's copy now records another module's install
    write_file(lord + "OQUA.cfg", other);
    // The command may stand before its options, and a directory that already has its slash is
    // taken as it is.
    Outcome outcome = run_command({"uninstall", "--module", oqua, "--lord", lord});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.errors;
    EXPECT_EQ(outcome.output, "Oquarine has been UnInstalled\n");
    EXPECT_EQ(outcome.errors, "");
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list);
    // A configuration is deleted when it names this pair of directories. LORD's copy names other/
    // and stays; the module's copy names the pair and goes.
    EXPECT_EQ(read_file(lord + "OQUA.cfg"), other);
    EXPECT_FALSE(file_exists(oqua + "OQUA.cfg"));
    EXPECT_FALSE(file_exists(oqua + "LORD35.YES"));
    EXPECT_FALSE(file_exists(lord + "OQUA.tmp"));
}

TEST_F(SetupCommandLine, UninstallOfAnEntryThatIsNotListedFailsAndChangesNothing)
{
    run_command(install_args());
    // The refusal comes from the list, not from the directory: this test does not make other/, yet
    // the message is about the entry. The installed pair is left alone.
    expect_refused({"--lord", lord, "--module", dir + "other", "uninstall"}, 1,
                   "oquasetup: 3rdparty.dat in " + lord + " lists no entry " + dir + "other/oqua * " + lord + "\n");
}

TEST_F(SetupCommandLine, Lord35SetsTheMarkerInTheModuleDirectory)
{
    struct Case {
        const char* answer;
        bool marker_before, marker_after;
        const char* said;
    } cases[] = {
        {"yes", false, true, "You are setup using Lord Version 3.5\n"},
        {"yes", true, true, "You are setup using Lord Version 3.5\n"},
        {"no", true, false, "You are setup using an earlier version\n"},
        {"no", false, false, "You are setup using an earlier version\n"},
    };
    for (const Case& c : cases) {
        remove_dos_file(oqua + "LORD35.YES");
        // With text in the old marker, the check below can tell an emptied file from one left as
        // it was.
        if (c.marker_before)
            write_file(oqua + "LORD35.YES", "left by hand");
        Outcome outcome = run_command({"--module", bare(oqua), "--lord35", c.answer});
        EXPECT_EQ(outcome.exit_code, 0) << c.answer << outcome.errors;
        EXPECT_EQ(outcome.output, c.said);
        EXPECT_EQ(file_exists(oqua + "LORD35.YES"), c.marker_after) << c.answer;
        EXPECT_EQ(c.marker_after ? read_file(oqua + "LORD35.YES") : "", "") << c.answer;
        EXPECT_EQ(files_under(elsewhere), (std::map<std::string, std::string>{}));
    }
}

TEST_F(SetupCommandLine, ARefusalExitsWithOneAndOneLineAndWritesNothing)
{
    // The slash and 255 letters are 256 characters, and the ending slash added to them makes 257,
    // over the limit of 255.
    std::string long_dir = "/" + std::string(255, 'a');
    // These command lines are well formed, so the exit code is 1. An empty --lord counts as given
    // and fails as a directory. The newline in the first case would put a line of its own into the
    // list, and the message leaves the directory's name out, which keeps it to one line.
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--lord", lord + "\nINN.EXE", "--module", oqua, "install"}, "The LORD directory holds a control character."},
        {{"--lord", lord, "--module", long_dir, "install"},
         "The module directory " + long_dir + "/ is longer than 255 characters."},
        {{"--lord", "", "--module", oqua, "install"}, "No LORD directory is given."},
        {{"--lord", lord, "--module", "oqua", "uninstall"},
         "The module directory oqua/ is not a whole path from /: LORD starts the module from its own working "
         "directory."},
        {{"--lord", dir + "gone", "--module", oqua, "uninstall"},
         "The LORD directory " + dir + "gone/ does not exist."},
        {{"--lord", oqua, "--module", oqua, "uninstall"},
         "The LORD directory " + oqua + " holds no 3rdparty.dat: is it the directory LORD runs in?"},
        {{"--module", lord, "--lord35", "yes"},
         "The module directory " + lord + " holds no executable oqua: copy or link the game there."},
    };
    for (const Case& c : cases)
        expect_refused(c.args, 1, "oquasetup: " + c.line + "\n");
}

TEST_F(SetupCommandLine, AWrongCommandLineExitsWithTwoBeforeAnythingIsLookedAt)
{
    // The words are checked before the directories, so the code is 2 even where the directories
    // are good. An option at the end has no value to take, --lord35 wants yes or no spelled out,
    // and --help is known when it stands alone.
    struct Case {
        std::vector<std::string> args;
        std::string problem;
    } cases[] = {
        {{"install"}, "install needs --lord DIR and --module DIR"},
        {{"--lord", lord, "uninstall"}, "uninstall needs --lord DIR and --module DIR"},
        {{"--lord", lord, "--module", oqua}, "nothing to do: give install, uninstall or --lord35"},
        {{"install", "--lord"}, "--lord needs a value"},
        {{"--lord", lord, "--lord", lord, "--module", oqua, "install"}, "--lord is given twice"},
        {{"--lord", lord, "--module", oqua, "install", "uninstall"},
         "install and uninstall are two commands: give one"},
        {{"--module", oqua, "--lord35", "yes", "install"},
         "--lord35 and install are two commands: run one after the other"},
        {{"--module", oqua, "--lord35", "Y"}, "--lord35 takes yes or no, not Y"},
        {{"--lord35", "no"}, "--lord35 needs --module DIR"},
        {{"--lord", lord, "--module", oqua, "remove"}, "unknown argument remove"},
        {{"--help", "install"}, "unknown argument --help"},
    };
    for (const Case& c : cases)
        expect_refused(c.args, 2, "oquasetup: " + c.problem + " (oquasetup --help shows the usage)\n");
}

TEST_F(SetupCommandLine, AFailedFileOperationIsOneLineOnStandardErrorAndExitCodeOne)
{
    mkdir((lord + "Oqua.tmp").c_str(), 0700);
    write_file(lord + "Oqua.tmp/kept", "");
    // A failed file operation ends the process instead of returning a code, hence the child
    // process. ^ and $ hold the message to this one line, while the error number and the text in
    // brackets are left open.
    EXPECT_EXIT(run_setup_command(install_args()), ::testing::ExitedWithCode(1),
                "^oquasetup: Runtime error [0-9]+ \\(.*\\) create " + lord + "Oqua.tmp\n$");
    // Oqua.tmp is made before the list is replaced, so the list is still whole.
    EXPECT_EQ(read_file(lord + "3rdparty.dat"), host_list);
}

TEST_F(SetupCommandLine, HelpAndVersionAnswerAloneOnTheCommandLine)
{
    Outcome version = run_command({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.output, std::string("oquasetup (Oquarine) ") + oquarine_version + "\n");
    Outcome help = run_command({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // rfind with position 0 looks at the start alone, so a result of 0 means the output begins
    // with this text.
    EXPECT_EQ(help.output.rfind("Usage: oquasetup\n       oquasetup --lord DIR --module DIR install\n", 0), 0u)
        << help.output;
    EXPECT_EQ(help.errors, "");
}
