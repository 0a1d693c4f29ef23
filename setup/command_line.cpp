/* oquasetup's command-line form, for scripts and containers: one command a
   run, with the steps and checks of the menu. Exit code 0 when it is done;
   otherwise 1 (refused, or a file operation failed) or 2 (a wrong command
   line), with one line on standard error. The working directory plays no
   part: every file is named from the directories given. */

#include "setup/setup.h"

#include <cstdio>
#include <optional>

#include "platform/platform.h"

static const char help[] = "Usage: oquasetup\n"
                           "       oquasetup --lord DIR --module DIR install\n"
                           "       oquasetup --lord DIR --module DIR uninstall\n"
                           "       oquasetup --module DIR --lord35 yes|no\n"
                           "Without arguments, the Oquarine setup menu; run it in the module directory.\n"
                           "With them, one command for a script; the working directory plays no part.\n"
                           "\n"
                           "  install    add the module's entry, the command line \"<module DIR>oqua *\n"
                           "             <LORD DIR>\" and its title, to 3rdparty.dat in LORD's directory,\n"
                           "             and write OQUA.cfg (the two directories) into both directories;\n"
                           "             when 3rdparty.dat lists that entry already, nothing is changed\n"
                           "  uninstall  remove every entry of the module for these directories from\n"
                           "             3rdparty.dat, the copies of OQUA.cfg in both directories that\n"
                           "             name them, and LORD35.YES in the module directory\n"
                           "  --lord35   yes: LORD is version 3.5 or later, which opens the shell renter\n"
                           "             (LORD35.YES is created in the module directory); no: it is not\n"
                           "             (LORD35.YES is deleted)\n"
                           "\n"
                           "Each DIR is a whole path from /, without blanks; a missing ending / is added.\n"
                           "Before it writes anything, install checks that both directories exist, that\n"
                           "LORD's holds 3rdparty.dat and that the module's holds an executable oqua.\n"
                           "\n"
                           "Exit codes: 0 done, 1 refused or a file operation failed, 2 a wrong command\n"
                           "line; the reason is one line on standard error.\n"
                           "oquasetup --help and oquasetup --version print this text and the version.\n";

// What the command line asks for.
struct SetupCommand {
    std::optional<std::string> lord;     // --lord DIR
    std::optional<std::string> module;   // --module DIR
    std::optional<std::string> lord35;   // --lord35 yes|no
    std::string action;                  // "install", "uninstall", or empty
};

/* An option's value is the next argument; an option given twice would leave the script's meaning open. */
static std::string take_value(int argc, char** argv, int& i, std::optional<std::string>& value)
{
    std::string option = argv[i];
    if (value)
        return option + " is given twice";
    if (i + 1 >= argc)
        return option + " needs a value";
    value = argv[++i];
    return "";
}

/* Exactly one of the three forms. */
static std::string form_problem(const SetupCommand& command)
{
    if (command.lord35 && !command.action.empty())
        return "--lord35 and " + command.action + " are two commands: run one after the other";
    if (command.lord35 && *command.lord35 != "yes" && *command.lord35 != "no")
        return "--lord35 takes yes or no, not " + *command.lord35;
    if (command.lord35 && !command.module)
        return "--lord35 needs --module DIR";
    if (!command.lord35 && command.action.empty())
        return "nothing to do: give install, uninstall or --lord35";
    if (!command.lord35 && (!command.lord || !command.module))
        return command.action + " needs --lord DIR and --module DIR";
    return "";
}

/* Options and the action word in any order; the first thing that makes no sense is the one reported. */
static std::string read_arguments(int argc, char** argv, SetupCommand& command)
{
    for (int i = 1; i < argc; i++) {
        std::string argument = argv[i];
        std::string problem;
        if (argument == "--lord")
            problem = take_value(argc, argv, i, command.lord);
        else if (argument == "--module")
            problem = take_value(argc, argv, i, command.module);
        else if (argument == "--lord35")
            problem = take_value(argc, argv, i, command.lord35);
        else if (argument != "install" && argument != "uninstall")
            problem = "unknown argument " + argument;
        else if (!command.action.empty())
            problem = command.action + " and " + argument + " are two commands: give one";
        else
            command.action = argument;
        if (!problem.empty())
            return problem;
    }
    return form_problem(command);
}

/* An entry that is not listed is an error: mistyped directories must not pass for an uninstall. */
static std::string uninstall_command()
{
    std::string problem = uninstall_problem();
    if (!problem.empty())
        return problem;
    if (!module_listed())
        return "3rdparty.dat in " + setup_state.host_dir + " lists no entry " + entry_line();
    delete_config_naming_pair(setup_state.host_dir);
    delete_config_naming_pair(setup_state.module_dir);
    remove_module();
    return "";
}

/* A script run again (a container's set-up at every start) finds its entry there and changes nothing;
 * only the menu's I lists a module twice. */
static std::string install_command()
{
    std::string problem = install_problem();
    if (!problem.empty())
        return problem;
    if (module_listed()) {
        fprintf(stderr, "oquasetup: 3rdparty.dat in %s already lists %s; nothing changed\n",
                setup_state.host_dir.c_str(), entry_line().c_str());
        return "";
    }
    return install_module(setup_state.module_dir);   // C then I, the second OQUA.cfg beside the game, not here
}

/* L of the menu, for the module directory given: the marker is of use only where the game is. */
static std::string lord35_command(bool at_least_35)
{
    std::string problem = module_problem();
    if (!problem.empty())
        return problem;
    mark_host_version(at_least_35);
    return "";
}

/* The command is read whole before anything is looked at, and checked before anything is written. */
int setup_command(int argc, char** argv)
{
    set_file_failure(setup_file_failure);
    if (argc == 2 && answer_about(argv[1], "oquasetup", help))
        return 0;
    SetupCommand command;
    std::string problem = read_arguments(argc, argv, command);
    if (!problem.empty())
        return usage_error("oquasetup", problem);
    setup_state.from_command_line = true;
    setup_state.host_dir = dir_with_slash(command.lord.value_or(""));
    setup_state.module_dir = dir_with_slash(command.module.value_or(""));
    if (command.lord35)
        problem = lord35_command(*command.lord35 == "yes");
    else if (command.action == "install")
        problem = install_command();
    else
        problem = uninstall_command();
    if (problem.empty())
        return 0;
    fprintf(stderr, "oquasetup: %s\n", problem.c_str());
    return 1;
}
