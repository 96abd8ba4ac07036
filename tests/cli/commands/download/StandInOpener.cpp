#include "cli/commands/download/StandInOpener.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/Text.h"

namespace qv::cli::test {

namespace fs = std::filesystem;

StandInOpener::StandInOpener() : record_(dir_ / "calls.txt") {
    fs::create_directory(dir_ / "bin");
    const auto script =
        dir_.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\t%s\\t%s\\n' \"$$\" \"$#\" \"$1\" >> '" +
                                       record_.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    const char* old = std::getenv("PATH");
    path_ = std::make_unique<qv::test::ScopedEnv>(
        "PATH", (dir_ / "bin").string() + (old ? ":" + std::string(old) : ""));
}

std::vector<StandInOpener::Call> StandInOpener::Calls() const {
    std::vector<Call> calls;
    std::ifstream in(record_);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string pid, argc, argument;
        std::getline(fields, pid, '\t');
        std::getline(fields, argc, '\t');
        std::getline(fields, argument);
        calls.push_back({static_cast<int>(base::ParseInteger(pid).value_or(0)),
                         static_cast<int>(base::ParseInteger(argc).value_or(-1)), argument});
    }
    return calls;
}

std::vector<StandInOpener::Call> StandInOpener::WaitForCalls(std::size_t count,
                                                             std::chrono::milliseconds max) const {
    const auto until = std::chrono::steady_clock::now() + max;
    auto calls = Calls();
    while (calls.size() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        calls = Calls();
    }
    return calls;
}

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
