/*
 * Installs a shell script named xdg-open in dir_/bin and puts that folder first on PATH for the
 * object's lifetime. Each run of the script appends its process id, its argument count and its
 * first argument, separated by tabs, to calls.txt. ProcessReaped lets a test wait until such a
 * process has gone.
 */
#include "cli/commands/download/StandInOpener.h"

#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/ScopedEnv.h"

namespace qv::cli::test {

namespace fs = std::filesystem;

struct StandInOpener::Installed {
    explicit Installed(const std::string& search) : path("PATH", search) {}
    qv::test::ScopedEnv path;
};

StandInOpener::StandInOpener() : record_(dir_ / "calls.txt") {
    fs::create_directory(dir_ / "bin");
    const auto script =
        dir_.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\t%s\\t%s\\n' \"$$\" \"$#\" \"$1\" >> '" +
                                       record_.string() + "'\n");
    // owner_all makes the script executable. Without execute permission it would not be found as a
    // command on PATH.
    fs::permissions(script, fs::perms::owner_all);
    const char* old = std::getenv("PATH");
    installed_ =
        std::make_unique<Installed>((dir_ / "bin").string() + (old ? ":" + std::string(old) : ""));
}

StandInOpener::~StandInOpener() = default;

// Polls /proc/<pid> every 20 ms until it is gone or max has passed. A zombie keeps its /proc
// entry, so only a reaped process counts. An error while checking also counts as gone.
bool ProcessReaped(int pid, std::chrono::milliseconds max) {
    const auto proc = fs::path("/proc") / std::to_string(pid);
    const auto until = std::chrono::steady_clock::now() + max;
    for (;;) {
        std::error_code ec;
        if (!fs::exists(proc, ec)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace qv::cli::test
