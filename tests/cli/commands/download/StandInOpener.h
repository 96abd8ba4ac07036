#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace qv::cli::test {

// A stand-in `xdg-open` first on PATH while the object lives: each start
// appends its process id, its argument count and its first argument to a
// record, then exits.
class StandInOpener {
  public:
    struct Call {
        int pid = 0;
        int argc = 0;
        std::string argument;
    };

    StandInOpener();

    // The calls recorded once count of them are there, or those recorded
    // when the time is up.
    std::vector<Call> WaitForCalls(std::size_t count,
                                   std::chrono::milliseconds max = std::chrono::seconds(10)) const;
    // The calls recorded so far.
    std::vector<Call> Calls() const;

  private:
    qv::test::TempDir dir_;
    std::filesystem::path record_;
    std::unique_ptr<qv::test::ScopedEnv> path_;
};

// True once the process has gone and been reaped (not a zombie), waiting up
// to max.
bool ProcessReaped(int pid, std::chrono::milliseconds max = std::chrono::seconds(10));

}  // namespace qv::cli::test
