#pragma once

#include <cstddef>
#include <string_view>

namespace qv::platform::selectors {

// How deeply an HTML5 parser would nest a page's elements, how much work it
// would do and how large a tree it would build, found in one linear pass
// over the markup before the parser runs: the parser's scope checks walk its
// stack of open elements on almost every tag, so a deep page would cost time
// in the square of its size, and a page of tiny elements costs a large
// multiple of its size in memory.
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
    // The parser's work beyond reading each byte once (searches of its
    // stack and lists, attributes compared), in units of about 0.7 ns: a
    // fixed allowance plus so many per byte of markup, about 3 s for the
    // largest page. An edition index needs one or two units a byte, a page
    // of paragraphs and links 600 levels deep 130 to 190.
    static constexpr std::size_t kMaxWorkAllowance = 100'000'000;
    static constexpr std::size_t kMaxWorkPerByte = 256;
    // The memory of the parser's tree (nodes, attributes, text), estimated:
    // an edition index needs about 9 bytes a byte of markup, a page of
    // nothing but tiny elements 64.
    static constexpr std::size_t kMaxTreeBytes = 160 * 1024 * 1024;

    struct Estimate {
        // The deepest element's depth, html and body counted; the scan stops
        // once it passes maxDepth or a bound below.
        std::size_t depth = 0;
        bool reopensTooOften = false;
        bool tooMuchWork = false;
        bool tooLargeATree = false;
        std::size_t work = 0;
        std::size_t treeBytes = 0;

        bool Refused(std::size_t maxDepth = kMaxDepth) const noexcept {
            return depth > maxDepth || reopensTooOften || tooMuchWork || tooLargeATree;
        }
    };

    HtmlNesting() = delete;

    static Estimate Measure(std::string_view html, std::size_t maxDepth = kMaxDepth);

    // Throws HtmlNestingError when Measure finds the page too deep,
    // reopening too often, too costly to parse or making too large a tree.
    static void Check(std::string_view html, std::size_t maxDepth = kMaxDepth);
};

}  // namespace qv::platform::selectors
