/*
 * Answers HTML's element-state questions for selector matching by reading gumbo nodes through
 * GumboTree. Link, checked and disabled states come from attribute presence and a few attribute
 * values. Fieldset disabling and declared language are found by climbing ancestors, and the
 * meta-declared default language by walking the whole document. Every function is free of state
 * and reads the tree without changing it.
 */
#include "platform/parsing/selectors/HtmlStates.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/Text.h"
#include "platform/parsing/selectors/GumboTree.h"

namespace qv::platform::selectors {

namespace {

// Sorted, for binary search.
constexpr std::array<std::string_view, 46> kCaseInsensitiveValues{
    "accept",     "accept-charset", "align",     "alink",    "axis",     "bgcolor", "charset",
    "checked",    "clear",          "codetype",  "color",    "compact",  "declare", "defer",
    "dir",        "direction",      "disabled",  "enctype",  "face",     "frame",   "hreflang",
    "http-equiv", "lang",           "language",  "link",     "media",    "method",  "multiple",
    "nohref",     "noresize",       "noshade",   "nowrap",   "readonly", "rel",     "rev",
    "rules",      "scope",          "scrolling", "selected", "shape",    "target",  "text",
    "type",       "valign",         "valuetype", "vlink"};

// HTML's ASCII whitespace: space, tab, LF, FF and CR, with no vertical tab.
bool IsAsciiSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// This excludes SVG and MathML elements, whose tag values must not match HTML tags.
bool IsHtmlElement(const GumboNode* element) noexcept {
    return element->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// Only these five HTML tags count as form controls here.
bool IsFormControl(const GumboNode* element) noexcept {
    if (!IsHtmlElement(element)) return false;
    switch (element->v.element.tag) {
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_FIELDSET:
            return true;
        default:
            return false;
    }
}

// Inside a fieldset whose disabled attribute is set, other than in that
// fieldset's first legend child.
bool InDisabledFieldset(const GumboNode* element) noexcept {
    // child tracks which child of the current ancestor lies on the path up from element; that is
    // needed to tell whether the path runs through the first legend.
    const GumboNode* child = element;
    for (const GumboNode* parent = GumboTree::ParentElement(element); parent != nullptr;
         child = parent, parent = GumboTree::ParentElement(parent)) {
        // A non-fieldset or a fieldset without disabled does not stop the climb; an outer disabled
        // fieldset can still apply.
        if (!GumboTree::IsHtml(parent, GUMBO_TAG_FIELDSET) ||
            !GumboTree::HasAttribute(parent, "disabled")) {
            continue;
        }
        // Only the first legend child is exempt. Example: disabled fieldset > first legend >
        // button is not disabled by that fieldset, but the climb goes on to any outer fieldset.
        const GumboNode* firstLegend = nullptr;
        const GumboVector& children = parent->v.element.children;
        for (unsigned int i = 0; i < children.length; ++i) {
            const GumboNode* node = GumboTree::Child(children, i);
            if (GumboTree::IsElement(node) && GumboTree::IsHtml(node, GUMBO_TAG_LEGEND)) {
                firstLegend = node;
                break;
            }
        }
        if (child != firstLegend) return true;
    }
    return false;
}

}  // namespace

// binary_search needs the table sorted: a name added out of order would be missed. The match is
// case-sensitive, so attributeName must be lower case.
bool HtmlStates::HasCaseInsensitiveValue(std::string_view attributeName) noexcept {
    return std::binary_search(kCaseInsensitiveValues.begin(), kCaseInsensitiveValues.end(),
                              attributeName);
}

// Any href counts, even an empty one.
bool HtmlStates::IsLink(const GumboNode* element) noexcept {
    return (GumboTree::IsHtml(element, GUMBO_TAG_A) ||
            GumboTree::IsHtml(element, GUMBO_TAG_AREA)) &&
           GumboTree::HasAttribute(element, "href");
}

bool HtmlStates::IsChecked(const GumboNode* element) noexcept {
    if (GumboTree::IsHtml(element, GUMBO_TAG_INPUT)) {
        // A missing type gives false; the value is compared ignoring ASCII case, so
        // type="CheckBox" counts.
        const char* type = GumboTree::AttributeValue(element, "type");
        return type != nullptr &&
               (base::AsciiEqualsIgnoreCase(type, "checkbox") ||
                base::AsciiEqualsIgnoreCase(type, "radio")) &&
               GumboTree::HasAttribute(element, "checked");
    }
    // This reads the selected attribute, not any selection made later.
    return GumboTree::IsHtml(element, GUMBO_TAG_OPTION) &&
           GumboTree::HasAttribute(element, "selected");
}

bool HtmlStates::IsDisabled(const GumboNode* element) noexcept {
    if (IsFormControl(element)) {
        return GumboTree::HasAttribute(element, "disabled") || InDisabledFieldset(element);
    }
    if (GumboTree::IsHtml(element, GUMBO_TAG_OPTGROUP)) {
        return GumboTree::HasAttribute(element, "disabled");
    }
    if (GumboTree::IsHtml(element, GUMBO_TAG_OPTION)) {
        if (GumboTree::HasAttribute(element, "disabled")) return true;
        // Only a direct optgroup parent passes its disabled state on to an option.
        const GumboNode* parent = GumboTree::ParentElement(element);
        return parent != nullptr && GumboTree::IsHtml(parent, GUMBO_TAG_OPTGROUP) &&
               GumboTree::HasAttribute(parent, "disabled");
    }
    return false;
}

bool HtmlStates::IsEnabled(const GumboNode* element) noexcept {
    // Only form controls, optgroup and option can be enabled, so a div is neither enabled nor
    // disabled.
    const bool candidate = IsFormControl(element) ||
                           GumboTree::IsHtml(element, GUMBO_TAG_OPTGROUP) ||
                           GumboTree::IsHtml(element, GUMBO_TAG_OPTION);
    return candidate && !IsDisabled(element);
}

const char* HtmlStates::DeclaredLanguage(const GumboNode* element) noexcept {
    // The climb ends at the root element, because ParentElement stops below the document node.
    for (const GumboNode* node = element; node != nullptr; node = GumboTree::ParentElement(node)) {
        const GumboVector& attributes = node->v.element.attributes;
        const char* plain = nullptr;
        for (unsigned int i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            if (std::string_view(attribute->name) != "lang") continue;
            // xml:lang returns at once, so it beats a plain lang on the same element whatever
            // their order.
            if (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_XML) return attribute->value;
            if (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE) plain = attribute->value;
        }
        // Even lang="" stops the climb and is returned as the declared value.
        if (plain != nullptr) return plain;
    }
    return nullptr;
}

std::string HtmlStates::DefaultLanguage(const GumboNode* document) {
    std::string language;
    // Children gives no vector for templates, so meta elements inside template contents are not
    // found.
    std::vector<const GumboNode*> pending{document};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        if (GumboTree::IsElement(node) && GumboTree::IsHtml(node, GUMBO_TAG_META)) {
            const char* equiv = GumboTree::AttributeValue(node, "http-equiv");
            const char* content = GumboTree::AttributeValue(node, "content");
            if (equiv != nullptr && content != nullptr &&
                base::AsciiEqualsIgnoreCase(equiv, "content-language")) {
                std::string_view value(content);
                // A value containing a comma is ignored entirely.
                if (value.find(',') == std::string_view::npos) {
                    std::size_t start = 0;
                    while (start < value.size() && IsAsciiSpace(value[start])) ++start;
                    // Takes the first whitespace-delimited token: "  en-GB fr" gives "en-GB". A
                    // blank value leaves language unchanged.
                    std::size_t end = start;
                    while (end < value.size() && !IsAsciiSpace(value[end])) ++end;
                    // A later usable meta overwrites an earlier one, so the last in document order
                    // wins.
                    if (end > start) language.assign(value.substr(start, end - start));
                }
            }
        }
        if (const GumboVector* children = GumboTree::Children(node)) {
            // Children are pushed in reverse so that popping visits them in document order, which
            // "last" depends on.
            for (unsigned int i = children->length; i-- > 0;) {
                const GumboNode* child = GumboTree::Child(*children, i);
                if (GumboTree::IsElement(child)) pending.push_back(child);
            }
        }
    }
    return language;
}

bool HtmlStates::LanguageMatches(std::string_view language, std::string_view range) noexcept {
    if (language.size() < range.size()) return false;
    if (!base::AsciiEqualsIgnoreCase(language.substr(0, range.size()), range)) return false;
    // Example: "en-US" matches range "en" because a '-' follows, but "eng" does not match; an
    // empty range matches only an empty language.
    return language.size() == range.size() || language[range.size()] == '-';
}

}  // namespace qv::platform::selectors
