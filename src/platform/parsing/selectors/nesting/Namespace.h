#pragma once

#include <gumbo.h>

#include <cstdint>

namespace qv::platform::selectors::nesting {

// The namespaces an element may belong to; kNamespaces counts them.
enum Namespace : std::uint8_t { kHtmlNs, kSvgNs, kMathNs, kNamespaces };

inline bool IsMathTextPoint(GumboTag tag, Namespace ns) noexcept {
    return ns == kMathNs && (tag == GUMBO_TAG_MI || tag == GUMBO_TAG_MO || tag == GUMBO_TAG_MN ||
                             tag == GUMBO_TAG_MS || tag == GUMBO_TAG_MTEXT);
}

// The SVG elements that hold HTML content.
inline bool IsSvgHtmlPoint(GumboTag tag, Namespace ns) noexcept {
    return ns == kSvgNs &&
           (tag == GUMBO_TAG_FOREIGNOBJECT || tag == GUMBO_TAG_DESC || tag == GUMBO_TAG_TITLE);
}

// The MathML and SVG elements that bound scopes and end end-tag searches.
inline bool IsForeignBorder(GumboTag tag, Namespace ns) noexcept {
    return IsMathTextPoint(tag, ns) || (ns == kMathNs && tag == GUMBO_TAG_ANNOTATION_XML) ||
           IsSvgHtmlPoint(tag, ns);
}

// Where HTML content begins again within foreign content.
inline bool IsIntegrationPoint(GumboTag tag, Namespace ns, bool htmlEncoding) noexcept {
    return IsMathTextPoint(tag, ns) ||
           (ns == kMathNs && tag == GUMBO_TAG_ANNOTATION_XML && htmlEncoding) ||
           IsSvgHtmlPoint(tag, ns);
}

}  // namespace qv::platform::selectors::nesting
