/*
 * Checks parsing of the exact yyyyMMdd form and of the typed forms, plus formatting and day
 * stepping of CalendarDate.
 */
#include "base/CalendarDate.h"

#include <gtest/gtest.h>

namespace qv::base {
namespace {

using namespace std::chrono;

TEST(CalendarDate, ParsesExactForms) {
    struct Case {
        const char* text;
        std::optional<CalendarDate> exact;  // yyyyMMdd only
        std::optional<CalendarDate> typed;  // any of the three typed forms
    };
    const CalendarDate d{year{2024}, month{3}, day{15}};
    // The rows cover each separator form, a mixed separator, short input, a leading blank, invalid
    // days and months, a non-digit, year zero and a leap day.
    const Case cases[] = {
        {"20240315", d, d},
        {"2024-03-15", std::nullopt, d},
        {"2024/03/15", std::nullopt, d},
        {"2024-03/15", std::nullopt, std::nullopt},
        {"2024031", std::nullopt, std::nullopt},
        {"2024315", std::nullopt, std::nullopt},
        {" 20240315", std::nullopt, std::nullopt},
        {"20240230", std::nullopt, std::nullopt},
        {"20241301", std::nullopt, std::nullopt},
        {"2024031a", std::nullopt, std::nullopt},
        {"00000101", std::nullopt, std::nullopt},
        {"20240229", CalendarDate{year{2024}, month{2}, day{29}},
         CalendarDate{year{2024}, month{2}, day{29}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseYyyyMmDd(c.text), c.exact);
        EXPECT_EQ(ParseTypedDate(c.text), c.typed);
    }
}

TEST(CalendarDate, FormatsAndSteps) {
    const CalendarDate d{year{2024}, month{3}, day{1}};
    EXPECT_EQ(FormatYyyyMmDd(d), "20240301");
    EXPECT_EQ(FormatIsoDate(d), "2024-03-01");
    // Stepping back one day from 1 March 2024 must land on the leap day, 29 February.
    EXPECT_EQ(FormatIsoDate(AddDays(d, -1)), "2024-02-29");
}

}  // namespace
}  // namespace qv::base
