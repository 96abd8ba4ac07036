#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Whole-file text input and output: written as UTF-8 without a byte-order
// mark, read as UTF-8 accepting one.
namespace qv::base {

// Throws std::system_error when the file cannot be read.
std::string ReadAllText(const std::filesystem::path& path);
std::string ReadAllBytes(const std::filesystem::path& path);

// Throws std::system_error when the file cannot be written.
void WriteAllText(const std::filesystem::path& path, std::string_view text);

std::string_view StripUtf8Bom(std::string_view text) noexcept;

}  // namespace qv::base
