// A tiny host game for the post office's tests: four players in the host's
// player file, its working copy open, and the caller as player 0, "Coral".
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "post/post.h"
#include "tests/support/harness.h"

// The cast of the host's player file: 0 Coral (female), 1 Bill (male, on line),
// 2 an empty slot "X", 3 Marina (female).
class PostWorld : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string host;     // the host game directory, ending in '/'
    std::string module;   // the module directory, ending in '/'
};

void play(const std::string& keys,
          const std::function<void()>& action);   // the caller types keys while action runs to its end
std::string letter(const std::string& sender, const std::string& text);   // a mail file: the number line, then text
