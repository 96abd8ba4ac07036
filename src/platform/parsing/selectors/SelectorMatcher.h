#pragma once

#include <vector>

#include "platform/parsing/selectors/Element.h"
#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/SelectorList.h"

namespace qv::platform::selectors {

// Matches parsed selectors against a parsed document. Type and attribute
// names ignore ASCII case on HTML elements, ids and classes never do.
class SelectorMatcher {
  public:
    SelectorMatcher() = delete;

    // The elements that match any selector of the list, in document order,
    // each once. Template contents are not searched, as in the DOM.
    static std::vector<Element> Select(const HtmlDocument& document, const SelectorList& selectors);

    static bool Matches(Element element, const SelectorList& selectors);
};

}  // namespace qv::platform::selectors
