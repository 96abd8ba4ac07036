#pragma once

#include <string>
#include <string_view>

namespace qv::platform::selectors {

// A copy of a page's markup in which each word of its text is cut to its
// first letter, for a parser whose caller reads elements and attributes but
// not text: the parser's work goes mostly into the text, character by
// character, and the tree it builds is the same but for the text's length.
//
// Only runs of ASCII letters and digits in text are cut, and only where the
// tokenizer reads them as characters whose value it keeps nowhere but in
// the text: never within a tag, a comment or a doctype, nor a run after
// "&", "#", "<" or "/" (a character reference's name, an end tag's name).
// White space and every other character stay, so each text keeps its
// white space and stays white space only, or not, as it was. Where the
// tokenizer's state hangs on more than the markup itself (foreign content,
// select, framesets, plain text, CDATA sections, a script that holds "<!--"),
// the rest of the page is copied unchanged.
class HtmlTextCondenser {
  public:
    HtmlTextCondenser() = delete;

    static std::string Condense(std::string_view html);
};

}  // namespace qv::platform::selectors
