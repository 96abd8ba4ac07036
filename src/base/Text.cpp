/*
 * UTF-8 text helpers built on utf8proc, all walking text through DecodeUtf8. An invalid byte
 * decodes as -1 and advances one byte: trimming counts it as non-white space, case mapping copies
 * it through, comparison orders it below every code point, and ToValidUtf8 replaces it with
 * U+FFFD. Integers are formatted and parsed with std::to_chars and std::from_chars.
 */
#include "base/Text.h"

#include <utf8proc.h>

#include <charconv>

namespace qv::base {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Unicode's simple upper-case mapping. utf8proc maps U+00DF to U+1E9E, which
// only the full (special-casing) rules do; invariant upper-casing keeps it.
std::int32_t SimpleUpper(std::int32_t c) noexcept {
    // A negative value is an invalid byte from DecodeUtf8 and passes unchanged.
    return c < 0 || c == 0xDF ? c : utf8proc_toupper(c);
}

}  // namespace

bool IsWhiteSpace(char32_t c) noexcept {
    switch (c) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            // Besides the listed code points, the range U+2000 to U+200A counts as white space.
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::int32_t DecodeUtf8(std::string_view text, std::size_t& pos) noexcept {
    std::int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    // A negative result marks an invalid or cut-off sequence; stepping one byte lets callers go on
    // past it.
    if (n <= 0) {
        ++pos;
        return -1;
    }
    pos += static_cast<std::size_t>(n);
    return cp;
}

void AppendUtf8(std::string& out, char32_t c) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), buf);
    // n is the byte count utf8proc wrote, 1 to 4 for a valid code point.
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::string_view TrimStart(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        auto cp = DecodeUtf8(text, next);
        // Stops at the first invalid byte or non-white code point; pos moves only past whole
        // white-space code points.
        if (cp < 0 || !IsWhiteSpace(static_cast<char32_t>(cp))) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view TrimEnd(std::string_view text) noexcept {
    // An ASCII byte that is not white space ends the last code point (a
    // continuation byte never is ASCII): nothing to trim, nothing to decode.
    if (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80 &&
        !IsWhiteSpace(static_cast<char32_t>(text.back()))) {
        return text;
    }
    // The start of the last code point cannot be found by stepping back over possibly invalid
    // bytes, so the scan goes forward, moving end past each code point that is not white space;
    // for 61 C2 A0 ('a', U+00A0) end stops at 1.
    std::size_t end = 0;  // end of the last non-white-space code point
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto cp = DecodeUtf8(text, pos);
        if (cp < 0 || !IsWhiteSpace(static_cast<char32_t>(cp))) end = pos;
    }
    return text.substr(0, end);
}

std::string_view Trim(std::string_view text) noexcept {
    return TrimEnd(TrimStart(text));
}

bool IsBlank(std::string_view text) noexcept {
    // A text is blank when trimming its start leaves nothing.
    return TrimStart(text).empty();
}

bool IsBlank(const std::optional<std::string>& text) noexcept {
    return !text || IsBlank(std::string_view(*text));
}

namespace {

template <typename Map>
std::string MapCase(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = pos;
        auto cp = DecodeUtf8(text, pos);
        if (cp < 0) {
            // An invalid byte is copied through as it is, one byte at a time.
            out.push_back(text[start]);
        } else {
            AppendUtf8(out, static_cast<char32_t>(map(cp)));
        }
    }
    return out;
}

}  // namespace

std::string ToUpperInvariant(std::string_view text) {
    return MapCase(text, SimpleUpper);
}

std::string ToLowerInvariant(std::string_view text) {
    return MapCase(text, [](std::int32_t c) { return utf8proc_tolower(c); });
}

int CompareIgnoreCase(std::string_view a, std::string_view b) noexcept {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        std::size_t si = i, sj = j;
        auto ca = DecodeUtf8(a, i);
        auto cb = DecodeUtf8(b, j);
        // Invalid bytes compare by their byte value, below any code point.
        std::int64_t ua = ca < 0 ? static_cast<unsigned char>(a[si]) - 256 : SimpleUpper(ca);
        std::int64_t ub = cb < 0 ? static_cast<unsigned char>(b[sj]) - 256 : SimpleUpper(cb);
        if (ua != ub) return ua < ub ? -1 : 1;
    }
    // When one text is a prefix of the other, ignoring case, the longer one is greater.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    return CompareIgnoreCase(a, b) == 0;
}

std::string AsciiToLower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = AsciiToLower(c);
    return out;
}

bool AsciiEqualsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    }
    return true;
}

bool AsciiStartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() &&
           AsciiEqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string FormatInteger(long long value, int minDigits) {
    char buf[24];
    // Negating in unsigned arithmetic gives the magnitude even of the smallest long long,
    // 9223372036854775808, which does not fit in long long.
    auto magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                               : static_cast<unsigned long long>(value);
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude);
    std::string digits(buf, end);
    std::string out = value < 0 ? "-" : "";
    // Zeros go after the sign: -5 with minDigits 3 gives "-005"; with minDigits at most the digit
    // count nothing is added.
    if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), '0');
    return out + digits;
}

std::optional<long long> ParseInteger(std::string_view text) noexcept {
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars takes a leading "-" but no "+" or blanks and reports out-of-range values as an
    // error; ptr short of the end means trailing characters, so "12a" is refused.
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

namespace {

// Length of the maximal prefix of an ill-formed sequence at text[pos] that
// could start a well-formed one (at least 1): such a prefix becomes one
// U+FFFD, as Unicode recommends and common decoders do.
std::size_t IllFormedLength(std::string_view text, std::size_t pos) noexcept {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    std::size_t need;
    // lo and hi narrow the second byte where the lead allows only part of 80 to BF: E0 and F0 shut
    // out overlong forms, ED surrogates, F4 code points above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 3;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 4;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        // Continuation bytes, C0, C1 and F5 to FF start no well-formed sequence, so each is one
        // ill-formed unit.
        return 1;
    }
    std::size_t len = 1;
    while (len < need && pos + len < text.size()) {
        unsigned char c = byte(pos + len);
        // Stops at the first byte that cannot continue: E2 82 followed by 'a' gives 2, while E0 80
        // gives 1 since 80 is below A0.
        if (len == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) break;
        ++len;
    }
    return len;
}

}  // namespace

std::string ToValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t start = pos;
        if (DecodeUtf8(bytes, pos) < 0) {
            AppendUtf8(out, kReplacement);
            // Resetting pos from start replaces DecodeUtf8's one-byte step, so E2 82 becomes one
            // U+FFFD rather than two.
            pos = start + IllFormedLength(bytes, start);
        } else {
            out.append(bytes.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace qv::base
