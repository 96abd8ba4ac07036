#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qv::base {

// What the platform reports about the running process's folders; each answer
// may be absent. Replaceable so the fallbacks built on it can be tried.
struct PlatformFolders {
    std::function<std::optional<std::string>()> applicationBaseFolder;
    std::function<std::optional<std::string>()> processPath;
    std::function<std::optional<std::string>()> tempFolder;
    std::function<std::optional<std::string>()> currentDirectory;
    std::function<std::optional<std::string>()> applicationName;

    // The answers of this machine.
    static const PlatformFolders& System();
};

}  // namespace qv::base
