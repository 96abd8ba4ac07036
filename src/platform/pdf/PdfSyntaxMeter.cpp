/*
 * Scans a PDF's bytes as a small state machine, counting each token, string and bracket as the PDF
 * library would see them. The mode, a pending '<' or '>', the start of the current run and the
 * stack of open-container counts all carry over between writes, so a token split across chunks is
 * counted once. Element feeds the file total and the innermost container. Open and CloseElement
 * keep that stack, and EndRun turns a finished "stream" or "xref" keyword into a skip to its end
 * keyword.
 */
#include "platform/pdf/PdfSyntaxMeter.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace qv::platform {
namespace {

// Deeper nesting is refused by the library itself; past it, brackets are
// counted as elements only.
constexpr std::size_t kCountedDepth = 1000;
// Enough of a run to tell the keywords that start and end stream data.
constexpr std::size_t kRunKept = 9;
constexpr std::string_view kEndstream = "endstream";
constexpr std::string_view kTrailer = "trailer";

bool IsWhite(unsigned char c) noexcept {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool IsDelimiter(unsigned char c) noexcept {
    return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}' || c == '/' || c == '%';
}

// After `matched` characters of keyword and then c, which does not go on
// with them: how much of keyword the text seen so far ends with.
std::size_t Fallback(std::string_view keyword, std::size_t matched, char c) noexcept {
    // Tries the longest prefix first. For "endstream" with matched 3 ("end") and c 'e', k = 3 and
    // 2 fail on 'd' and 'n', and k = 1 returns 1, because that 'e' may begin the keyword again.
    for (std::size_t k = matched; k > 0; --k) {
        // keyword[0, k) against the last k - 1 matched characters and c
        if (keyword[k - 1] == c &&
            keyword.substr(0, k - 1) == keyword.substr(matched - (k - 1), k - 1))
            return k;
    }
    return 0;
}

}  // namespace

PdfSyntaxMeter::PdfSyntaxMeter(std::uint64_t maxElements, std::uint64_t maxContainerElements,
                               std::uint64_t maxBytes)
    : Pipeline("syntax meter", nullptr),
      maxElements_(maxElements),
      maxContainerElements_(maxContainerElements),
      maxBytes_(maxBytes) {}

// The flag stays set once raised, and the scan in write stops at the next byte.
void PdfSyntaxMeter::Element() {
    ++elements_;
    if (elements_ > maxElements_) over_ = true;
    if (!containers_.empty() && ++containers_.back() > maxContainerElements_) over_ = true;
}

// The opening bracket counts in the container it stands in before its own counter is pushed: "[1
// 2]" counts 4 elements in the file and 2 in the array. Past kCountedDepth, elements go to the
// deepest counted container.
void PdfSyntaxMeter::Open() {
    Element();
    if (containers_.size() < kCountedDepth)
        containers_.push_back(0);
    else
        ++deeper_;
}

void PdfSyntaxMeter::Close() {
    if (deeper_ > 0)
        --deeper_;
    else if (!containers_.empty())
        containers_.pop_back();
}

// A closing bracket: an element of the file, but none of the container it
// closes (nor of the one around it).
void PdfSyntaxMeter::CloseElement() {
    Close();
    if (++elements_ > maxElements_) over_ = true;
}

void PdfSyntaxMeter::EndRun() {
    if (!inRun_) return;
    inRun_ = false;
    // run_ keeps at most kRunKept characters, and a name's run starts with '/', so only a bare
    // keyword of exactly these letters starts a skip.
    if (run_ == "stream" || run_ == "xref") {
        mode_ = Mode::SkipToKeyword;
        endKeyword_ = run_ == "stream" ? kEndstream : kTrailer;
        endMatched_ = 0;
    }
    run_.clear();
}

void PdfSyntaxMeter::EndOfInput() {
    EndRun();
    if (pending_ == '<') Element();  // a hex string cut short
    pending_ = '\0';
    mode_ = Mode::Normal;
}

void PdfSyntaxMeter::finish() {
    EndOfInput();
}

void PdfSyntaxMeter::write(unsigned char const* data, size_t length) {
    bytes_ += length;
    // The byte bound is checked for the whole chunk before any of it is scanned. Once over, the
    // loop does not run.
    if (bytes_ > maxBytes_) over_ = true;
    for (std::size_t i = 0; i < length && !over_; ++i) {
        const unsigned char c = data[i];
        switch (mode_) {
            case Mode::SkipToKeyword: {
                // With nothing matched, memchr jumps to the keyword's first byte. If none is left
                // in the chunk, the rest of it is skipped.
                const auto first = static_cast<unsigned char>(endKeyword_[0]);
                if (endMatched_ == 0) {
                    const void* e = std::memchr(data + i, first, length - i);
                    if (e == nullptr) return;
                    i = static_cast<std::size_t>(static_cast<const unsigned char*>(e) - data);
                }
                // endMatched_ persists between writes, so a keyword split across chunks is still
                // found.
                if (data[i] == static_cast<unsigned char>(endKeyword_[endMatched_])) {
                    if (++endMatched_ == endKeyword_.size()) {
                        mode_ = Mode::Normal;
                        Element();
                    }
                } else {
                    endMatched_ = Fallback(endKeyword_, endMatched_, static_cast<char>(data[i]));
                }
                continue;
            }
            case Mode::Comment:
                if (c == '\r' || c == '\n') mode_ = Mode::Normal;
                continue;
            // Unescaped parentheses nest. Only the one that brings stringDepth_ back to 0 ends the
            // string, as in "(a(b)c)".
            case Mode::String:
                if (escaped_) {
                    escaped_ = false;
                } else if (c == '\\') {
                    escaped_ = true;
                } else if (c == '(') {
                    ++stringDepth_;
                } else if (c == ')' && --stringDepth_ == 0) {
                    mode_ = Mode::Normal;
                }
                continue;
            case Mode::HexString:
                if (c == '>') mode_ = Mode::Normal;
                continue;
            case Mode::Normal:
                break;
        }
        if (pending_ != '\0') {
            const char first = pending_;
            pending_ = '\0';
            if (first == '<') {
                if (c == '<') {
                    Open();
                    continue;
                }
                Element();  // a hex string
                mode_ = Mode::HexString;
                // The byte after '<' is taken as the hex string's first, so "<>" is an empty hex
                // string that ends at once.
                if (c == '>') mode_ = Mode::Normal;
                continue;
            }
            if (c == '>') {  // ">>"
                CloseElement();
                continue;
            }
            // A lone '>' outside a hex string: a stray byte.
        }
        // Also reached after a lone '>', which counts nothing. c is then read as a fresh byte.
        if (IsWhite(c)) {
            EndRun();
            continue;
        }
        if (IsDelimiter(c)) {
            EndRun();
            switch (c) {
                case '%':
                    mode_ = Mode::Comment;
                    break;
                case '(':
                    Element();
                    mode_ = Mode::String;
                    stringDepth_ = 1;
                    escaped_ = false;
                    break;
                case '<':
                case '>':
                    pending_ = static_cast<char>(c);
                    break;
                case '[':
                    Open();
                    break;
                case ']':
                    CloseElement();
                    break;
                case '/':  // a name: its characters follow as a run
                    Element();
                    inRun_ = true;
                    run_ = "/";
                    break;
                default:
                    Element();
                    break;
            }
            continue;
        }
        // A run of regular characters is one element: "1 0 R" counts three, and "/Type/Page"
        // counts two.
        if (!inRun_) {
            inRun_ = true;
            Element();
        }
        if (run_.size() < kRunKept) run_.push_back(static_cast<char>(c));
    }
    // Thrown only at the end of a write. Over stays true afterwards.
    if (over_) throw std::length_error("too many PDF syntax elements");
}

}  // namespace qv::platform
