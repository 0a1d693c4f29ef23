/* The exit-hook chain: every end of the program, normal or forced, runs the
 * actions added to it, last added first, and then ends the program. The door
 * adds its own hook at the start; its normal end takes that hook and every
 * one added after it off again.
 */

#include "door/door.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"

void (*program_end_handler)(int exit_code) = exit;   // how the program finally ends; tests replace it

// The exit-hook chain: what every end of the program runs on its way out.
struct ExitHookChain {
    std::vector<void (*)()> hooks;   // run last-added first when the program is ended
    size_t door_depth = 0;           // hooks below the door's own one when it was added
    bool door_added = false;         // the door's own hook is on the chain
    int exit_code = 0;               // the end under way: 1 once a run-time error has begun it
};

static ExitHookChain exit_chain;   // the chain of this run

/* Add an action to the exit-hook chain. */
void add_exit_hook(void (*action)())
{
    exit_chain.hooks.push_back(action);
}

/* Add the door's own hook, remembering what lay below it, so that the door's end can forget it and
 * every hook added after it. */
void add_door_hook(void (*action)())
{
    exit_chain.door_depth = exit_chain.hooks.size();
    exit_chain.door_added = true;
    add_exit_hook(action);
}

/* Tests: forget every hook, the door's own one included. */
void clear_exit_hooks()
{
    exit_chain = ExitHookChain{};
}

/* Run the exit-hook chain, last added first, then end the program; a hook that ends it again finds the rest. */
void end_program(int exit_code)
{
    exit_chain.exit_code = std::max(exit_chain.exit_code, exit_code);
    clock_thaw();
    line_begin_farewell();
    while (!exit_chain.hooks.empty()) {
        void (*action)() = exit_chain.hooks.back();
        exit_chain.hooks.pop_back();
        action();
    }
    log_release();
    end_at_once(exit_code);
}

/* End the program without the rest of the chain: the door's own end has already given everything back. */
void end_at_once(int exit_code)
{
    // A run-time error's exit code 1 stays whatever the rest of the way out meets.
    exit_chain.exit_code = std::max(exit_chain.exit_code, exit_code);
    program_end_handler(exit_chain.exit_code);
    _exit(exit_chain.exit_code);
}

/* A run-time error report for the sysop, then the chain; the exit code is 1. */
void end_with_report(const std::string& report)
{
    sysop_message(report);
    end_program(1);
}

/* The run-time error report of a failed file operation, then the chain. */
void fatal_file_error(int error_number, const char* action, const std::string& path)
{
    end_with_report(runtime_error_text(error_number, action, path));
}

/* Forget the door's hook and every hook added after it. */
void remove_door_hooks()
{
    if (exit_chain.door_added && exit_chain.hooks.size() > exit_chain.door_depth)
        exit_chain.hooks.resize(exit_chain.door_depth);
    exit_chain.door_added = false;
}
