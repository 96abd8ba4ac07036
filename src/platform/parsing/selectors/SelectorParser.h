#pragma once

#include <string_view>
#include <vector>

#include "platform/parsing/selectors/SelectorAst.h"

namespace qv::platform::selectors {

// Reads a selector list from the tokens of CSS syntax.
class SelectorParser {
  public:
    // Bounds that keep matching and parsing recursion shallow; real
    // selectors stay far below them.
    static constexpr int kMaxNotDepth = 16;
    static constexpr std::size_t kMaxCompounds = 256;

    SelectorParser() = delete;

    // Throws SelectorSyntaxError.
    static std::vector<ComplexSelector> Parse(std::string_view selector);
};

}  // namespace qv::platform::selectors
