#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// Path forms shared by the launcher writers.
struct LauncherPaths {
    // Absolute against the current folder, "." and ".." segments resolved by
    // name, no trailing separator (but for the root). Throws
    // std::filesystem::filesystem_error when the current folder is gone.
    static std::string FullPath(std::string_view path);
};

}  // namespace qv::platform
