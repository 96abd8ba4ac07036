#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text helpers with culture-invariant rules. Texts are UTF-8; a code point
// that is not valid UTF-8 is treated as a single opaque byte.
namespace qv::base {

// True for the characters of Unicode's White_Space property.
bool IsWhiteSpace(char32_t c) noexcept;

// Absent, empty or white space only.
bool IsBlank(std::string_view text) noexcept;
bool IsBlank(const std::optional<std::string>& text) noexcept;
inline bool IsBlank(const std::string& text) noexcept {
    return IsBlank(std::string_view(text));
}
inline bool IsBlank(const char* text) noexcept {
    return IsBlank(std::string_view(text));
}

std::string_view Trim(std::string_view text) noexcept;
std::string_view TrimStart(std::string_view text) noexcept;
std::string_view TrimEnd(std::string_view text) noexcept;

// Simple (one-to-one) invariant case mapping, as ordinal-ignore-case comparison uses.
std::string ToUpperInvariant(std::string_view text);
std::string ToLowerInvariant(std::string_view text);

// Ordinal comparison ignoring case: each code point compared after simple upper-casing.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept;
int CompareIgnoreCase(std::string_view a, std::string_view b) noexcept;

// Comparison ignoring ASCII letter case only.
bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) noexcept;
bool AsciiStartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept;
// Inline: address and markup code calls it once a character.
constexpr char AsciiToLower(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
std::string AsciiToLower(std::string_view text);

// Decimal digits of a value, zero-padded to at least minDigits (after any "-").
std::string FormatInteger(long long value, int minDigits = 1);

// Parses a whole text as a decimal integer ("-" allowed, no blanks, no "+"),
// with overflow checks.
std::optional<long long> ParseInteger(std::string_view text) noexcept;

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string ToValidUtf8(std::string_view bytes);

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, char32_t c);

// Decodes one code point at text[pos]; advances pos. Invalid bytes yield
// -1 and advance by one byte.
std::int32_t DecodeUtf8(std::string_view text, std::size_t& pos) noexcept;

}  // namespace qv::base
