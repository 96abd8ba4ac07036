#pragma once

#include <cstddef>
#include <string_view>

namespace qv::platform::selectors::nesting {

// A start or end tag as the scanner read it.
struct Tag {
    std::string_view name;
    std::string_view attributes;  // as written: equal text, equal attributes
    std::size_t attributeCount = 0;
    bool selfClosing = false;
    bool fontBreaksOut = false;  // a font with color, face or size
    bool htmlEncoding = false;   // an encoding of text/html or application/xhtml+xml
};

}  // namespace qv::platform::selectors::nesting
