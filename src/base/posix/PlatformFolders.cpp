/*
 * Answers the platform folder queries on POSIX: the executable's path comes from the
 * /proc/self/exe link and the temp folder from TMPDIR, and the folders it returns end in a slash.
 */
#include "base/SystemPlatformFolders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qv::base {

namespace {

std::optional<std::string> ProcessPath() {
    std::error_code ec;
    // Errors go to ec, so a missing /proc link gives no path instead of throwing.
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || path.empty()) return std::nullopt;
    return path.string();
}

std::optional<std::string> ApplicationBaseFolder() {
    auto exe = ProcessPath();
    if (!exe) return std::nullopt;
    return std::filesystem::path(*exe).parent_path().string() + "/";
}

std::optional<std::string> TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    // dir cannot be empty here, because an unset or empty TMPDIR yields /tmp.
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::optional<std::string> CurrentDirectory() {
    return std::filesystem::current_path().string();  // throws when it is gone
}

std::optional<std::string> ApplicationName() {
    auto exe = ProcessPath();
    if (!exe) return std::nullopt;
    return std::filesystem::path(*exe).filename().string();
}

}  // namespace

PlatformFolders SystemPlatformFolders() {
    return {ApplicationBaseFolder, ProcessPath, TempFolder, CurrentDirectory, ApplicationName};
}

}  // namespace qv::base
