/*
 * Splits the last component of a path, after its last '/', into a name and an extension.
 */
#include "platform/pdf/FileNameParts.h"

namespace qv::platform {
namespace {

std::string_view FileName(std::string_view path) noexcept {
    auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string_view FileExtension(std::string_view path) noexcept {
    auto name = FileName(path);
    auto dot = name.find_last_of('.');
    // For example, ".bashrc" gives ".bashrc" and "file." gives nothing, while
    // FileNameWithoutExtension gives "" and "file" for them.
    if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
    return name.substr(dot);
}

std::string_view FileNameWithoutExtension(std::string_view path) noexcept {
    auto name = FileName(path);
    auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

}  // namespace qv::platform
