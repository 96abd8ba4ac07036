#pragma once

#include <string>
#include <string_view>

namespace qv::test {

// Bodies in the HTTP content codings, for servers that send them as they are.
std::string GzipEncode(std::string_view data);
std::string DeflateEncode(std::string_view data);  // zlib format, as HTTP's "deflate"

}  // namespace qv::test
