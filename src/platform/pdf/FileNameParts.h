#pragma once

#include <string_view>

// File-name pieces as the page files are named: the extension runs from the
// last "." of the file name, dot included, and is empty when the name has no
// dot or ends in one.
namespace qv::platform {

std::string_view FileExtension(std::string_view path) noexcept;
std::string_view FileNameWithoutExtension(std::string_view path) noexcept;

}  // namespace qv::platform
