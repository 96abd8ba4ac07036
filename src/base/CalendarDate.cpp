/*
 * Converts dates to and from fixed digit formats and reads today's date from the local clock. Both
 * parsers read digits by position with ReadDigits, then build and check the date with MakeDate, so
 * they refuse the same impossible dates.
 */
#include "base/CalendarDate.h"

#include <ctime>

#include "base/Text.h"

namespace qv::base {

namespace {

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Callers check the text's length first, as no index is tested here; any non-digit makes it return
// false with value only partly built.
bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, int& value) noexcept {
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Year 0 is refused although chrono allows it; ok() rejects 2023-02-29 or month 13, while
// 2024-02-29 passes.
std::optional<CalendarDate> MakeDate(int y, int m, int d) noexcept {
    CalendarDate date{std::chrono::year{y}, std::chrono::month{static_cast<unsigned>(m)},
                      std::chrono::day{static_cast<unsigned>(d)}};
    if (y < 1 || !date.ok()) return std::nullopt;
    return date;
}

}  // namespace

CalendarDate Today() {
    auto t = LocalNow();
    return CalendarDate{std::chrono::year{t.tm_year + 1900},
                        std::chrono::month{static_cast<unsigned>(t.tm_mon + 1)},
                        std::chrono::day{static_cast<unsigned>(t.tm_mday)}};
}

int CurrentYear() {
    return LocalNow().tm_year + 1900;
}

std::optional<CalendarDate> ParseYyyyMmDd(std::string_view text) noexcept {
    int y, m, d;
    if (text.size() != 8 || !ReadDigits(text, 0, 4, y) || !ReadDigits(text, 4, 2, m) ||
        !ReadDigits(text, 6, 2, d)) {
        return std::nullopt;
    }
    return MakeDate(y, m, d);
}

// The separators at 4 and 7 must be the same character, so "2024-03/15" is refused; digits are
// then read at 0, 5 and 8.
std::optional<CalendarDate> ParseTypedDate(std::string_view text) noexcept {
    if (text.size() == 8) return ParseYyyyMmDd(text);
    if (text.size() != 10) return std::nullopt;
    char sep = text[4];
    if ((sep != '-' && sep != '/') || text[7] != sep) return std::nullopt;
    int y, m, d;
    if (!ReadDigits(text, 0, 4, y) || !ReadDigits(text, 5, 2, m) || !ReadDigits(text, 8, 2, d)) {
        return std::nullopt;
    }
    return MakeDate(y, m, d);
}

std::string FormatYyyyMmDd(CalendarDate date) {
    return FormatInteger(static_cast<int>(date.year()), 4) +
           FormatInteger(static_cast<unsigned>(date.month()), 2) +
           FormatInteger(static_cast<unsigned>(date.day()), 2);
}

std::string FormatIsoDate(CalendarDate date) {
    return FormatInteger(static_cast<int>(date.year()), 4) + "-" +
           FormatInteger(static_cast<unsigned>(date.month()), 2) + "-" +
           FormatInteger(static_cast<unsigned>(date.day()), 2);
}

// Goes through sys_days, so the sum crosses month and year ends: 2024-02-28 plus 2 days gives
// 2024-03-01.
CalendarDate AddDays(CalendarDate date, int days) {
    return CalendarDate{std::chrono::sys_days{date} + std::chrono::days{days}};
}

}  // namespace qv::base
