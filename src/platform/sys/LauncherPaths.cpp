/*
 * Makes a launcher path absolute and lexically normal, then drops a trailing separator: "a/b/"
 * becomes the current folder joined with "a/b".
 */
#include "platform/sys/LauncherPaths.h"

#include <filesystem>

namespace qv::platform {

std::string LauncherPaths::FullPath(std::string_view path) {
    auto full = std::filesystem::absolute(std::filesystem::path(path)).lexically_normal();
    if (!full.has_filename() && full.has_relative_path()) full = full.parent_path();
    return full.string();
}

}  // namespace qv::platform
