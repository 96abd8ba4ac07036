/*
 * Answers selector queries on a Gumbo parse-tree node: attribute lookup by qualified name and the
 * element's local name. Attribute names in Gumbo are stored as a namespace enum plus a local name.
 * Prefix and QualifiedNameIs rebuild the "prefix:local" form so it can be compared with a
 * selector's name. Attribute lowercases the queried name only for HTML elements and then scans the
 * node's attribute list.
 */
#include "platform/parsing/selectors/Element.h"

#include <gumbo.h>

#include <algorithm>

#include "base/Text.h"

namespace qv::platform::selectors {

namespace {

// Maps Gumbo's attribute namespace to its prefix. Unprefixed attributes get an empty view.
std::string_view Prefix(GumboAttributeNamespaceEnum ns) noexcept {
    switch (ns) {
        case GUMBO_ATTR_NAMESPACE_XLINK:
            return "xlink";
        case GUMBO_ATTR_NAMESPACE_XML:
            return "xml";
        case GUMBO_ATTR_NAMESPACE_XMLNS:
            return "xmlns";
        case GUMBO_ATTR_NAMESPACE_NONE:
            break;
    }
    return {};
}

// The attribute's qualified name ("xlink:href") equals the given one.
bool QualifiedNameIs(const GumboAttribute& attribute, std::string_view name) noexcept {
    const std::string_view local(attribute.name);
    const std::string_view prefix = Prefix(attribute.attr_namespace);
    // The parser keeps "xmlns" itself as the local name of the plain form.
    if (prefix.empty() ||
        (attribute.attr_namespace == GUMBO_ATTR_NAMESPACE_XMLNS && local == "xmlns")) {
        return local == name;
    }
    // For example "xlink:href" against prefix "xlink" and local "href": the lengths 5 + 1 + 4 = 10
    // agree, then each part is compared.
    return name.size() == prefix.size() + 1 + local.size() &&
           name.substr(0, prefix.size()) == prefix && name[prefix.size()] == ':' &&
           name.substr(prefix.size() + 1) == local;
}

}  // namespace

std::optional<std::string_view> Element::Attribute(std::string_view name) const {
    // Names are mostly written in lower case already: no copy for those.
    const bool lower =
        std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    // Foreign elements, such as SVG ones, are matched case-sensitively, so "viewBox" is only found
    // there as written.
    if (IsHtml() && !lower) return AttributeExact(base::AsciiToLower(name));
    return AttributeExact(name);
}

std::optional<std::string_view> Element::AttributeExact(std::string_view name) const noexcept {
    const GumboVector& attributes = node_->v.element.attributes;
    // A linear scan. The first match wins, and its value view points into the parse tree.
    for (unsigned int i = 0; i < attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
        if (QualifiedNameIs(*attribute, name)) return std::string_view(attribute->value);
    }
    return std::nullopt;
}

bool Element::IsHtml() const noexcept {
    return node_->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

std::string Element::LocalName() const {
    const GumboElement& element = node_->v.element;
    GumboStringPiece original = element.original_tag;
    // Narrows the piece to the bare tag name. Elements without original text keep an empty piece.
    if (original.data != nullptr && original.length > 0) gumbo_tag_from_original_text(&original);
    if (element.tag_namespace == GUMBO_NAMESPACE_SVG && original.length > 0) {
        // gumbo_normalize_svg_tagname gives a name only for SVG tags whose case it adjusts, such
        // as "foreignObject". Otherwise the code falls through.
        if (const char* adjusted = gumbo_normalize_svg_tagname(&original)) return adjusted;
    }
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    // Unknown tags keep their written name in lower case. If there is no original text, the result
    // is empty.
    return base::AsciiToLower(std::string_view(original.data, original.length));
}

}  // namespace qv::platform::selectors
