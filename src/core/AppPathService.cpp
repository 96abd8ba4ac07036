/*
 * Finds the base and temporary folders by asking the platform's optional folder sources in a
 * fallback order. Trailing separators are trimmed from the result, and the first computation is
 * cached in a function-local static.
 */
#include "core/AppPathService.h"

#include <filesystem>

#include "base/Text.h"

namespace qv::core {

namespace {

// An empty std::function gives nullopt here instead of throwing bad_function_call.
std::optional<std::string> Ask(const std::function<std::optional<std::string>()>& source) {
    return source ? source() : std::nullopt;
}

}  // namespace

// Example: "C:\tmp\/" becomes "C:\tmp"; a path made only of separators, such as "/", becomes
// empty.
std::string AppPathService::TrimDir(std::string_view path) {
    auto end = path.find_last_not_of("\\/");
    return std::string(end == std::string_view::npos ? std::string_view()
                                                     : path.substr(0, end + 1));
}

// Tries the application base folder first, then the parent of the process path, then the current
// directory. If all are blank the result is empty.
std::string AppPathService::ComputeBaseDir(const base::PlatformFolders& platform) {
    auto dir = Ask(platform.applicationBaseFolder);
    if (base::IsBlank(dir)) {
        auto exe = Ask(platform.processPath);
        if (!base::IsBlank(exe)) dir = std::filesystem::path(*exe).parent_path().string();
    }
    if (base::IsBlank(dir)) dir = Ask(platform.currentDirectory);
    return TrimDir(dir.value_or(""));
}

// If any source throws, the second attempt asks only for the current directory. If that also
// throws, the result is ".".
std::string AppPathService::ComputeSystemTempDir(const base::PlatformFolders& platform) {
    try {
        auto dir = Ask(platform.tempFolder);
        if (base::IsBlank(dir)) dir = Ask(platform.tempFolder);
        if (base::IsBlank(dir)) dir = Ask(platform.currentDirectory);
        return TrimDir(dir.value_or(""));
    } catch (...) {
    }
    try {
        return TrimDir(Ask(platform.currentDirectory).value_or(""));
    } catch (...) {
        return ".";
    }
}

const std::string& AppPathService::BaseDir() {
    static const std::string dir = ComputeBaseDir();
    return dir;
}

const std::string& AppPathService::SystemTempDir() {
    static const std::string dir = ComputeSystemTempDir();
    return dir;
}

}  // namespace qv::core
