#pragma once

#include <memory>
#include <string>
#include <thread>

#include "base/UniqueFd.h"
#include "cli/ui/Terminal.h"

namespace qv::cli::test {

// Drives the front end through pipes while it lives: standard input reads
// the given text (then ends), and everything written is collected. Output
// into a pipe is redirected output, so the screen is plain text.
class PipeConsole {
  public:
    explicit PipeConsole(const std::string& input);
    ~PipeConsole();
    PipeConsole(const PipeConsole&) = delete;
    PipeConsole& operator=(const PipeConsole&) = delete;

    // Puts the previous console back and returns everything written.
    std::string Finish();

  private:
    base::UniqueFd inputRead_, outputWrite_, outputRead_;
    std::unique_ptr<Terminal> previous_;
    std::thread drain_;
    std::string screen_;
    bool finished_ = false;
};

}  // namespace qv::cli::test
