#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::platform::selectors {

enum class CssTokenKind : std::uint8_t {
    Ident,
    Function,  // value is the name, "(" consumed
    AtKeyword,
    Hash,
    String,
    Number,
    Percentage,
    Dimension,  // value is the unit
    Delim,      // value is the character
    Whitespace,
    Colon,
    Semicolon,
    Comma,
    LeftBracket,
    RightBracket,
    LeftParen,
    RightParen,
    LeftBrace,
    RightBrace,
    Cdo,
    Cdc,
    IncludeMatch,    // ~=
    DashMatch,       // |=
    PrefixMatch,     // ^=
    SuffixMatch,     // $=
    SubstringMatch,  // *=
    End,
};

// One token of CSS syntax, with escapes already decoded.
struct CssToken {
    CssTokenKind kind = CssTokenKind::End;
    std::string value;
    bool hashIsId = false;   // Hash: the name would start an identifier
    bool isInteger = false;  // Number, Dimension: no fraction, no exponent
    bool hasSign = false;    // Number, Dimension: written with "+" or "-"
    long long number = 0;    // integer value, saturated to the 32-bit range
    std::size_t offset = 0;  // byte offset in the selector as given

    bool IsDelim(char c) const noexcept {
        return kind == CssTokenKind::Delim && value.size() == 1 && value[0] == c;
    }
};

}  // namespace qv::platform::selectors
