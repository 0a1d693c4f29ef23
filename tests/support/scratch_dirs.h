// Scratch directories for tests and benchmarks, removed when the program that
// made them ends (forked children leave them alone).
#pragma once

#include <string>

std::string make_scratch_dir(const std::string& prefix);   // "$TMPDIR/<prefix>-XXXXXX/", or "" when it cannot be made
