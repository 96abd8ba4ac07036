#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Calendar dates without time, formatted and parsed with fixed, culture-invariant formats.
namespace qv::base {

using CalendarDate = std::chrono::year_month_day;

// The local calendar date now.
CalendarDate Today();

// Parses exactly "yyyyMMdd": eight ASCII digits forming a valid date.
std::optional<CalendarDate> ParseYyyyMmDd(std::string_view text) noexcept;

// Accepts "yyyyMMdd", "yyyy/MM/dd" or "yyyy-MM-dd".
std::optional<CalendarDate> ParseTypedDate(std::string_view text) noexcept;

std::string FormatYyyyMmDd(CalendarDate date);  // 20240315
std::string FormatIsoDate(CalendarDate date);   // 2024-03-15

CalendarDate AddDays(CalendarDate date, int days);

// The year of the local clock now.
int CurrentYear();

}  // namespace qv::base
