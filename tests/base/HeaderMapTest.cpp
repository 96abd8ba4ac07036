/*
 * Checks that HeaderMap matches names regardless of case, keeping the first spelling of a name and
 * the last value set for it.
 */
#include "base/HeaderMap.h"

#include <gtest/gtest.h>

namespace qv::base {
namespace {

TEST(HeaderMap, KeepsFirstSpellingAndLastValue) {
    HeaderMap map;
    map.Set("User-Agent", "a");
    map.Set("Accept", "x");
    map.Set("USER-AGENT", "b");
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first, "User-Agent");
    EXPECT_EQ(*map.Find("user-agent"), "b");
    EXPECT_TRUE(map.Remove("accept"));
    EXPECT_FALSE(map.Contains("Accept"));
}

}  // namespace
}  // namespace qv::base
