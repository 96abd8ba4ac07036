/*
 * Estimates how many objects a PDF's cross-reference sections declare, reading only small pieces
 * of the file. DeclaredPdfObjects finds the last startxref near the end, then follows each
 * section's /Prev offset, never to an offset seen before. A classic table adds the counts in its
 * subsection headers and jumps over their fixed-size entries. A cross-reference stream adds the
 * larger of what its dictionary declares and what its Flate data holds. The sum is returned as
 * soon as it passes enough.
 */
#include "platform/pdf/PdfXrefSize.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {
namespace {

// qpdf looks for startxref this far from the end.
constexpr std::uint64_t kTailBytes = 1100;
// Each section's dictionary is read from its first bytes.
constexpr std::size_t kSectionHead = 4096;
// Sections chained by /Prev: an edited file has a few.
constexpr int kMaxSections = 256;
// Each table entry takes exactly 20 bytes, as the PDF standard fixes it.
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
    // from_chars takes no sign and fails on a value past the type's range, so these cases give
    // nothing.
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
        // A match followed by a letter or digit is a longer key and is passed over. The first
        // whole match decides, even when no number follows it.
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
        // 6 skips "/Index". Pairs are summed by count alone, so [0 10 20 5] gives 15.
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

// The entries a Flate-encoded cross-reference stream's data holds, decoded
// piece by piece and counted only up to enough; nothing when the stream
// cannot be read so.
std::optional<std::uint64_t> StreamDataEntries(PageFileStream& file, std::uint64_t at,
                                               std::string_view head, std::uint64_t enough) {
    if (head.find("/FlateDecode") == std::string_view::npos) return std::nullopt;
    auto w = head.find("/W");
    auto start = head.find("stream");
    auto length = KeyNumber(head.substr(0, start), "/Length");
    if (w == std::string_view::npos || start == std::string_view::npos || !length)
        return std::nullopt;
    std::size_t p = SkipSpace(head, w + 2);
    if (p >= head.size() || head[p] != '[') return std::nullopt;
    std::uint64_t width = 0;
    for (++p;;) {
        p = SkipSpace(head, p);
        if (p < head.size() && head[p] == ']') break;
        auto n = Number(head, p);
        // The entry width is the sum of the fields, each at most 8 bytes: /W [1 2 1] gives 4.
        if (!n || *n > 8) return std::nullopt;
        width += *n;
    }
    if (width == 0) return std::nullopt;
    // The data starts after "stream" and its end of line, which is CR LF or LF alone.
    start += 6;
    if (start < head.size() && head[start] == '\r') ++start;
    if (start < head.size() && head[start] == '\n') ++start;

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::nullopt;
    std::vector<unsigned char> in(std::size_t{1} << 16), out(std::size_t{1} << 16);
    std::uint64_t decoded = 0, read = 0;
    // With enough 1000 and width 4, cap is 4004 bytes. Any decode past that divides to at least
    // 1001, which is more than enough.
    const std::uint64_t cap = (enough + 1) * width;
    int rc = Z_OK;
    while (rc == Z_OK && read < *length && decoded <= cap) {
        auto n = file.ReadAt(
            at + start + read, in.data(),
            static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), *length - read)));
        if (n == 0) break;
        read += n;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(n);
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            decoded += out.size() - z.avail_out;
        } while (rc == Z_OK && z.avail_out == 0 && decoded <= cap);
        // Z_BUF_ERROR only means this input is used up, so reading goes on. Z_STREAM_END or an
        // error ends the loop.
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    inflateEnd(&z);
    // A partial decode still counts the whole entries it produced.
    return decoded / width;
}

}  // namespace

std::optional<std::uint64_t> DeclaredPdfObjects(PageFileStream& file, std::uint64_t enough) {
    const auto size = file.Size();
    // A file shorter than kTailBytes is read whole.
    const auto tailStart = size > kTailBytes ? size - kTailBytes : 0;
    const auto tail = ReadText(file, tailStart, static_cast<std::size_t>(size - tailStart));
    auto mark = tail.rfind("startxref");
    if (mark == std::string::npos) return std::nullopt;
    auto at = SkipSpace(tail, mark + 9);
    auto offset = Number(tail, at);

    std::uint64_t total = 0;
    std::set<std::uint64_t> seen;
    for (int section = 0; offset && section < kMaxSections; ++section) {
        // An offset past the end or met again ends the walk with the total so far.
        if (*offset >= size || !seen.insert(*offset).second) break;
        auto head = ReadText(file, *offset, kSectionHead);
        std::size_t pos = SkipSpace(head, 0);
        if (head.compare(pos, 4, "xref") != 0) {
            // A cross-reference stream: its dictionary says it all.
            auto dictEnd = head.find("stream");
            auto dict = std::string_view(head).substr(0, dictEnd);
            auto entries = StreamEntries(dict);
            if (!entries) return std::nullopt;
            auto held = StreamDataEntries(file, *offset, head, enough);
            // The larger count is used, so data holding more entries than its dictionary declares
            // is not undercounted.
            total += held && *held > *entries ? *held : *entries;
            if (total > enough) return total;
            offset = KeyNumber(dict, "/Prev");
            continue;
        }
        // A table: subsection headers, each followed by its 20-byte entries.
        std::uint64_t cursor = *offset + pos + 4;
        for (;;) {
            // 64 bytes hold a subsection header "first count" or the trailer keyword.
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
            // A count above size / 20 entries cannot fit in the file, so the total is returned as
            // it stands.
            if (*count > size / kXrefEntryBytes) return total;  // more than the file can hold
            while (p < line.size() && (line[p] == ' ' || line[p] == '\r' || line[p] == '\n')) ++p;
            // The cursor skips the header and its entries: "0 6\n" followed by six entries moves
            // it 4 + 120 bytes.
            cursor += p + *count * kXrefEntryBytes;
            if (cursor >= size) return total;
        }
    }
    return total;
}

}  // namespace qv::platform
