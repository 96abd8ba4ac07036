/*
 * Parses the text into selectors and stores an owned copy of the text beside them.
 */
#include "platform/parsing/selectors/SelectorList.h"

#include "platform/parsing/selectors/SelectorParser.h"

namespace qv::platform::selectors {

SelectorList SelectorList::Parse(std::string_view selector) {
    auto selectors = SelectorParser::Parse(selector);
    return SelectorList(std::string(selector), std::move(selectors));
}

}  // namespace qv::platform::selectors
