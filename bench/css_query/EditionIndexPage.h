#pragma once

#include <cstddef>
#include <string>

namespace qv::bench {

// An edition index as newspapers publish them, of about `bytes` bytes with
// `links` teasers, in markup that both gumbo and libxml2's HTML parser read
// without an error.
std::string MakeEditionIndexPage(std::size_t bytes, int links);

}  // namespace qv::bench
