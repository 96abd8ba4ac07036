/*
 * Checks how DictionaryMergeHelper::Merge joins a base header map with an override. It gives no
 * map when neither has entries. Otherwise it builds a new map whose name comparison follows the
 * ignoreCase flag, and override values take the place of matching base entries.
 */
#include "platform/collections/DictionaryMergeHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qv::platform {
namespace {

using base::HeaderMap;
using Entries = std::vector<std::pair<std::string, std::string>>;

Entries EntriesOf(const HeaderMap& map) {
    // Keeps the map's iteration order, so the tests check each entry's position as well as its
    // value.
    return Entries(map.begin(), map.end());
}

TEST(DictionaryMergeHelper, NoMapWhenBothInputsAreAbsentOrEmpty) {
    const std::optional<HeaderMap> absent;
    const std::optional<HeaderMap> empty = HeaderMap();
    for (bool ignoreCase : {true, false}) {
        EXPECT_FALSE(DictionaryMergeHelper::Merge(absent, absent, ignoreCase));
        EXPECT_FALSE(DictionaryMergeHelper::Merge(empty, empty, ignoreCase));
        EXPECT_FALSE(DictionaryMergeHelper::Merge(absent, empty, ignoreCase));
        EXPECT_FALSE(DictionaryMergeHelper::Merge(empty, absent, ignoreCase));
    }
}

TEST(DictionaryMergeHelper, OverrideWinsInPlaceOfTheBaseEntry) {
    const HeaderMap base{{"User-Agent", "A"}, {"Referer", "R"}};
    const HeaderMap task{{"user-agent", "B"}, {"Cookie", "C"}};
    struct Case {
        bool ignoreCase;
        Entries expected;
    };
    // Ignoring case, the override's value takes the base entry's place and keeps the base's name
    // spelling. Comparing exactly, the override's entries are appended after the base's.
    const Case cases[] = {
        {true, {{"User-Agent", "B"}, {"Referer", "R"}, {"Cookie", "C"}}},
        {false, {{"User-Agent", "A"}, {"Referer", "R"}, {"user-agent", "B"}, {"Cookie", "C"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ignoreCase);
        auto merged = DictionaryMergeHelper::Merge(base, task, c.ignoreCase);
        ASSERT_TRUE(merged);
        EXPECT_EQ(EntriesOf(*merged), c.expected);
    }
}

TEST(DictionaryMergeHelper, OneInputGivesACopyWithTheChosenComparison) {
    const HeaderMap only{{"Accept", "x"}};
    auto fromOverride = DictionaryMergeHelper::Merge(std::nullopt, only, false);
    ASSERT_TRUE(fromOverride);
    EXPECT_EQ(EntriesOf(*fromOverride), EntriesOf(only));
    EXPECT_EQ(fromOverride->Comparison(), HeaderMap::NameComparison::Ordinal);
    // The copy compares names exactly, as asked, so "accept" becomes a second entry. The input
    // still has one entry, showing that the result is a separate map.
    fromOverride->Set("accept", "y");  // a separate entry now, and the input is untouched
    EXPECT_EQ(fromOverride->size(), 2u);
    EXPECT_EQ(only.size(), 1u);

    auto fromBase = DictionaryMergeHelper::Merge(only, HeaderMap(), true);
    ASSERT_TRUE(fromBase);
    EXPECT_EQ(EntriesOf(*fromBase), EntriesOf(only));
    EXPECT_EQ(fromBase->Comparison(), HeaderMap::NameComparison::IgnoreCase);
}

TEST(DictionaryMergeHelper, NamesDifferingInCaseWithinOneInputBecomeOne) {
    HeaderMap caseSensitive(HeaderMap::NameComparison::Ordinal);
    caseSensitive.Set("X-Key", "1");
    caseSensitive.Set("x-key", "2");
    caseSensitive.Set("Other", "3");
    auto merged = DictionaryMergeHelper::Merge(caseSensitive, std::nullopt, true);
    ASSERT_TRUE(merged);
    // With case ignored, the two names become one entry under the first spelling, holding the last
    // value.
    EXPECT_EQ(EntriesOf(*merged), (Entries{{"X-Key", "2"}, {"Other", "3"}}));
}

}  // namespace
}  // namespace qv::platform
