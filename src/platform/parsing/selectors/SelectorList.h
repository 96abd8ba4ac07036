#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/parsing/selectors/SelectorAst.h"

namespace qv::platform::selectors {

// A parsed, comma-separated list of selectors; parse once, match often.
//
// The dialect is Selectors Level 3 as browsers read it: type and universal
// selectors (with the "*|" and "|" namespace forms), #id, .class, attribute
// selectors with every operator and the i and s flags, the four
// combinators, the structural pseudo-classes with An+B, :not() of a
// selector list, :root, :empty, :link, :checked, :enabled, :disabled,
// :lang(); :visited, :hover, :active, :focus and :target never match.
// Pseudo-elements, other pseudo-classes and anything malformed are refused.
class SelectorList {
  public:
    // Throws SelectorSyntaxError naming the selector.
    static SelectorList Parse(std::string_view selector);

    const std::string& Text() const noexcept { return text_; }
    const std::vector<ComplexSelector>& Selectors() const noexcept { return selectors_; }

  private:
    SelectorList(std::string text, std::vector<ComplexSelector> selectors)
        : text_(std::move(text)), selectors_(std::move(selectors)) {}

    std::string text_;
    std::vector<ComplexSelector> selectors_;
};

}  // namespace qv::platform::selectors
