#pragma once

#include <optional>
#include <string>
#include <string_view>

struct GumboInternalNode;

namespace qv::platform::selectors {

// A read-only handle of one element of an HtmlDocument; valid while the
// document lives.
class Element {
  public:
    explicit Element(const GumboInternalNode* node) noexcept : node_(node) {}

    // The attribute with this qualified name, by the DOM's rule: on HTML
    // elements the name is matched in ASCII lower case. Absent: nullopt.
    std::optional<std::string_view> Attribute(std::string_view name) const;

    // The local name: lower case for HTML elements, as adjusted by the
    // parser for SVG and MathML ones (e.g. "foreignObject").
    std::string LocalName() const;

    bool IsHtml() const noexcept;

    const GumboInternalNode* Node() const noexcept { return node_; }

    friend bool operator==(Element a, Element b) noexcept { return a.node_ == b.node_; }

  private:
    std::optional<std::string_view> AttributeExact(std::string_view name) const noexcept;

    const GumboInternalNode* node_;
};

}  // namespace qv::platform::selectors
