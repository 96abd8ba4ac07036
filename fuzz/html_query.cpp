// libFuzzer target: the HTML link query end to end on hostile pages. The
// first line is a selector tried as well (when it reads), the rest the page,
// queried with the selectors publishers' configurations use, as written and
// with hidden comments unwrapped. Every address given back is absolute.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzInput.h"
#include "base/ArgumentError.h"
#include "engine/download/UrlListBuildService.h"
#include "platform/parsing/CssQuery.h"

namespace {

using qv::platform::CssQuery;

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

void Query(std::string_view html, std::string_view selector) {
    for (const auto& address : CssQuery::QueryAbsoluteHrefs(kBase, html, selector)) {
        if (address.find(':') == std::string::npos) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [selector, html] = qv::fuzz::SplitFirstLine(qv::fuzz::AsText(data, size));
    const std::string unwrapped =
        qv::engine::UrlListBuildService::PreprocessHtmlForCssQuery(std::string(html));
    for (auto fixed : kSelectors) {
        Query(html, fixed);
        if (unwrapped != html) Query(unwrapped, fixed);
    }
    try {
        Query(html, selector);
    } catch (const qv::platform::SelectorSyntaxError& error) {
        if (error.Selector() != selector) __builtin_trap();
    } catch (const qv::base::ArgumentError&) {
        // a blank selector
    }
    return 0;
}
