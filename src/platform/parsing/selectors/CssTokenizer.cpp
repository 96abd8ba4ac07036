/*
 * Turns a selector string into CSS tokens in one pass. The constructor copies the input into
 * text_, turning "\r\n", "\r" and "\f" into "\n" and any code point DecodeUtf8 returns as zero or
 * negative into U+FFFD. It also records in origin_ where each copied byte came from. Run then
 * calls Next repeatedly, skipping comments itself, until Next yields End. Next picks a token by
 * its first one to four bytes and hands off to the Consume helpers, which all advance the shared
 * cursor pos_ past what they read. Fail reports errors at offsets in the caller's text, not in the
 * copy.
 */
#include "platform/parsing/selectors/CssTokenizer.h"

#include <cstdint>
#include <limits>
#include <string>

#include "base/Text.h"
#include "platform/parsing/selectors/SelectorSyntaxError.h"

namespace qv::platform::selectors {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Bounds for CssToken::number, which is kept within the signed 32-bit range.
constexpr long long kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr long long kIntMin = std::numeric_limits<std::int32_t>::min();

bool IsDigit(unsigned char c) noexcept {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(unsigned char c) noexcept {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(unsigned char c) noexcept {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool IsLetter(unsigned char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every byte of a non-ASCII code point counts as a name character.
bool IsNameStart(unsigned char c) noexcept {
    return IsLetter(c) || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) noexcept {
    return IsNameStart(c) || IsDigit(c) || c == '-';
}

bool IsSpace(unsigned char c) noexcept {
    // Only three characters are needed here because Preprocess has already turned "\r" and "\f"
    // into "\n".
    return c == ' ' || c == '\t' || c == '\n';
}

// Works on the preprocessed text; `origin` maps each of its bytes back to
// the selector as given, for error offsets.
class Tokenizer {
  public:
    // Preprocessing runs eagerly, so text_ and origin_ are complete before any call to Run.
    explicit Tokenizer(std::string_view selector) : selector_(selector) { Preprocess(); }

    std::vector<CssToken> Run() {
        std::vector<CssToken> tokens;
        while (true) {
            if (At(pos_) == '/' && At(pos_ + 1) == '*') {
                SkipComment();
                continue;
            }
            CssToken token = Next();
            if (token.kind == CssTokenKind::Whitespace && !tokens.empty() &&
                tokens.back().kind == CssTokenKind::Whitespace) {
                continue;
            }
            // End is pushed before returning, so the list is never empty and always closes with
            // End.
            const bool end = token.kind == CssTokenKind::End;
            tokens.push_back(std::move(token));
            if (end) return tokens;
        }
    }

  private:
    void Preprocess() {
        text_.reserve(selector_.size());
        origin_.reserve(selector_.size() + 1);
        std::size_t pos = 0;
        while (pos < selector_.size()) {
            const std::size_t start = pos;
            std::int32_t c = base::DecodeUtf8(selector_, pos);
            // A "\r\n" pair becomes one "\n", with both bytes mapping to the offset of the "\r".
            if (c == '\r') {
                if (pos < selector_.size() && selector_[pos] == '\n') ++pos;
                c = '\n';
            } else if (c == '\f') {
                c = '\n';
            } else if (c <= 0) {
                c = static_cast<std::int32_t>(kReplacement);
            }
            const std::size_t before = text_.size();
            base::AppendUtf8(text_, static_cast<char32_t>(c));
            // One origin entry per output byte, each holding the offset where its code point
            // starts. For "a\r\nb" that gives 0, 1, 3.
            origin_.insert(origin_.end(), text_.size() - before, start);
        }
        // A sentinel, so that origin_[text_.size()] is valid for the End token and for errors at
        // the end of the text.
        origin_.push_back(selector_.size());
    }

    // Returns 0 past the end, so lookahead needs no bounds checks. Preprocessing keeps NUL out of
    // text_, so 0 only ever means "past the end".
    unsigned char At(std::size_t i) const noexcept {
        return i < text_.size() ? static_cast<unsigned char>(text_[i]) : 0;
    }
    bool AtEnd(std::size_t i) const noexcept { return i >= text_.size(); }

    [[noreturn]] void Fail(std::size_t at, std::string reason) const {
        throw SelectorSyntaxError(std::string(selector_), origin_[at], std::move(reason));
    }

    // An unclosed comment swallows the rest of the input.
    void SkipComment() {
        const std::size_t close = text_.find("*/", pos_ + 2);
        pos_ = close == std::string::npos ? text_.size() : close + 2;
    }

    // A backslash at the very end also counts, because At gives 0 there. ConsumeEscape then yields
    // U+FFFD.
    bool ValidEscape(std::size_t i) const noexcept { return At(i) == '\\' && At(i + 1) != '\n'; }

    // A "-" starts an identifier only when followed by a name character, another "-" or an escape.
    // So "--x" and "-a" do, while "-" alone does not.
    bool StartsIdent(std::size_t i) const noexcept {
        const unsigned char c = At(i);
        if (AtEnd(i)) return false;
        if (c == '-') {
            return (!AtEnd(i + 1) && (IsNameStart(At(i + 1)) || At(i + 1) == '-')) ||
                   ValidEscape(i + 1);
        }
        if (IsNameStart(c)) return true;
        return c == '\\' && ValidEscape(i);
    }

    bool StartsNumber(std::size_t i) const noexcept {
        const unsigned char c = At(i);
        if (c == '+' || c == '-') {
            return IsDigit(At(i + 1)) || (At(i + 1) == '.' && IsDigit(At(i + 2)));
        }
        if (c == '.') return IsDigit(At(i + 1));
        return IsDigit(c);
    }

    // pos_ is just past the backslash.
    void ConsumeEscape(std::string& out) {
        if (AtEnd(pos_)) {
            base::AppendUtf8(out, kReplacement);
            return;
        }
        if (IsHexDigit(At(pos_))) {
            std::uint32_t value = 0;
            // At most six hex digits are read. One whitespace character after them is consumed as
            // a terminator, so "\41 b" gives "Ab".
            for (int n = 0; n < 6 && IsHexDigit(At(pos_)); ++n, ++pos_) {
                value = value * 16 + static_cast<std::uint32_t>(HexValue(At(pos_)));
            }
            if (IsSpace(At(pos_)) && !AtEnd(pos_)) ++pos_;
            // Zero, surrogates and values above U+10FFFF cannot be emitted as characters, so they
            // are written as U+FFFD.
            if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
                value = kReplacement;
            }
            base::AppendUtf8(out, static_cast<char32_t>(value));
            return;
        }
        // A non-hex escaped character is copied literally, with all bytes of its code point, so
        // "\." adds ".".
        const std::size_t start = pos_;
        base::DecodeUtf8(text_, pos_);
        out.append(text_, start, pos_ - start);
    }

    // Stops at the first byte that is neither a name character nor the start of a valid escape.
    // The result may be empty.
    std::string ConsumeName() {
        std::string name;
        while (!AtEnd(pos_)) {
            if (IsNameChar(At(pos_))) {
                name.push_back(text_[pos_++]);
            } else if (ValidEscape(pos_)) {
                ++pos_;
                ConsumeEscape(name);
            } else {
                break;
            }
        }
        return name;
    }

    // Only integers get a value. For fractions and exponents the text is skipped and number stays
    // 0.
    void ConsumeNumber(CssToken& token) {
        bool integer = true;
        bool negative = false;
        if (At(pos_) == '+' || At(pos_) == '-') {
            token.hasSign = true;
            negative = At(pos_) == '-';
            ++pos_;
        }
        long long value = 0;
        while (IsDigit(At(pos_))) {
            value = value * 10 + (At(pos_) - '0');
            // Capping at kIntMax + 1 keeps the sum from overflowing and lets "-2147483648" negate
            // exactly to kIntMin. "2147483648" is clamped to kIntMax below.
            if (value > kIntMax + 1) value = kIntMax + 1;
            ++pos_;
        }
        if (At(pos_) == '.' && IsDigit(At(pos_ + 1))) {
            integer = false;
            ++pos_;
            while (IsDigit(At(pos_))) ++pos_;
        }
        if ((At(pos_) == 'e' || At(pos_) == 'E') &&
            (IsDigit(At(pos_ + 1)) ||
             ((At(pos_ + 1) == '+' || At(pos_ + 1) == '-') && IsDigit(At(pos_ + 2))))) {
            integer = false;
            // Skips the "e" and its sign or first digit. The lookahead above guarantees a digit
            // follows.
            pos_ += 2;
            while (IsDigit(At(pos_))) ++pos_;
        }
        if (negative) value = -value;
        token.isInteger = integer;
        token.number =
            integer ? (value < kIntMin ? kIntMin : (value > kIntMax ? kIntMax : value)) : 0;
    }

    void ConsumeNumeric(CssToken& token) {
        ConsumeNumber(token);
        // The unit is read as a name, so "2n-1" becomes one Dimension with number 2 and value
        // "n-1", because "-" and digits are name characters.
        if (StartsIdent(pos_)) {
            token.kind = CssTokenKind::Dimension;
            token.value = ConsumeName();
        } else if (At(pos_) == '%') {
            ++pos_;
            token.kind = CssTokenKind::Percentage;
        } else {
            token.kind = CssTokenKind::Number;
        }
    }

    void ConsumeIdentLike(CssToken& token) {
        token.value = ConsumeName();
        if (At(pos_) == '(') {
            ++pos_;
            token.kind = CssTokenKind::Function;
        } else {
            token.kind = CssTokenKind::Ident;
        }
    }

    // The value excludes the quotes. The start offset is kept so that an unterminated string is
    // reported where it opens.
    void ConsumeString(CssToken& token, unsigned char quote, std::size_t start) {
        token.kind = CssTokenKind::String;
        ++pos_;
        while (true) {
            if (AtEnd(pos_)) Fail(start, "unterminated string");
            const unsigned char c = At(pos_);
            if (c == quote) {
                ++pos_;
                return;
            }
            if (c == '\n') Fail(pos_, "line break in string");
            if (c == '\\') {
                ++pos_;
                // A backslash at the end adds nothing, and the next turn of the loop fails with
                // "unterminated string".
                if (AtEnd(pos_)) continue;
                // A backslash before a newline is a line continuation and is dropped from the
                // value.
                if (At(pos_) == '\n') {
                    ++pos_;
                    continue;
                }
                ConsumeEscape(token.value);
                continue;
            }
            token.value.push_back(text_[pos_++]);
        }
    }

    CssToken Next() {
        const std::size_t start = pos_;
        CssToken token;
        // The offset is taken before the cursor moves, so it points at the token's first byte in
        // the caller's text.
        token.offset = origin_[pos_];
        if (AtEnd(pos_)) {
            token.kind = CssTokenKind::End;
            return token;
        }
        const unsigned char c = At(pos_);
        auto single = [&](CssTokenKind kind) {
            token.kind = kind;
            ++pos_;
        };
        auto delim = [&] {
            token.kind = CssTokenKind::Delim;
            token.value.assign(1, static_cast<char>(c));
            ++pos_;
        };
        if (IsSpace(c)) {
            while (IsSpace(At(pos_)) && !AtEnd(pos_)) ++pos_;
            token.kind = CssTokenKind::Whitespace;
            return token;
        }
        // Tested before the switch so that "|=" or "*=" never splits into a Delim and an "=".
        if ((c == '~' || c == '|' || c == '^' || c == '$' || c == '*') && At(pos_ + 1) == '=') {
            token.kind = c == '~'   ? CssTokenKind::IncludeMatch
                         : c == '|' ? CssTokenKind::DashMatch
                         : c == '^' ? CssTokenKind::PrefixMatch
                         : c == '$' ? CssTokenKind::SuffixMatch
                                    : CssTokenKind::SubstringMatch;
            pos_ += 2;
            return token;
        }
        switch (c) {
            case '"':
            case '\'':
                ConsumeString(token, c, start);
                return token;
            case '#':
                if (IsNameChar(At(pos_ + 1)) || ValidEscape(pos_ + 1)) {
                    ++pos_;
                    token.kind = CssTokenKind::Hash;
                    // Decided after the "#", so "#a1" is an id-like Hash but "#1a" is not, though
                    // both are Hash tokens.
                    token.hashIsId = StartsIdent(pos_);
                    token.value = ConsumeName();
                } else {
                    delim();
                }
                return token;
            case '(':
                single(CssTokenKind::LeftParen);
                return token;
            case ')':
                single(CssTokenKind::RightParen);
                return token;
            case '[':
                single(CssTokenKind::LeftBracket);
                return token;
            case ']':
                single(CssTokenKind::RightBracket);
                return token;
            case '{':
                single(CssTokenKind::LeftBrace);
                return token;
            case '}':
                single(CssTokenKind::RightBrace);
                return token;
            case ',':
                single(CssTokenKind::Comma);
                return token;
            case ':':
                single(CssTokenKind::Colon);
                return token;
            case ';':
                single(CssTokenKind::Semicolon);
                return token;
            case '+':
            case '.':
                if (StartsNumber(pos_)) {
                    ConsumeNumeric(token);
                } else {
                    delim();
                }
                return token;
            case '-':
                // The order matters: "-1" is a number, "-->" is CDC, "-x" and "--x" are
                // identifiers, and anything else is a Delim "-".
                if (StartsNumber(pos_)) {
                    ConsumeNumeric(token);
                } else if (At(pos_ + 1) == '-' && At(pos_ + 2) == '>') {
                    token.kind = CssTokenKind::Cdc;
                    pos_ += 3;
                } else if (StartsIdent(pos_)) {
                    ConsumeIdentLike(token);
                } else {
                    delim();
                }
                return token;
            case '<':
                if (text_.compare(pos_, 4, "<!--") == 0) {
                    token.kind = CssTokenKind::Cdo;
                    pos_ += 4;
                } else {
                    delim();
                }
                return token;
            case '@':
                if (StartsIdent(pos_ + 1)) {
                    ++pos_;
                    token.kind = CssTokenKind::AtKeyword;
                    token.value = ConsumeName();
                } else {
                    delim();
                }
                return token;
            case '\\':
                if (ValidEscape(pos_)) {
                    ConsumeIdentLike(token);
                } else {
                    delim();
                }
                return token;
            default:
                break;
        }
        if (IsDigit(c)) {
            ConsumeNumeric(token);
        } else if (IsNameStart(c)) {
            ConsumeIdentLike(token);
        } else {
            // Bytes of 0x80 and above are name starts, so a Delim here is always a single ASCII
            // byte.
            delim();
        }
        return token;
    }

    // A view of the caller's text, which must outlive the Tokenizer. Fail copies it into the
    // error.
    std::string_view selector_;
    std::string text_;
    // Holds text_.size() + 1 entries, indexed by positions in text_.
    std::vector<std::size_t> origin_;
    std::size_t pos_ = 0;
};

}  // namespace

// Each call builds a fresh Tokenizer, so no state carries over between selectors.
std::vector<CssToken> CssTokenizer::Tokenize(std::string_view selector) {
    return Tokenizer(selector).Run();
}

}  // namespace qv::platform::selectors
