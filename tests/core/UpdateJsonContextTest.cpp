/*
 * Tests UpdateJsonContext::LatestConfigInfo, which reads the update document into a record of
 * config version, minimum software version, URL, MD5 and release notes. It accepts comments and
 * trailing commas, and skips unknown members and differently cased names such as "ConfigVersion".
 */
#include "core/UpdateJsonContext.h"

#include <gtest/gtest.h>

#include "base/JsonReadError.h"

namespace qv::core {
namespace {

TEST(UpdateJsonContext, ReadsTheUpdateDocument) {
    auto info = UpdateJsonContext::LatestConfigInfo(R"(/* served */ {
        "configVersion":"20261201","minSoftwareVersion":"2.1.0.0","configUrl":"https://h/c.enc",
        "configMd5":"ABC","releaseNotes":"n","ConfigVersion":"ignored","extra":[1,{"a":2}],})");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->configVersion, "20261201");
    EXPECT_EQ(info->minSoftwareVersion, "2.1.0.0");
    EXPECT_EQ(info->configUrl, "https://h/c.enc");
    EXPECT_EQ(info->configMd5, "ABC");
    EXPECT_EQ(info->releaseNotes, "n");
}

// Absent text members default to empty text, except releaseNotes, which stays absent, and an
// explicit null gives absent. A null document gives no record. A number or object where text
// belongs, a non-object root, trailing text and non-JSON input all throw JsonReadError.
TEST(UpdateJsonContext, DefaultsNullsAndFailures) {
    auto empty = UpdateJsonContext::LatestConfigInfo("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->configVersion, "");
    EXPECT_EQ(empty->configMd5, "");
    EXPECT_FALSE(empty->releaseNotes.has_value());

    auto nulled = UpdateJsonContext::LatestConfigInfo(R"({"configVersion":null})");
    EXPECT_FALSE(nulled->configVersion.has_value());

    EXPECT_FALSE(UpdateJsonContext::LatestConfigInfo("null").has_value());
    for (const char* bad :
         {R"({"configVersion":20261201})", R"({"configUrl":{}})", "[]", "{} x", "<html>"}) {
        EXPECT_THROW(UpdateJsonContext::LatestConfigInfo(bad), base::JsonReadError) << bad;
    }
}

}  // namespace
}  // namespace qv::core
