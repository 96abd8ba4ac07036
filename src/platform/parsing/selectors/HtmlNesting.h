#pragma once

#include <cstddef>
#include <string_view>

namespace qv::platform::selectors {

// How deeply an HTML5 parser would nest a page's elements, found in one
// linear pass over the markup before the parser runs: the parser's scope
// checks walk its stack of open elements on almost every tag, so a deep page
// would cost time in the square of its size.
//
// The pass follows the tree construction rules that open and close
// elements: void and self-closing foreign elements, raw text, comments,
// implied end tags of p, li, dd, dt, option and table parts, scopes, select,
// foreign content, and the active formatting elements (the adoption agency
// and their reopening). Where a rule is only approximated, the estimate errs
// on the deep side.
class HtmlNesting {
  public:
    // Far beyond real pages: browsers flatten the tree at 512 levels.
    static constexpr std::size_t kMaxDepth = 1000;
    // Formatting elements reopened by the parser, beyond which a page is
    // refused: a fixed allowance plus one per this many bytes of markup.
    static constexpr std::size_t kReopenAllowance = 100'000;
    static constexpr std::size_t kBytesPerReopen = 16;

    struct Estimate {
        // The deepest element's depth, html and body counted; the scan stops
        // once it passes maxDepth.
        std::size_t depth = 0;
        bool reopensTooOften = false;
    };

    HtmlNesting() = delete;

    static Estimate Measure(std::string_view html, std::size_t maxDepth = kMaxDepth);

    // Throws HtmlNestingError when Measure finds the page too deep or
    // reopening too often.
    static void Check(std::string_view html, std::size_t maxDepth = kMaxDepth);
};

}  // namespace qv::platform::selectors
