#pragma once

#include <string>
#include <string_view>

namespace qv::test {

// The MD5 digest of bytes in lower-case hex, computed apart from the code under test.
std::string Md5Hex(std::string_view bytes);

}  // namespace qv::test
