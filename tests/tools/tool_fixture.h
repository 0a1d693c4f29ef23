// The sysop tools under test: each test works in a fresh current directory,
// the tool's standard input is a file of what the sysop types, and its
// standard output is captured. Once the typed keys run out the input ends.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/harness.h"

class ToolRun : public ::testing::Test {
  protected:
    void SetUp() override;      // a fresh directory, made current
    void TearDown() override;   // standard input and output given back, the old directory current again

    std::string dir;   // the fresh directory, ending in '/'
};

void type_keys(const std::string& keys);   // what the sysop types from now on; the screen captured anew
std::string tool_screen();                 // the bytes written since type_keys; the run is over, so
                                           // test output reaches the test program's own output again
