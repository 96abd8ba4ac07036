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
    // Depth alone refuses no page: every walk of the tree, ours and the
    // parser's, goes without recursion, and a level's memory counts in the
    // tree's. The one exception is a body that a frameset replaces, which
    // the parser tears down one call per level (its tree may run up to
    // about twice as deep as its elements nest): far beyond any page, and
    // shallow enough for any thread's stack.
    static constexpr std::size_t kMaxReplacedBodyDepth = 1000;
    // Formatting elements reopened by the parser, beyond which a page is
    // refused: a fixed allowance plus one per this many bytes of markup.
    static constexpr std::size_t kReopenAllowance = 100'000;
    static constexpr std::size_t kBytesPerReopen = 16;
    // The parser's work beyond reading each byte once (searches of its
    // stack and lists, attributes compared), in units of about 0.7 ns: a
    // fixed allowance plus so many per byte of markup, about 6 s for the
    // largest page. An edition index needs one or two units a byte, and so
    // does a page of paragraphs and links 600 levels deep, or a template
    // that leaves a div or a font open in every teaser, at any depth.
    static constexpr std::size_t kMaxWorkAllowance = 100'000'000;
    static constexpr std::size_t kMaxWorkPerByte = 256;
    // The memory of the parser's tree (nodes, attributes, text and the
    // buffer it is gathered in, levels of nesting, which the selector walk
    // needs too), estimated: an archive table needs about 10 bytes a byte
    // of markup, a nested-list menu 8, a page list whose paragraphs each
    // leave a font open 12 (15 where a paragraph is as short as 75 bytes),
    // a page of nothing but tiny elements 43. While an index page is parsed
    // the session holds little else: of its 512 MiB, this leaves room for
    // the body (32 MiB), the program and the addresses the page gives
    // (kMaxAddressBytes).
    static constexpr std::size_t kMaxTreeBytes = std::size_t{400} * 1024 * 1024;

    struct Estimate {
        // The deepest element's depth, html and body counted.
        std::size_t depth = 0;
        bool replacedBodyTooDeep = false;
        bool reopensTooOften = false;
        bool tooMuchWork = false;
        bool tooLargeATree = false;
        std::size_t work = 0;
        std::size_t treeBytes = 0;
        std::size_t reopened = 0;
        // The reopened formatting elements allowed to this page.
        std::size_t reopenLimit = 0;

        bool Refused() const noexcept {
            return replacedBodyTooDeep || reopensTooOften || tooMuchWork || tooLargeATree;
        }
    };

    HtmlNesting() = delete;

    // Scans the page; the scan stops at the first bound it passes.
    static Estimate Measure(std::string_view html);

    // Throws HtmlNestingError, naming the bound, when Measure refuses the
    // page.
    static void Check(std::string_view html);
};

}  // namespace qv::platform::selectors
