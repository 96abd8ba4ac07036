#pragma once

#include <stdexcept>
#include <string>

namespace qv::platform {

// A page file past one of the merge's bounds: it is skipped like an
// unreadable one, and the message says which bound, in one line.
class PageFileRefusal : public std::runtime_error {
  public:
    explicit PageFileRefusal(const std::string& why) : std::runtime_error(why) {}
};

}  // namespace qv::platform
