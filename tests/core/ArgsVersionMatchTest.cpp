/*
 * Checks how ArgsVersionMatch::Match picks an args set for a date. Among the sets whose version
 * reads as yyyyMMdd, the one with the latest version on or before the date wins. The result also
 * reports the matched version, the earliest valid version, a status, and a message for every
 * status other than Matched. Tests build newspapers with WithVersions and compare against a fixed
 * "today", except the last test, which uses the local clock.
 */
#include "core/ArgsVersionMatch.h"

#include <gtest/gtest.h>

#include "base/ArgumentError.h"

namespace qv::core {
namespace {

using base::CalendarDate;
using namespace std::chrono;

// Builds a date from plain numbers so the case tables stay short.
CalendarDate D(int y, unsigned m, unsigned d) {
    return CalendarDate{year{y}, month{m}, day{d}};
}

// Makes a newspaper whose args list holds one set per given version, in the given order. Each
// set's nnPadWidth is its 1-based position, so a test can tell which set Match returned:
// {"20240101","20240315"} gives sets 1 and 2. An empty list still yields a present but empty args
// vector.
NewspaperConfig WithVersions(std::initializer_list<std::optional<std::string>> versions) {
    NewspaperConfig n;
    n.args.emplace();
    int i = 0;
    for (const auto& v : versions) {
        ArgsConfig a;
        a.version = v;
        a.nnPadWidth = ++i;  // identifies the set
        n.args->push_back(a);
    }
    return n;
}

// Each row fixes a date and its expected outcome. In "mixed order", all three versions are on or
// before 2024-05-01, so the latest, 20240401, wins at position 2, while 20240101 is the earliest.
// In "dashes and one-digit days skipped", only "20240201" reads as a date, so set 3 is both the
// match and the earliest.
TEST(ArgsVersionMatch, ChoosesTheSetValidOnTheDate) {
    const CalendarDate today = D(2024, 6, 1);
    struct Case {
        const char* name;
        NewspaperConfig newspaper;
        CalendarDate date;
        ArgsVersionMatchStatus status;
        int chosenSet;  // nnPadWidth of the chosen set, 0 for none
        std::optional<CalendarDate> matched, earliest;
    };
    // Shared by the first three rows. "on a version date" shows that a version's own date is
    // inclusive and picks set 2. "the day before" falls back to set 1. A date before 20240101
    // matches nothing but still reports the earliest valid version.
    const auto two = WithVersions({"20240101", "20240315"});
    // Ordering of the checks as the rows pin it: an empty list is reported as NoArgs even for a
    // future date. A future date is reported before any version is parsed, so "bad" gives
    // FutureDate rather than Invalid. Two sets with the same date go to the one listed first.
    const Case cases[] = {
        {"on a version date", two, D(2024, 3, 15), ArgsVersionMatchStatus::Matched, 2,
         D(2024, 3, 15), D(2024, 1, 1)},
        {"the day before", two, D(2024, 3, 14), ArgsVersionMatchStatus::Matched, 1, D(2024, 1, 1),
         D(2024, 1, 1)},
        {"before the oldest",
         two,
         D(2023, 12, 31),
         ArgsVersionMatchStatus::OutOfValidity,
         0,
         {},
         D(2024, 1, 1)},
        {"newest first in the list", WithVersions({"20240315", "20240101"}), D(2024, 3, 14),
         ArgsVersionMatchStatus::Matched, 2, D(2024, 1, 1), D(2024, 1, 1)},
        {"mixed order", WithVersions({"20240201", "20240401", "20240101"}), D(2024, 5, 1),
         ArgsVersionMatchStatus::Matched, 2, D(2024, 4, 1), D(2024, 1, 1)},
        {"blanks around the version", WithVersions({" 20240101\t"}), D(2024, 2, 1),
         ArgsVersionMatchStatus::Matched, 1, D(2024, 1, 1), D(2024, 1, 1)},
        {"dashes and one-digit days skipped", WithVersions({"2024-01-01", "2024011", "20240201"}),
         D(2024, 2, 2), ArgsVersionMatchStatus::Matched, 3, D(2024, 2, 1), D(2024, 2, 1)},
        {"all invalid",
         WithVersions({"", std::nullopt, "2024-01-01"}),
         D(2024, 2, 1),
         ArgsVersionMatchStatus::Invalid,
         0,
         {},
         {}},
        {"future date wins over invalid versions",
         WithVersions({"bad"}),
         D(2024, 6, 2),
         ArgsVersionMatchStatus::FutureDate,
         0,
         {},
         {}},
        {"no sets", WithVersions({}), D(2024, 1, 1), ArgsVersionMatchStatus::NoArgs, 0, {}, {}},
        {"no sets and a future date",
         WithVersions({}),
         D(2030, 1, 1),
         ArgsVersionMatchStatus::NoArgs,
         0,
         {},
         {}},
        {"today with a set from today", WithVersions({"20240601"}), today,
         ArgsVersionMatchStatus::Matched, 1, today, today},
        {"same date twice: first listed", WithVersions({"20240101", "20240101"}), D(2024, 2, 1),
         ArgsVersionMatchStatus::Matched, 1, D(2024, 1, 1), D(2024, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Passes today explicitly, so the outcome never depends on the clock.
        auto r = ArgsVersionMatch::Match(&c.newspaper, c.date, today);
        EXPECT_EQ(r.Status, c.status);
        // A null Args is mapped to 0, the "none" value used by chosenSet.
        EXPECT_EQ(r.Args ? r.Args->nnPadWidth : 0, c.chosenSet);
        EXPECT_EQ(r.MatchedVersion, c.matched);
        EXPECT_EQ(r.EarliestVersion, c.earliest);
        // A message is present exactly when the status is not Matched.
        EXPECT_EQ(r.Message.has_value(), c.status != ArgsVersionMatchStatus::Matched);
    }
}

// Pins the user-facing text for each failing status and shows how absent inputs are handled.
TEST(ArgsVersionMatch, MessagesAndAbsentInputs) {
    const CalendarDate today = D(2024, 6, 1);
    auto n = WithVersions({"20240101"});
    EXPECT_EQ(ArgsVersionMatch::Match(&n, D(2023, 12, 31), today).Message,
              "Sorry, 2023-12-31 is beyond the period of validity, please Check.");
    EXPECT_EQ(ArgsVersionMatch::Match(&n, D(2024, 6, 2), today).Message,
              "Can not Enter a Date later than Today!");
    EXPECT_EQ(ArgsVersionMatch::Match(&n, D(2024, 6, 2), today).Message,
              "Can not Enter a Date later than Today!");
    auto none = WithVersions({});
    EXPECT_EQ(ArgsVersionMatch::Match(&none, today, today).Message,
              "No args are configured for this newspaper.");
    auto bad = WithVersions({"x"});
    EXPECT_EQ(ArgsVersionMatch::Match(&bad, today, today).Message,
              "All args.version are invalid (not yyyyMMdd).");

    NewspaperConfig withNullEntry = WithVersions({"20240101"});
    // A null entry at the front of args is skipped rather than failing the whole match.
    withNullEntry.args->insert(withNullEntry.args->begin(), std::nullopt);
    EXPECT_EQ(ArgsVersionMatch::Match(&withNullEntry, today, today).Status,
              ArgsVersionMatchStatus::Matched);
    NewspaperConfig noList;
    // An args list that is absent altogether is treated like an empty one and gives NoArgs.
    noList.args.reset();
    EXPECT_EQ(ArgsVersionMatch::Match(&noList, today, today).Status,
              ArgsVersionMatchStatus::NoArgs);
    // A null newspaper is rejected with ArgumentError, here through the overload that takes today
    // from the clock.
    EXPECT_THROW(ArgsVersionMatch::Match(nullptr, today), base::ArgumentError);
}

// The two-argument overload takes today from base::Today(). A set dated 2000-01-01 matches any
// current date, and tomorrow must give FutureDate.
TEST(ArgsVersionMatch, UsesTheLocalClockForToday) {
    auto n = WithVersions({"20000101"});
    auto today = base::Today();
    EXPECT_EQ(ArgsVersionMatch::Match(&n, today).Status, ArgsVersionMatchStatus::Matched);
    EXPECT_EQ(ArgsVersionMatch::Match(&n, base::AddDays(today, 1)).Status,
              ArgsVersionMatchStatus::FutureDate);
}

}  // namespace
}  // namespace qv::core
