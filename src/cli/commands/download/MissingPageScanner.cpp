/*
 * Finds the pages of a range that no page file carries. Each path is cut to its stem, and the
 * stem's last three characters are parsed as a signed decimal. Numbers inside the range go into a
 * set. The range is then walked in order, and every number not in the set is returned.
 */
#include "cli/commands/download/MissingPageScanner.h"

#include <set>

#include "base/ArgumentError.h"
#include "base/Text.h"

namespace qv::cli {

namespace {

// The file name without folder and extension; a name that is all extension
// (".pdf") gives an empty stem.
std::string_view Stem(std::string_view path) noexcept {
    // Both separators are searched, so "a\b/ABC001.pdf" and "dir\ABC001.pdf" both lose their
    // folders.
    if (auto slash = path.find_last_of("/\\"); slash != std::string_view::npos) {
        path.remove_prefix(slash + 1);
    }
    // Only the last dot counts: "a.b.pdf" keeps "a.b", and a name with no dot is kept whole.
    if (auto dot = path.rfind('.'); dot != std::string_view::npos) path = path.substr(0, dot);
    return path;
}

bool IsAsciiBlank(char c) noexcept {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A decimal integer with blanks around it and an optional sign.
std::optional<std::int32_t> ParseLenient(std::string_view text) noexcept {
    while (!text.empty() && IsAsciiBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsAsciiBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A lone sign, or text that was all blanks, is not a number.
    if (text.empty()) return std::nullopt;
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');  // at most three digits: no overflow
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<std::int32_t> MissingPageScanner::TryGetPageNumberFromPath(
    std::string_view path) noexcept {
    const auto stem = Stem(path);
    if (stem.size() < 3) return std::nullopt;
    // "ABC_20240105003" gives "003", page 3. A blank inside the tail is trimmed, so " 07" gives 7.
    // A tail of "-05" gives -5, which the range check drops for any range starting at 0 or above.
    return ParseLenient(stem.substr(stem.size() - 3));
}

std::vector<std::int32_t> MissingPageScanner::GetMissingPages(
    std::int32_t start, std::int32_t end, const std::vector<std::string>* filePaths) {
    if (start > end) {
        throw base::ArgumentError("start", "Start page cannot be greater than end page.");
    }
    if (filePaths == nullptr) throw base::ArgumentError::Required("filePaths");

    // A set, so duplicate files for one page count once.
    std::set<std::int32_t> present;
    for (const auto& path : *filePaths) {
        if (base::IsBlank(path)) continue;
        auto number = TryGetPageNumberFromPath(path);
        if (number && *number >= start && *number <= end) present.insert(*number);
    }
    std::vector<std::int32_t> missing;
    // The counter is 64-bit so that an end of INT32_MAX does not overflow on the last ++page.
    // Example: start 1, end 5 and files for pages 1, 3 and 7 give 2, 4 and 5.
    for (std::int64_t page = start; page <= end; ++page) {
        if (!present.contains(static_cast<std::int32_t>(page))) {
            missing.push_back(static_cast<std::int32_t>(page));
        }
    }
    return missing;
}

}  // namespace qv::cli
