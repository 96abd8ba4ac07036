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

    // The answers of this machine, or the ones put in their place.
    static const PlatformFolders& System();
    // Puts other answers in place of this machine's, so that a test program
    // can keep the program's folders in a scratch folder. Only before the
    // first call of System(): paths built on it are fixed on first use.
    static void ReplaceSystem(PlatformFolders folders);
};

}  // namespace qv::base
