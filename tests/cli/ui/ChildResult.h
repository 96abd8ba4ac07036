#pragma once

#include <string>

namespace qv::cli::test {

// The outcome of a body or program run in a child process.
struct ChildResult {
    int exitCode = -1;  // the exit status, or 128 + the signal that ended it
    std::string output;
};

}  // namespace qv::cli::test
