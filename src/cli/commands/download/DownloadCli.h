#pragma once

#include <optional>
#include <string>

namespace qv::cli {

// The main loop after start-up: newspaper choice, the date loop, updates,
// until the user quits.
class DownloadCli {
  public:
    DownloadCli() = delete;

    static void Run(const std::optional<std::string>& launchCode);
};

}  // namespace qv::cli
