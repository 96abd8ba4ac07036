#pragma once

#include <string_view>

namespace qv::platform {

// RFC 9110 token characters: what header and cookie names may be made of.
constexpr bool IsHttpTokenChar(unsigned char c) noexcept {
    if (c <= 0x20 || c >= 0x7F) return false;
    switch (c) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '@':
        case ',':
        case ';':
        case ':':
        case '\\':
        case '"':
        case '/':
        case '[':
        case ']':
        case '?':
        case '=':
        case '{':
        case '}':
            return false;
        default:
            return true;
    }
}

// text without the blanks (spaces and tabs) HTTP allows around header values
// and their parts; looks at those bytes only, however long the text.
constexpr std::string_view TrimHttpBlanks(std::string_view text) noexcept {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace qv::platform
