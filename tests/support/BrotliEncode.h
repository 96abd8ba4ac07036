#pragma once

#include <string>
#include <string_view>

namespace qv::test {

// A body in the "br" content coding (brotli's encoder: Linux build only).
std::string BrotliEncode(std::string_view data);

}  // namespace qv::test
