#pragma once

#include <string_view>

namespace qv::base {

// Text conventions of the platform the program runs on.
class PlatformText {
  public:
    // The line break of text files: LF, or CR LF on Windows.
    static std::string_view LineBreak() noexcept;
};

}  // namespace qv::base
