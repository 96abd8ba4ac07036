#pragma once

#include <stdexcept>

namespace qv::platform::selectors {

// A page whose markup would nest elements deeper than HtmlNesting allows,
// reopen its unclosed formatting elements without end, cost the parser more
// work than its size allows or build too large a tree. Such a page is
// refused before it is parsed.
class HtmlNestingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace qv::platform::selectors
