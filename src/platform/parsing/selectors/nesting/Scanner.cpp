/*
 * Splits HTML text into tokens the way the HTML tokenizer does, as far as tags, comments and raw
 * text go, and reports each one to the model. Run finds each "<" and hands Markup the construct
 * that starts there; the text between constructs goes to the model by length only. Start tags are
 * read by ReadTag, which uses Name and Attributes, and the tag kind the model returns decides how
 * the text after it is skipped: plaintext takes the rest, a script goes through SkipScript, and
 * other kinds go through SkipRawText. Every step moves the shared cursor pos_, and a false result
 * ends the run because the text ran out inside a construct.
 */
#include "platform/parsing/selectors/nesting/Scanner.h"

#include <gumbo.h>

#include <algorithm>

#include "base/Text.h"

namespace qv::platform::selectors::nesting {

namespace {

bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsAsciiAlpha(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether a tag name that runs up to c ends there.
bool EndsTagName(char c) noexcept {
    return IsSpace(c) || c == '/' || c == '>';
}

}  // namespace

// Stops early once the model reports it has stopped; when no "<" is left, the min turns npos into
// the text's end, so the trailing text is still reported before returning.
void Scanner::Run() {
    while (pos_ < html_.size() && !model_.Stopped()) {
        const std::size_t open = html_.find('<', pos_);
        // Skipped when "<" sits right at pos_, so the model never gets zero-length text.
        if (open != pos_) model_.Text(std::min(open, html_.size()) - pos_);
        if (open == std::string_view::npos) return;
        pos_ = open;
        if (!Markup()) return;
    }
}

// The skipped span, including `close`, goes to the model as one text node; an unclosed span runs
// to the end of the text.
bool Scanner::SkipPast(std::string_view close) {
    const std::size_t end = html_.find(close, pos_);
    model_.TextNode(std::min(end, html_.size()) - pos_);
    if (end == std::string_view::npos) return false;
    pos_ = end + close.size();
    return true;
}

bool Scanner::Markup() {
    const char next = At(pos_ + 1);
    if (IsAsciiAlpha(next)) return StartTagToken();
    if (next == '/') {
        if (IsAsciiAlpha(At(pos_ + 2))) return EndTagToken();
        // "</>" is dropped entirely and produces no token.
        if (At(pos_ + 2) == '>') {
            pos_ += 3;
            return true;
        }
        return SkipPast(">");  // a bogus comment
    }
    if (next == '!') {
        if (StartsWith(pos_, "<!--")) return Comment();
        // Only inside foreign content is CDATA its own section; elsewhere "<![CDATA[" is a bogus
        // comment that ends at the first ">".
        if (model_.InForeignElement() && StartsWith(pos_, "<![CDATA[")) {
            return SkipPast("]]>");
        }
        return SkipPast(">");  // doctype or a bogus comment
    }
    if (next == '?') return SkipPast(">");
    // A "<" that starts nothing counts as one character of text.
    model_.Text(1);  // a lone "<"
    ++pos_;
    return true;
}

bool Scanner::Comment() {
    const std::size_t start = pos_;
    const bool closed = CommentEnd();
    // The node covers the whole comment, delimiters included; an unclosed comment runs to the end
    // of the text.
    model_.TextNode((closed ? pos_ : html_.size()) - start);
    return closed;
}

bool Scanner::CommentEnd() {
    std::size_t i = pos_ + 4;
    // "<!-->" and "<!--->" end at once.
    if (At(i) == '>') {
        pos_ = i + 1;
        return true;
    }
    if (At(i) == '-' && At(i + 1) == '>') {
        pos_ = i + 2;
        return true;
    }
    for (;;) {
        const std::size_t dashes = html_.find("--", i);
        if (dashes == std::string_view::npos) return false;
        if (At(dashes + 2) == '>') {
            pos_ = dashes + 3;
            return true;
        }
        if (At(dashes + 2) == '!' && At(dashes + 3) == '>') {
            pos_ = dashes + 4;
            return true;
        }
        // Restarting one past the dashes finds overlapping runs: in "<!-- x --->" the first "--"
        // is followed by "-", and the next search finds the "--" just before ">".
        i = dashes + 1;
    }
}

// Advances i, taken by reference, to the first space, "/", ">" or the end of the text.
std::string_view Scanner::Name(std::size_t& i) const noexcept {
    const std::size_t start = i;
    while (i < html_.size() && !EndsTagName(html_[i])) ++i;
    return html_.substr(start, i - start);
}

bool Scanner::Attributes(std::size_t& i, Tag& tag) const {
    // Attributes begins right after the name, so tag.attributes keeps the raw attribute text
    // without the ">".
    const std::size_t start = i;
    for (;;) {
        while (i < html_.size() && IsSpace(html_[i])) ++i;
        if (i >= html_.size()) return false;
        if (html_[i] == '>') break;
        if (html_[i] == '/') {
            ++i;
            if (At(i) == '>') {
                tag.selfClosing = true;
                break;
            }
            // A "/" not directly before ">" is passed over, as if it were a space.
            continue;
        }
        ++tag.attributeCount;
        // The name always takes its first character, so in "<a =x>" the attribute name is "=x".
        const std::size_t nameStart = i++;
        while (i < html_.size() && !IsSpace(html_[i]) && html_[i] != '/' && html_[i] != '>' &&
               html_[i] != '=') {
            ++i;
        }
        const std::string_view name = html_.substr(nameStart, i - nameStart);
        if (base::AsciiEqualsIgnoreCase(name, "color") ||
            base::AsciiEqualsIgnoreCase(name, "face") ||
            base::AsciiEqualsIgnoreCase(name, "size")) {
            tag.fontBreaksOut = true;
        }
        while (i < html_.size() && IsSpace(html_[i])) ++i;
        if (At(i) != '=') continue;
        ++i;
        while (i < html_.size() && IsSpace(html_[i])) ++i;
        std::size_t valueStart = i;
        std::size_t valueEnd = i;
        if (At(i) == '"' || At(i) == '\'') {
            const std::size_t close = html_.find(html_[i], i + 1);
            // A quote that never closes leaves the tag unfinished.
            if (close == std::string_view::npos) return false;
            valueStart = i + 1;
            valueEnd = close;
            i = close + 1;
        } else {
            while (i < html_.size() && !IsSpace(html_[i]) && html_[i] != '>') ++i;
            valueEnd = i;
        }
        // A later encoding attribute overwrites what an earlier one set.
        if (base::AsciiEqualsIgnoreCase(name, "encoding")) {
            const std::string_view value = html_.substr(valueStart, valueEnd - valueStart);
            tag.htmlEncoding = base::AsciiEqualsIgnoreCase(value, "text/html") ||
                               base::AsciiEqualsIgnoreCase(value, "application/xhtml+xml");
        }
    }
    tag.attributes = html_.substr(start, i - start);
    ++i;  // the ">"
    return true;
}

bool Scanner::ReadTag(std::size_t nameStart, Tag& tag) {
    tag.name = Name(nameStart);
    if (!Attributes(nameStart, tag)) {
        // Read to the end, attributes and all, and then dropped.
        model_.UnfinishedTag(tag);
        return false;
    }
    // On success pos_ stands just past the tag's ">".
    pos_ = nameStart;
    return true;
}

bool Scanner::StartTagToken() {
    Tag tag;
    if (!ReadTag(pos_ + 1, tag)) return false;
    const GumboTag raw = model_.StartTag(tag);
    // The frameset count runs at most once per scan, after the first frameset the model reports.
    if (model_.TakeFramesetSeen() && !framesetsCounted_) CountFramesets();
    if (raw == GUMBO_TAG_PLAINTEXT) {
        // The rest is text of the plaintext element.
        if (pos_ < html_.size()) model_.Text(html_.size() - pos_);
        return false;
    }
    const std::size_t textStart = pos_;
    bool closed = true;
    if (raw == GUMBO_TAG_SCRIPT) {
        closed = SkipScript();
    } else if (raw != GUMBO_TAG_UNKNOWN) {
        closed = SkipRawText(tag.name);
    }
    // The raw text is one node, from after the start tag up to the end tag, or to the end of the
    // text when no end tag is found.
    if (raw != GUMBO_TAG_UNKNOWN) model_.TextNode((closed ? pos_ : html_.size()) - textStart);
    return closed;
}

bool Scanner::EndTagToken() {
    Tag tag;
    if (!ReadTag(pos_ + 2, tag)) return false;
    model_.EndTag(tag);
    return true;
}

bool Scanner::ScriptNameAt(std::size_t i) const noexcept {
    const char after = At(i + 6);
    // Past the text's end At gives '\0', which EndsTagName rejects, so a "</script" cut off by the
    // end of the text does not match.
    return base::AsciiEqualsIgnoreCase(html_.substr(i, 6), "script") && EndsTagName(after);
}

bool Scanner::SkipScript() {
    // "<!--" moves from data to escaped, "<script" inside escaped moves to double-escaped,
    // "</script" inside double-escaped moves back to escaped, and "-->" returns either escaped
    // state to data.
    enum { kData, kEscaped, kDoubleEscaped } state = kData;
    for (std::size_t i = pos_; i < html_.size(); ++i) {
        if (html_[i] == '-') {
            if (state != kData && StartsWith(i, "-->")) state = kData;
            continue;
        }
        if (html_[i] != '<') continue;
        if (state == kData && StartsWith(i, "<!--")) {
            state = kEscaped;
            ++i;  // the dashes may also end it: "<!-->"
        } else if (At(i + 1) == '/' && ScriptNameAt(i + 2)) {
            if (state != kDoubleEscaped) {
                // pos_ is left on the end tag's "<", so the next round of Run reads it as an end
                // tag.
                pos_ = i;
                return true;
            }
            state = kEscaped;
        } else if (state == kEscaped && ScriptNameAt(i + 1)) {
            state = kDoubleEscaped;
        }
    }
    return false;
}

bool Scanner::SkipRawText(std::string_view name) {
    for (std::size_t i = pos_;;) {
        const std::size_t close = html_.find("</", i);
        if (close == std::string_view::npos) return false;
        const std::size_t after = close + 2 + name.size();
        if (base::AsciiEqualsIgnoreCase(html_.substr(close + 2, name.size()), name) &&
            EndsTagName(At(after))) {
            pos_ = close;
            return true;
        }
        // The search goes on past the "</", matching case-insensitively.
        i = close + 2;
    }
}

void Scanner::CountFramesets() {
    framesetsCounted_ = true;
    // The count starts at 1 for the frameset just read, so with two more "<frameset" later in the
    // text the model is told 2 + 3 = 5 levels.
    std::size_t framesets = 1;
    for (std::size_t i = html_.find('<', pos_); i != std::string_view::npos;
         i = html_.find('<', i + 1)) {
        if (base::AsciiEqualsIgnoreCase(html_.substr(i + 1, 8), "frameset")) ++framesets;
    }
    model_.NoteFramesetLevels(2 + framesets);  // html, the framesets and a frame
}

}  // namespace qv::platform::selectors::nesting
