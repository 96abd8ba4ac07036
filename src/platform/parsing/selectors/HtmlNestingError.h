#pragma once

#include <stdexcept>

namespace qv::platform::selectors {

// A page whose markup would nest elements deeper than HtmlNesting allows, or
// reopen its unclosed formatting elements without end. The parser's work
// grows with the nesting on every tag, so such a page is refused before it
// is parsed.
class HtmlNestingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace qv::platform::selectors
