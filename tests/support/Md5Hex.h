#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qv::test {

// The MD5 digest of bytes in lower-case hex, computed apart from the code under test.
std::string Md5Hex(std::string_view bytes);

// The same of a file's bytes, read piece by piece, however large it is;
// empty when it cannot be read.
std::string Md5HexOfFile(const std::filesystem::path& file);

}  // namespace qv::test
