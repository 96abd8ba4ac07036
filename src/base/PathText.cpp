/*
 * Converts between paths and UTF-8 strings by copying the bytes of the path's char8_t form, which
 * is UTF-8 on every system.
 */
#include "base/PathText.h"

namespace qv::base {

std::string PathText::Of(const std::filesystem::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::filesystem::path PathText::From(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace qv::base
