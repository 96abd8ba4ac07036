#pragma once

#include <string_view>
#include <vector>

#include "platform/parsing/selectors/CssToken.h"

namespace qv::platform::selectors {

// The tokenizer of CSS syntax, as far as selectors need it: comments
// dropped, runs of white space (and comments between them) as one token,
// newlines normalised, NUL and invalid UTF-8 read as U+FFFD. The list ends
// with an End token. Throws SelectorSyntaxError for a string that is not
// closed on its line.
class CssTokenizer {
  public:
    CssTokenizer() = delete;

    static std::vector<CssToken> Tokenize(std::string_view selector);
};

}  // namespace qv::platform::selectors
