#include "platform/parsing/CssQuery.h"

#include <cstdint>
#include <unordered_set>

#include "base/ArgumentError.h"
#include "base/CaseInsensitive.h"
#include "base/Text.h"
#include "platform/parsing/UriResolver.h"
#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/HtmlNesting.h"
#include "platform/parsing/selectors/SelectorList.h"
#include "platform/parsing/selectors/SelectorMatcher.h"

namespace qv::platform {

namespace {

// The characters that end an attribute name in a selector's brackets.
bool EndsAttributeName(char32_t c) noexcept {
    switch (c) {
        case '$':
        case '*':
        case '=':
        case ']':
        case '^':
        case '|':
        case '~':
            return true;
        default:
            return base::IsWhiteSpace(c);
    }
}

bool IsSkippedValue(std::string_view value) noexcept {
    return value.empty() || value.front() == '#' ||
           base::AsciiStartsWithIgnoreCase(value, "javascript:") ||
           base::AsciiStartsWithIgnoreCase(value, "mailto:");
}

// Resolved addresses are ASCII (Resolve percent-encodes every other byte),
// so folding ASCII letters is all there is to ignoring their case, and the
// hash needs no upper-case copy of each address.
std::size_t HashIgnoringCase(std::string_view address) noexcept {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : address) {
        hash = (hash ^ static_cast<unsigned char>(base::AsciiToLower(c))) * 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
}

// The set of addresses already given holds their positions in the result,
// not copies of them, each with its hash: walking a bucket then neither
// hashes the addresses met again nor compares those of another hash.
struct Given {
    std::size_t hash;
    std::size_t position;
};

struct GivenHash {
    std::size_t operator()(const Given& given) const noexcept { return given.hash; }
};

struct GivenEqual {
    const std::vector<std::string>* result;
    bool operator()(const Given& a, const Given& b) const noexcept {
        return a.hash == b.hash &&
               base::AsciiEqualsIgnoreCase((*result)[a.position], (*result)[b.position]);
    }
};

// The first candidate attribute's value that is not blank, trimmed; empty
// when none is. A view into the tree: most values are skipped or resolved,
// and neither needs a copy.
std::string_view FirstAttributeValue(selectors::Element element,
                                     const std::vector<std::string>& candidates) {
    for (const std::string& name : candidates) {
        const auto value = element.Attribute(name);
        if (!value) continue;
        const std::string_view trimmed = base::Trim(*value);
        if (!trimmed.empty()) return trimmed;
    }
    return {};
}

[[noreturn]] void ThrowTooMany(std::string_view what, std::size_t bound) {
    throw LinkListLimitError("The page gives more than " +
                             base::FormatInteger(static_cast<long long>(bound)) + " " +
                             std::string(what) + ".");
}

}  // namespace

std::vector<std::string> CssQuery::QueryAbsoluteHrefs(std::string_view baseUrl,
                                                      std::string_view html,
                                                      std::string_view cssSelector) {
    if (base::IsBlank(cssSelector)) {
        throw base::ArgumentError("cssSelector", "CSS selector must not be null or whitespace.");
    }
    if (base::IsBlank(baseUrl)) {
        throw base::ArgumentError("baseUrl", "baseUrl must not be null or whitespace.");
    }
    if (html.empty()) return {};
    const auto resolver = UriResolver::TryCreate(baseUrl);
    if (!resolver) throw base::ArgumentError("baseUrl", "baseUrl must be an absolute URL.");

    const auto selector = selectors::SelectorList::Parse(cssSelector);
    // Before the parser, whose work and memory grow with the nesting.
    selectors::HtmlNesting::Check(html);
    const auto document = selectors::HtmlDocument::ParseBorrowed(html);
    const auto elements = selectors::SelectorMatcher::Select(document, selector);
    if (elements.empty()) return {};

    std::vector<std::string> candidates = BuildAttributeCandidateList(cssSelector);
    if (candidates.empty()) candidates.emplace_back("href");

    std::vector<std::string> result;
    // Sized for every element at once, so that the set never rehashes,
    // which would hash every address given so far again.
    std::unordered_set<Given, GivenHash, GivenEqual> seen(elements.size(), GivenHash{},
                                                          GivenEqual{&result});
    std::size_t bytes = 0;
    for (const selectors::Element& element : elements) {
        const std::string_view value = FirstAttributeValue(element, candidates);
        if (IsSkippedValue(value)) continue;
        auto absolute = resolver->Resolve(value);
        if (!absolute) continue;
        result.push_back(std::move(*absolute));
        if (!seen.insert({HashIgnoringCase(result.back()), result.size() - 1}).second) {
            result.pop_back();
            continue;
        }
        bytes += result.back().size();
        if (result.size() > kMaxAddresses) ThrowTooMany("addresses", kMaxAddresses);
        if (bytes > kMaxAddressBytes) ThrowTooMany("bytes of addresses", kMaxAddressBytes);
    }
    return result;
}

std::vector<std::string> CssQuery::BuildAttributeCandidateList(std::string_view cssSelector) {
    std::vector<std::string> candidates;
    std::unordered_set<std::string, base::IgnoreCaseHash, base::IgnoreCaseEqual> seen;
    for (std::string& name : ExtractAttributeNames(cssSelector)) {
        if (!IsUrlLikeAttribute(name) || base::IsBlank(name)) continue;
        if (seen.insert(name).second) candidates.push_back(std::move(name));
    }
    return candidates;
}

std::vector<std::string> CssQuery::ExtractAttributeNames(std::string_view selector) {
    std::vector<std::string> names;
    for (std::size_t open = selector.find('['); open != std::string_view::npos;
         open = selector.find('[', open + 1)) {
        std::size_t pos = open + 1;
        while (pos < selector.size()) {
            std::size_t next = pos;
            const std::int32_t c = base::DecodeUtf8(selector, next);
            if (c < 0 || !base::IsWhiteSpace(static_cast<char32_t>(c))) break;
            pos = next;
        }
        if (pos >= selector.size()) break;
        std::size_t end = pos;
        while (end < selector.size()) {
            std::size_t next = end;
            const std::int32_t c = base::DecodeUtf8(selector, next);
            if (c >= 0 && EndsAttributeName(static_cast<char32_t>(c))) break;
            end = next;
        }
        const std::string_view name = selector.substr(pos, end - pos);
        if (!base::IsBlank(name)) names.emplace_back(name);
    }
    return names;
}

bool CssQuery::IsUrlLikeAttribute(std::string_view name) noexcept {
    if (base::IsBlank(name)) return false;
    const std::string_view trimmed = base::Trim(name);
    for (std::string_view known : UrlAttributeNames) {
        if (base::EqualsIgnoreCase(trimmed, known)) return true;
    }
    return false;
}

std::optional<std::string> CssQuery::GetFirstAttributeValue(
    selectors::Element element, const std::vector<std::string>& candidates) {
    const std::string_view value = FirstAttributeValue(element, candidates);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

}  // namespace qv::platform
