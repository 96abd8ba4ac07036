#pragma once

#include <filesystem>

namespace qv::base {

// True when something other than a folder stands at path (a link is
// followed); a path that cannot be examined counts as missing.
bool FileExists(const std::filesystem::path& path) noexcept;

}  // namespace qv::base
