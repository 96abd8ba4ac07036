#include "platform/parsing/selectors/HtmlTextCondenser.h"

#include <array>
#include <cstddef>

#include "base/Text.h"

namespace qv::platform::selectors {

namespace {

constexpr std::size_t kEnd = std::string_view::npos;
constexpr std::size_t kUnknown = kEnd - 1;

bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsWordCharacter(char c) noexcept {
    return IsLetter(c) || (c >= '0' && c <= '9');
}

// Elements whose start tag switches the tokenizer to raw text up to their
// end tag.
constexpr std::array<std::string_view, 8> kRawTextNames{"title",  "textarea", "style",    "xmp",
                                                        "iframe", "noembed",  "noframes", "script"};

// Elements after whose start tag the tokenizer's state depends on the tree
// (foreign content, select, framesets) or the rest is text (plaintext).
constexpr std::array<std::string_view, 5> kStopNames{"svg", "math", "select", "frameset",
                                                     "plaintext"};

template <std::size_t N>
bool IsOneOf(std::string_view name, const std::array<std::string_view, N>& names) noexcept {
    for (std::string_view known : names) {
        if (base::AsciiEqualsIgnoreCase(name, known)) return true;
    }
    return false;
}

class Condenser {
  public:
    explicit Condenser(std::string_view html) : html_(html) { out_.reserve(html.size()); }

    std::string Run() {
        while (pos_ < html_.size()) {
            if (html_[pos_] != '<') {
                Text(html_.find('<', pos_));
                continue;
            }
            if (!Markup()) break;
        }
        out_.append(html_.substr(copied_));
        return std::move(out_);
    }

  private:
    char At(std::size_t i) const noexcept { return i < html_.size() ? html_[i] : '\0'; }

    // Text from pos_ up to end (or the end of the markup): each run of word
    // characters that follows a plain character is cut to its first one.
    void Text(std::size_t end) {
        if (end == kEnd) end = html_.size();
        while (pos_ < end) {
            if (!IsWordCharacter(html_[pos_])) {
                ++pos_;
                continue;
            }
            const std::size_t start = pos_;
            while (pos_ < end && IsWordCharacter(html_[pos_])) ++pos_;
            const char before = start > 0 ? html_[start - 1] : '\0';
            if (pos_ - start < 2 || before == '&' || before == '#' || before == '<' ||
                before == '/') {
                continue;
            }
            out_.append(html_.substr(copied_, start + 1 - copied_));
            copied_ = pos_;
        }
    }

    // The construct that begins with "<" at pos_; false when the rest is to
    // be copied unchanged.
    bool Markup() {
        const char next = At(pos_ + 1);
        if (next == '!') {
            if (html_.substr(pos_, 4) == "<!--") return SkipComment();
            if (base::AsciiStartsWithIgnoreCase(html_.substr(pos_), "<!doctype")) {
                return SkipPast(pos_ + 2, ">");
            }
            if (html_.substr(pos_, 9) == "<![CDATA[") return false;
            return SkipPast(pos_ + 2, ">");  // a bogus comment
        }
        if (next == '?') return SkipPast(pos_ + 2, ">");
        if (next == '/') {
            const char after = At(pos_ + 2);
            if (IsLetter(after)) return Tag(pos_ + 2, false);
            if (after == '>') {
                pos_ += 3;
                return true;
            }
            return pos_ + 2 < html_.size() && SkipPast(pos_ + 2, ">");
        }
        if (IsLetter(next)) return Tag(pos_ + 1, true);
        ++pos_;  // a "<" of the text
        return true;
    }

    // The first `what` at or after from. The last answer is kept in
    // `found`: while it lies ahead it stands, so that a page of comments
    // that lack one kind of ending is searched once, not once a comment.
    std::size_t Find(std::string_view what, std::size_t from, std::size_t& found) const {
        if (found == kUnknown || (found != kEnd && found < from)) found = html_.find(what, from);
        return found;
    }

    bool SkipPast(std::size_t from, std::string_view close) {
        const std::size_t at = html_.find(close, from);
        if (at == kEnd) return false;
        pos_ = at + close.size();
        return true;
    }

    // "<!-->" and "<!--->" are whole comments; else the first "-->" or
    // "--!>" ends it.
    bool SkipComment() {
        const std::size_t body = pos_ + 4;
        if (At(body) == '>') {
            pos_ = body + 1;
            return true;
        }
        if (At(body) == '-' && At(body + 1) == '>') {
            pos_ = body + 2;
            return true;
        }
        const std::size_t plain = Find("-->", body, nextPlainEnd_);
        const std::size_t bang = Find("--!>", body, nextBangEnd_);
        if (plain == kEnd && bang == kEnd) return false;
        pos_ = bang < plain ? bang + 4 : plain + 3;
        return true;
    }

    // A start or end tag whose name begins at nameStart, with its
    // attributes; a start tag of raw text takes its text along.
    bool Tag(std::size_t nameStart, bool start) {
        std::size_t i = nameStart;
        while (i < html_.size() && !IsSpace(html_[i]) && html_[i] != '/' && html_[i] != '>') ++i;
        const std::string_view name = html_.substr(nameStart, i - nameStart);
        if (start && IsOneOf(name, kStopNames)) return false;
        if (!PassAttributes(i)) return false;
        pos_ = i;
        if (start && IsOneOf(name, kRawTextNames)) return RawText(name);
        return true;
    }

    // Moves i past the ">" that ends the tag, as the tokenizer's attribute
    // states read it; false when the markup ends inside the tag.
    bool PassAttributes(std::size_t& i) const {
        const std::size_t n = html_.size();
        while (i < n) {
            const char c = html_[i];
            if (c == '>') {
                ++i;
                return true;
            }
            if (IsSpace(c) || c == '/') {
                ++i;
                continue;
            }
            // An attribute's name: its first character may be anything else.
            ++i;
            while (i < n && !IsSpace(html_[i]) && html_[i] != '/' && html_[i] != '=' &&
                   html_[i] != '>') {
                ++i;
            }
            while (i < n && IsSpace(html_[i])) ++i;
            if (At(i) != '=') continue;
            ++i;
            while (i < n && IsSpace(html_[i])) ++i;
            if (i >= n) return false;
            if (html_[i] == '"' || html_[i] == '\'') {
                const std::size_t close = html_.find(html_[i], i + 1);
                if (close == kEnd) return false;
                i = close + 1;
            } else {
                while (i < n && !IsSpace(html_[i]) && html_[i] != '>') ++i;
            }
        }
        return false;
    }

    // The text of a raw text element, from pos_ up to its end tag, which
    // the next round reads.
    bool RawText(std::string_view name) {
        std::size_t end = pos_;
        for (;;) {
            end = html_.find("</", end);
            if (end == kEnd) return false;
            const std::size_t after = end + 2 + name.size();
            if (base::AsciiEqualsIgnoreCase(html_.substr(end + 2, name.size()), name) &&
                (IsSpace(At(after)) || At(after) == '/' || At(after) == '>')) {
                break;
            }
            end += 2;
        }
        // "<!--" in a script begins states in which its end tag may not end it.
        if (base::AsciiEqualsIgnoreCase(name, "script") &&
            html_.substr(pos_, end - pos_).find("<!--") != kEnd) {
            return false;
        }
        Text(end);
        return true;
    }

    std::string_view html_;
    std::string out_;
    std::size_t pos_ = 0;
    std::size_t copied_ = 0;  // html_ before this is in out_
    std::size_t nextPlainEnd_ = kUnknown;
    std::size_t nextBangEnd_ = kUnknown;
};

}  // namespace

std::string HtmlTextCondenser::Condense(std::string_view html) {
    return Condenser(html).Run();
}

}  // namespace qv::platform::selectors
