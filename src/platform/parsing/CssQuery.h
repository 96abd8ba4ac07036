#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/parsing/selectors/Element.h"
#include "platform/parsing/selectors/HtmlNestingError.h"
#include "platform/parsing/selectors/SelectorSyntaxError.h"

namespace qv::platform {

// Raised for a CSS selector that cannot be read; passes through CssQuery
// unchanged.
using SelectorSyntaxError = selectors::SelectorSyntaxError;
// Raised for a page that would cost the parser too much time or memory.
using HtmlNestingError = selectors::HtmlNestingError;

// A page whose matching links pass CssQuery's bounds on the addresses of
// one page.
class LinkListLimitError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Pulls absolute addresses out of an HTML page with a CSS selector
// (Selectors Level 3 and the `i`/`s` attribute flags). Stateless; calls may
// run on several threads at once.
class CssQuery {
  public:
    // The attributes that may carry an address, compared ignoring case.
    static constexpr std::array<std::string_view, 25> UrlAttributeNames{
        "href",        "src",           "srcset",   "action",    "formaction",
        "data",        "codebase",      "classid",  "archive",   "background",
        "profile",     "longdesc",      "manifest", "poster",    "usemap",
        "icon",        "ping",          "value",    "filepath",  "data-src",
        "data-source", "data-original", "data-url", "data-href", "data-link"};

    // Most addresses one page may give, and most bytes of them in all; past
    // either the page gives nothing. Real index pages hold up to tens of
    // thousands of links.
    static constexpr std::size_t kMaxAddresses = 200'000;
    static constexpr std::size_t kMaxAddressBytes = std::size_t{32} << 20;

    CssQuery() = delete;

    // The absolute addresses of the elements that match cssSelector, in
    // document order, each once (compared ignoring case). Each element gives
    // the first non-blank attribute among those the selector names in its
    // brackets ("href" when it names none); "#...", "javascript:" and
    // "mailto:" values are left out, the others are resolved against baseUrl
    // by RFC 3986 and written in canonical form.
    // Throws base::ArgumentError for a blank selector, a blank base or (when
    // html is not empty) a base that is not absolute, SelectorSyntaxError
    // for a selector that cannot be read, HtmlNestingError for a page past
    // a bound of selectors::HtmlNesting (work, tree memory, reopened
    // formatting elements), and LinkListLimitError for a page past
    // kMaxAddresses or kMaxAddressBytes.
    static std::vector<std::string> QueryAbsoluteHrefs(std::string_view baseUrl,
                                                       std::string_view html,
                                                       std::string_view cssSelector);

    // The address attributes named in the selector's brackets, in order of
    // first mention, each once ignoring case (the first spelling stands);
    // possibly empty.
    static std::vector<std::string> BuildAttributeCandidateList(std::string_view cssSelector);

    // The attribute names written inside the selector's brackets, in order,
    // repeats included. A purely textual scan: "[" inside quoted values
    // counts too.
    static std::vector<std::string> ExtractAttributeNames(std::string_view selector);

    // Whether the trimmed name is one of UrlAttributeNames, ignoring case.
    static bool IsUrlLikeAttribute(std::string_view name) noexcept;

    // The first candidate attribute of the element whose value is not blank,
    // trimmed; nullopt when none is.
    static std::optional<std::string> GetFirstAttributeValue(
        selectors::Element element, const std::vector<std::string>& candidates);
};

}  // namespace qv::platform
