#pragma once

#include <gumbo.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/parsing/selectors/GumboTree.h"
#include "platform/parsing/selectors/HtmlDocument.h"

namespace qv::platform::selectors {

// The tree as a selector sees it: each node's kind, each element's
// namespace, name and attributes in order, and whether a text is white space
// only; the text itself left out. With `parseFlags`, each element's record
// of how the parser made it too. Walked with a stack of its own.
inline std::string TreeOutline(const std::string& html, bool parseFlags = false) {
    const HtmlDocument document = HtmlDocument::Parse(html);
    std::string out;
    std::vector<std::pair<const GumboNode*, int>> stack{{document.DocumentNode(), 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        out += std::string(static_cast<std::size_t>(depth), ' ');
        const GumboVector* children = nullptr;
        switch (node->type) {
            case GUMBO_NODE_DOCUMENT:
                out += "#document quirks=" + std::to_string(node->v.document.doc_type_quirks_mode);
                children = &node->v.document.children;
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement& element = node->v.element;
                out += "<" + std::to_string(element.tag_namespace) + ":" +
                       (element.tag == GUMBO_TAG_UNKNOWN
                            ? std::string(element.original_tag.data, element.original_tag.length)
                            : gumbo_normalized_tagname(element.tag));
                for (unsigned int i = 0; i < element.attributes.length; ++i) {
                    const auto* attribute =
                        static_cast<GumboAttribute*>(element.attributes.data[i]);
                    out += std::string(" ") + attribute->name + "=\"" + attribute->value + "\"";
                }
                out += ">";
                if (parseFlags) out += " flags=" + std::to_string(node->parse_flags);
                children = &element.children;
                break;
            }
            case GUMBO_NODE_WHITESPACE:
                out += "#white-space";
                break;
            case GUMBO_NODE_TEXT:
                out += "#text";
                break;
            case GUMBO_NODE_CDATA:
                out += "#cdata";
                break;
            case GUMBO_NODE_COMMENT:
                out += "#comment";
                break;
        }
        out += '\n';
        if (children == nullptr) continue;
        for (unsigned int i = children->length; i > 0; --i) {
            stack.emplace_back(GumboTree::Child(*children, i - 1), depth + 1);
        }
    }
    return out;
}

}  // namespace qv::platform::selectors
