#include "platform/pdf/PdfXrefSize.h"

#include <cctype>
#include <charconv>
#include <set>
#include <string>
#include <string_view>

namespace qv::platform {
namespace {

// qpdf looks for startxref this far from the end.
constexpr std::uint64_t kTailBytes = 1100;
// Each section's dictionary is read from its first bytes.
constexpr std::size_t kSectionHead = 4096;
// Sections chained by /Prev: an edited file has a few.
constexpr int kMaxSections = 256;
constexpr std::uint64_t kXrefEntryBytes = 20;

std::string ReadText(PageFileStream& file, std::uint64_t at, std::size_t length) {
    std::string text(length, '\0');
    text.resize(file.ReadAt(at, text.data(), length));
    return text;
}

bool IsSpace(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

std::size_t SkipSpace(std::string_view text, std::size_t at) noexcept {
    while (at < text.size() && IsSpace(text[at])) ++at;
    return at;
}

// A non-negative integer at at; moves at past it.
std::optional<std::uint64_t> Number(std::string_view text, std::size_t& at) {
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data() + at) return std::nullopt;
    at = static_cast<std::size_t>(end - text.data());
    return value;
}

// The integer after key in a dictionary's text.
std::optional<std::uint64_t> KeyNumber(std::string_view text, std::string_view key) {
    for (auto at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        auto after = at + key.size();
        if (after < text.size() && std::isalnum(static_cast<unsigned char>(text[after]))) continue;
        after = SkipSpace(text, after);
        return Number(text, after);
    }
    return std::nullopt;
}

// The entries /Index declares ([first count ...] pairs), else /Size.
std::optional<std::uint64_t> StreamEntries(std::string_view dict) {
    auto at = dict.find("/Index");
    if (at != std::string_view::npos) {
        at = SkipSpace(dict, at + 6);
        if (at < dict.size() && dict[at] == '[') {
            std::uint64_t total = 0;
            for (++at;;) {
                at = SkipSpace(dict, at);
                if (at < dict.size() && dict[at] == ']') return total;
                auto first = Number(dict, at);
                at = SkipSpace(dict, at);
                auto count = Number(dict, at);
                if (!first || !count) return std::nullopt;
                total += *count;
            }
        }
    }
    return KeyNumber(dict, "/Size");
}

}  // namespace

std::optional<std::uint64_t> DeclaredPdfObjects(PageFileStream& file) {
    const auto size = file.Size();
    const auto tailStart = size > kTailBytes ? size - kTailBytes : 0;
    const auto tail = ReadText(file, tailStart, static_cast<std::size_t>(size - tailStart));
    auto mark = tail.rfind("startxref");
    if (mark == std::string::npos) return std::nullopt;
    auto at = SkipSpace(tail, mark + 9);
    auto offset = Number(tail, at);

    std::uint64_t total = 0;
    std::set<std::uint64_t> seen;
    for (int section = 0; offset && section < kMaxSections; ++section) {
        if (*offset >= size || !seen.insert(*offset).second) break;
        auto head = ReadText(file, *offset, kSectionHead);
        std::size_t pos = SkipSpace(head, 0);
        if (head.compare(pos, 4, "xref") != 0) {
            // A cross-reference stream: its dictionary says it all.
            auto dictEnd = head.find("stream");
            auto dict = std::string_view(head).substr(0, dictEnd);
            auto entries = StreamEntries(dict);
            if (!entries) return std::nullopt;
            total += *entries;
            offset = KeyNumber(dict, "/Prev");
            continue;
        }
        // A table: subsection headers, each followed by its 20-byte entries.
        std::uint64_t cursor = *offset + pos + 4;
        for (;;) {
            auto line = ReadText(file, cursor, 64);
            std::size_t p = SkipSpace(line, 0);
            if (line.compare(p, 7, "trailer") == 0) {
                auto trailer = ReadText(file, cursor + p, kSectionHead);
                offset = KeyNumber(trailer.substr(0, trailer.find("startxref")), "/Prev");
                break;
            }
            auto first = Number(line, p);
            p = SkipSpace(line, p);  // one space, by the letter
            auto count = Number(line, p);
            if (!first || !count) return std::nullopt;
            total += *count;
            if (*count > size / kXrefEntryBytes) return total;  // more than the file can hold
            while (p < line.size() && (line[p] == ' ' || line[p] == '\r' || line[p] == '\n')) ++p;
            cursor += p + *count * kXrefEntryBytes;
            if (cursor >= size) return total;
        }
    }
    return total;
}

}  // namespace qv::platform
