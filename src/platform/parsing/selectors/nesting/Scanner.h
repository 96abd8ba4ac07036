#pragma once

#include <cstddef>
#include <string_view>

#include "platform/parsing/selectors/nesting/Model.h"
#include "platform/parsing/selectors/nesting/Tag.h"

namespace qv::platform::selectors::nesting {

// Reads the markup as the HTML tokenizer does, as far as tags, comments
// and raw text go, and hands them to the model.
class Scanner {
  public:
    Scanner(std::string_view html, Model& model) : html_(html), model_(model) {}

    void Run();

  private:
    char At(std::size_t i) const noexcept { return i < html_.size() ? html_[i] : '\0'; }
    bool StartsWith(std::size_t i, std::string_view text) const noexcept {
        return html_.substr(i).starts_with(text);
    }

    // Skips to just after the next `close`; false at the end of the text.
    bool SkipPast(std::string_view close);
    // One construct that begins with "<" at pos_; false when the rest of the
    // text holds no further markup.
    bool Markup();
    bool Comment();
    // Moves past the comment at pos_; false when the text ends inside it.
    bool CommentEnd();
    std::string_view Name(std::size_t& i) const noexcept;
    // Reads the attributes up to and including the closing ">"; false when
    // the text ends inside the tag, which the tokenizer then drops.
    bool Attributes(std::size_t& i, Tag& tag) const;
    // Reads a tag whose name begins at nameStart and moves past it; false
    // when the text ends inside the tag.
    bool ReadTag(std::size_t nameStart, Tag& tag);
    bool StartTagToken();
    bool EndTagToken();
    // Whether a "script" tag name that ends there begins at i.
    bool ScriptNameAt(std::size_t i) const noexcept;
    // Passes over a script's text up to its end tag, through the escaped
    // states that "<!--" and a "<script>" within it begin.
    bool SkipScript();
    // Passes over the text of a style, textarea and the like, up to
    // its end tag, which the next round reads.
    bool SkipRawText(std::string_view name);
    // Framesets nest only in each other, whatever else the text holds; each
    // frameset start tag from here on may add a level.
    void CountFramesets();

    std::string_view html_;
    Model& model_;
    std::size_t pos_ = 0;
    bool framesetsCounted_ = false;
};

}  // namespace qv::platform::selectors::nesting
