/*
 * Rebuilds, character for character, the plain text the per-date download step is expected to
 * print on a redirected console. Tests compare the captured screen against these strings or count
 * them with CountOf.
 */
#include "cli/commands/download/StepScreen.h"

#include "base/Text.h"

namespace qv::cli::test {

namespace {

std::string Pad3(std::int32_t n) {
    auto digits = base::FormatInteger(n);
    // Right-aligns to a width of 3: 7 becomes two blanks then 7, while four or more digits are
    // left unpadded.
    return std::string(digits.size() < 3 ? 3 - digits.size() : 0, ' ') + digits;
}

std::string Line(base::CalendarDate date, std::int32_t done, std::int32_t total) {
    // The bar has ten cells filled by integer division: 7 of 20 pages gives 70 / 20 = 3 hashes and
    // 7 dashes; a zero total shows an empty bar.
    const int filled = total > 0 ? 10 * done / total : 0;
    // The leading carriage return lets each update overwrite the line in place, which is why a
    // live line has no newline.
    return "\r    " + base::FormatIsoDate(date) + "    " + std::string(filled, '#') +
           std::string(10 - filled, '-') + "  [" + Pad3(done) + "/" + Pad3(total) + "]    ";
}

}  // namespace

std::string StatusHeading(std::string_view code) {
    return "[ " + std::string(code) +
           " ] Download Status\n\n"
           "    Date          Progress    Pages        Status     Detail\n"
           "    ----------    ----------  ---------    -------    ----------------\n";
}

std::string LiveLine(base::CalendarDate date, std::int32_t done, std::int32_t total) {
    return Line(date, done, total);
}

std::string FinalLine(base::CalendarDate date, std::int32_t done, std::int32_t total,
                      std::string_view status, std::string_view detail) {
    return Line(date, done, total) + std::string(status) + "    " + std::string(detail) + "\n";
}

std::string ExistingFileMessage(base::CalendarDate date, const std::string& path) {
    return " *  File for " + base::FormatIsoDate(date) +
           " already exists, skipping download.\n    Path: " + path + "\n";
}

std::string DownloadedMessage(base::CalendarDate date, const std::string& path) {
    return " *  File for " + base::FormatIsoDate(date) +
           " successfully downloaded.\n    Path: " + path + "\n";
}

std::size_t CountOf(std::string_view text, std::string_view what) {
    std::size_t count = 0;
    // The search resumes after the whole match, so overlapping occurrences count once: aa occurs
    // once in aaa.
    for (auto pos = text.find(what); pos != std::string_view::npos;
         pos = text.find(what, pos + what.size()))
        ++count;
    return count;
}

}  // namespace qv::cli::test
