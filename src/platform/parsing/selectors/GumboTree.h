/*
 * Static, read-only helpers over gumbo's node structs, which callers use instead of touching the
 * tree directly. Upward moves go through ParentElement and stop at the document node. Sideways
 * moves go through IndexInParent and the parent's child vector. Downward walks in Depth use an
 * explicit stack, so they stay shallow on the call stack. Attribute lookups scan an element's
 * attribute vector in order and match names exactly.
 */
#pragma once

#include <gumbo.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Navigation of gumbo's tree as the DOM sees it: elements only, and a
// template's contents are not its children.
namespace qv::platform::selectors {

class GumboTree {
  public:
    // Every member is static, so the class only groups functions and is never instantiated.
    GumboTree() = delete;

    // Template nodes carry element data in gumbo, so anything that passes this test may have its
    // v.element fields read.
    static bool IsElement(const GumboNode* node) noexcept {
        return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
    }

    // The child nodes of a document or an element; none for a template.
    static const GumboVector* Children(const GumboNode* node) noexcept {
        if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
        // Templates, text, comments and other node kinds give nullptr, so callers must check
        // before iterating.
        return nullptr;
    }

    // No bounds check: i must be below children.length.
    static const GumboNode* Child(const GumboVector& children, unsigned int i) noexcept {
        return static_cast<const GumboNode*>(children.data[i]);
    }

    // The document node is not an element, so the root element gets nullptr here; that is what
    // ends every upward walk.
    static const GumboNode* ParentElement(const GumboNode* node) noexcept {
        const GumboNode* parent = node->parent;
        return parent != nullptr && IsElement(parent) ? parent : nullptr;
    }

    // The position of node among its parent's children.
    static std::optional<unsigned int> IndexInParent(const GumboNode* node) noexcept {
        // A node inside a template's contents gets nullopt, because Children gives no vector for a
        // template parent.
        const GumboVector* siblings = node->parent ? Children(node->parent) : nullptr;
        if (siblings == nullptr) return std::nullopt;
        // The stored index is used only after it is confirmed to point back at node; otherwise a
        // linear search finds the real position.
        const std::size_t index = node->index_within_parent;
        if (index < siblings->length &&
            Child(*siblings, static_cast<unsigned int>(index)) == node) {
            return static_cast<unsigned int>(index);
        }
        for (unsigned int i = 0; i < siblings->length; ++i) {
            if (Child(*siblings, i) == node) return i;
        }
        return std::nullopt;
    }

    static const GumboNode* PreviousElementSibling(const GumboNode* node) noexcept {
        const auto index = IndexInParent(node);
        if (!index) return nullptr;
        // Not null: IndexInParent only succeeds when Children(node->parent) returned a vector.
        const GumboVector& siblings = *Children(node->parent);
        // Counts down from index - 1 to 0 with no unsigned wraparound; index 0 runs no iterations
        // and gives nullptr.
        for (unsigned int i = *index; i-- > 0;) {
            if (IsElement(Child(siblings, i))) return Child(siblings, i);
        }
        return nullptr;
    }

    // The depth of the deepest element under node, a child of node counted
    // as 1; template contents count as children here.
    static std::size_t Depth(const GumboNode* node) {
        std::size_t deepest = 0;
        // An explicit stack instead of recursion, so a deeply nested page cannot overflow the call
        // stack. Example: document > html > body > div gives 3.
        std::vector<std::pair<const GumboNode*, std::size_t>> pending{{node, 0}};
        while (!pending.empty()) {
            const auto [current, depth] = pending.back();
            pending.pop_back();
            deepest = std::max(deepest, depth);
            // Template contents are reached through v.element.children directly, because Children
            // deliberately leaves them out.
            const GumboVector* children = current->type == GUMBO_NODE_TEMPLATE
                                              ? &current->v.element.children
                                              : Children(current);
            for (unsigned int i = 0; children != nullptr && i < children->length; ++i) {
                if (IsElement(Child(*children, i)))
                    pending.emplace_back(Child(*children, i), depth + 1);
            }
        }
        return deepest;
    }

    static bool IsHtml(const GumboNode* element, GumboTag tag) noexcept {
        // The namespace check keeps SVG or MathML elements from matching an HTML tag enum.
        return element->v.element.tag_namespace == GUMBO_NAMESPACE_HTML &&
               element->v.element.tag == tag;
    }

    // The value of an attribute in no namespace with this (lower-case) name.
    static const char* AttributeValue(const GumboNode* element, std::string_view name) noexcept {
        const GumboVector& attributes = element->v.element.attributes;
        for (unsigned int i = 0; i < attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(attributes.data[i]);
            // The name comparison is exact, so a name given in upper case never matches; with
            // duplicate attributes the first one wins.
            if (attribute->attr_namespace == GUMBO_ATTR_NAMESPACE_NONE && attribute->name == name) {
                return attribute->value;
            }
        }
        return nullptr;
    }

    static bool HasAttribute(const GumboNode* element, std::string_view name) noexcept {
        // Presence is all that boolean attributes such as disabled or checked need; the value is
        // not read.
        return AttributeValue(element, name) != nullptr;
    }
};

}  // namespace qv::platform::selectors
