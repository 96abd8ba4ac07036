#pragma once

#include <string>

namespace qv::cli {

// The platform's way of handing a file to its default application: one
// implementation file per platform, chosen by the build.
class DefaultAppLauncher {
  public:
    DefaultAppLauncher() = delete;

    // Starts the opener for an existing file without waiting for it; false
    // when it cannot be started. Never throws.
    static bool Launch(const std::string& path) noexcept;
};

}  // namespace qv::cli
