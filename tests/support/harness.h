// A visit in memory for tests: the caller's line and the console are kept in
// memory, the clock is fake (pauses take no time), random draws can be
// scripted, and the end of the program throws ProgramEnded instead of exiting.
#pragma once

#include <string>

#include "door/door.h"
#include "game/game.h"
#include "tests/support/entry_points.h"

namespace testing {
class AssertionResult;   // GoogleTest's; the fuzz targets include this header without it
}

struct ProgramEnded {
    int exit_code;
};

void reset_every_module(void (*end_handler)(int exit_code));   // every module's state as a new process has it
void harness_reset(bool remote = true);                        // fresh state; remote: a caller on the memory line
void harness_keys(const std::string& keys);            // what the caller types; once it runs out the caller hangs up
void harness_local_keys(const std::string& keys);      // what the sysop types on the console
std::string harness_output();                          // bytes sent to the caller since the last call
std::string harness_plain(const std::string& bytes);   // the bytes without escape sequences and colour
std::string harness_coded(const std::string& bytes);   // as plain, but each colour sent back as its host colour code
std::string harness_console();   // the console's 25 rows as one text, so a wrapped line reads whole
int count_of(const std::string& text, const std::string& piece);   // how often piece stands in text, as on a screen
testing::AssertionResult contains(const std::string& text, const std::string& piece);   // the text shown when it fails
testing::AssertionResult contains_when(const std::string& text, const std::string& piece,
                                       bool wanted);   // contains, or not
void expect_golden(const std::string& file,
                   const std::string& bytes);   // the same bytes as tests/golden/file; OQUA_GOLDEN_UPDATE=1 writes it
std::string make_temp_dir();                    // a fresh directory, ending in '/'
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
