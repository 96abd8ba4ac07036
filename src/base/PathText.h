#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::base {

// Paths as UTF-8 text and back, the same on every system. (On Windows,
// path's own narrow conversions use the C library's code page instead.)
class PathText {
  public:
    static std::string Of(const std::filesystem::path& path);
    static std::filesystem::path From(std::string_view utf8);
};

}  // namespace qv::base
