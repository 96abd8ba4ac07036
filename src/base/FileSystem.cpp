/*
 * Checks whether a path names an existing non-folder, using the non-throwing status overload.
 */
#include "base/FileSystem.h"

#include <system_error>

namespace qv::base {

bool FileExists(const std::filesystem::path& path) noexcept {
    std::error_code ec;
    auto status = std::filesystem::status(path, ec);
    return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace qv::base
