#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace qv::cli::test {

// A stand-in for the system's opener while the object lives: each start
// appends its process id, its argument count and its first argument to a
// record, then exits. On Linux an `xdg-open` first on PATH; on Windows the
// shell's "open" command of the .pdf file type (which records 0 as the
// process id and 1 as the count).
class StandInOpener {
  public:
    struct Call {
        int pid = 0;
        int argc = 0;
        std::string argument;
    };

    StandInOpener();
    ~StandInOpener();
    StandInOpener(const StandInOpener&) = delete;
    StandInOpener& operator=(const StandInOpener&) = delete;

    // The calls recorded once count of them are there, or those recorded
    // when the time is up.
    std::vector<Call> WaitForCalls(std::size_t count,
                                   std::chrono::milliseconds max = std::chrono::seconds(10)) const;
    // The calls recorded so far.
    std::vector<Call> Calls() const;

  private:
    qv::test::TempDir dir_;
    std::filesystem::path record_;
    struct Installed;  // per platform: what puts the stand-in in place
    std::unique_ptr<Installed> installed_;
};

// True once the process has gone and been reaped (not a zombie), waiting up
// to max (Linux).
bool ProcessReaped(int pid, std::chrono::milliseconds max = std::chrono::seconds(10));

}  // namespace qv::cli::test
