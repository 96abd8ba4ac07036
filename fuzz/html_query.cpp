// libFuzzer target: the HTML link query end to end on hostile pages. The
// first line is a selector tried as well (when it reads), the rest the page,
// queried with the selectors publishers' configurations use, as written and
// with hidden comments unwrapped. Every address given back is absolute,
// listed once ignoring case and already in canonical form: resolving it
// again gives it back unchanged. The nesting estimate that guards the parser
// never falls far below the depth of the tree the parser builds, and a page
// is refused for its nesting or its cost exactly when the estimate says so.
// Run with -malloc_limit_mb and -rss_limit_mb well above the bound on the
// parser's tree and a -timeout of a few seconds, so that a page costing a
// large multiple of its size is reported.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzInput.h"
#include "base/ArgumentError.h"
#include "base/Text.h"
#include "engine/download/UrlListBuildService.h"
#include "platform/parsing/CssQuery.h"
#include "platform/parsing/UriResolver.h"
#include "platform/parsing/selectors/GumboTree.h"
#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/HtmlNesting.h"

namespace {

using qv::platform::CssQuery;
using qv::platform::selectors::GumboTree;
using qv::platform::selectors::HtmlNesting;

// The depth of the parsed tree's deepest element, html counted as 1.
std::size_t TreeDepth(std::string_view html) {
    return GumboTree::Depth(qv::platform::selectors::HtmlDocument::Parse(html).DocumentNode());
}

// Whether the query refuses the page for its nesting or its cost.
bool Refused(std::string_view html) {
    return HtmlNesting::Measure(html).Refused();
}

constexpr std::size_t kLargePage = 4 * 1024;

constexpr std::string_view kBase = "https://news.example.com/e/2024/index.html?d=1";

constexpr std::array<std::string_view, 10> kSelectors = {
    "a[href]",
    "a[href$=\".pdf\" i]",
    "img[data-src], img[src]",
    "div.page > a[href*=pdf]",
    "a[href]:not([href^=\"#\"])",
    "li:nth-child(2n+1) a[href]",
    "[data-url]",
    "#pages a:last-of-type",
    "img[srcset]",
    "form[action] button[formaction], area[href]",
};

// refused: whether the page is refused, as Refused says.
void Query(std::string_view html, std::string_view selector, bool refused) {
    static const auto resolver = qv::platform::UriResolver::TryCreate(kBase);
    std::vector<std::string> addresses;
    try {
        addresses = CssQuery::QueryAbsoluteHrefs(kBase, html, selector);
    } catch (const qv::platform::HtmlNestingError&) {
        if (!refused) __builtin_trap();
        return;
    }
    if (!html.empty() && refused) __builtin_trap();
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const auto& address = addresses[i];
        if (address.find(':') == std::string::npos) __builtin_trap();
        if (resolver->Resolve(address) != address) __builtin_trap();
        for (std::size_t j = 0; j < i; ++j) {
            if (qv::base::AsciiEqualsIgnoreCase(addresses[j], address)) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [selector, html] = qv::fuzz::SplitFirstLine(qv::fuzz::AsText(data, size));
    // Forms and the adoption agency can nest the tree below elements the
    // parser no longer holds open, up to about twice as deep; the parser
    // runs on pages within the cost bounds only.
    const HtmlNesting::Estimate estimate = HtmlNesting::Measure(html);
    if (!estimate.Refused() && TreeDepth(html) > 2 * estimate.depth + 8) __builtin_trap();
    const std::string unwrapped =
        qv::engine::UrlListBuildService::PreprocessHtmlForCssQuery(std::string(html));
    // Large pages with one of the fixed selectors only, so that an input's
    // time and memory are those of a query or two.
    if (html.size() > kLargePage) {
        const std::string_view page = unwrapped != html ? std::string_view(unwrapped) : html;
        Query(page, kSelectors[html.size() % kSelectors.size()], Refused(page));
        return 0;
    }
    const bool refused = Refused(html);
    const bool unwrappedRefused = unwrapped != html && Refused(unwrapped);
    for (auto fixed : kSelectors) {
        Query(html, fixed, refused);
        if (unwrapped != html) Query(unwrapped, fixed, unwrappedRefused);
    }
    try {
        Query(html, selector, refused);
    } catch (const qv::platform::SelectorSyntaxError& error) {
        if (error.Selector() != selector) __builtin_trap();
    } catch (const qv::base::ArgumentError&) {
        // a blank selector
    }
    return 0;
}
