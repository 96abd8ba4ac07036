#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/parsing/selectors/Element.h"

namespace qv::platform::selectors {

// An HTML5 document parsed by gumbo: error-tolerant as HTML5 parsing is,
// character references decoded, no scripting. Owns the tree and the text
// it points into.
class HtmlDocument {
  public:
    // Invalid UTF-8 and NUL characters are read as U+FFFD.
    // Throws std::length_error for a text of 4 GiB or more.
    static HtmlDocument Parse(std::string_view html);
    // As Parse, but the tree points into html itself rather than a copy:
    // html must outlive the document. Spares copying a large page.
    static HtmlDocument ParseBorrowed(std::string_view html);

    HtmlDocument(HtmlDocument&&) noexcept;
    HtmlDocument& operator=(HtmlDocument&&) noexcept;
    ~HtmlDocument();

    // The document node, parent of the root element.
    const GumboInternalNode* DocumentNode() const noexcept;
    // The root (html) element.
    Element DocumentElement() const noexcept;
    // The most memory the parse held at once: the tree and the parser's
    // own buffers, which HtmlNesting's estimate must not fall short of.
    std::size_t HeapBytes() const noexcept;

  private:
    struct State;
    static HtmlDocument ParseInto(std::unique_ptr<State> state, std::string_view html);
    explicit HtmlDocument(std::unique_ptr<State> state) noexcept;

    std::unique_ptr<State> state_;
};

}  // namespace qv::platform::selectors
