/*
 * Tests shared records. EffectiveConfig merges a newspaper's settings over the global ones,
 * repairs bad global values and requires both records. UrlListBuildContext names its lists, the
 * leaf AppException types carry a fixed message, code and module, and ModuleName values print in
 * upper case.
 */
#include <gtest/gtest.h>

#include <functional>

#include "base/ArgumentError.h"
#include "core/AppException.h"
#include "core/EffectiveConfig.h"
#include "core/ModuleName.h"
#include "core/UrlListBuildContext.h"

namespace qv::core {
namespace {

// A newspaper value wins whenever present, even zero or negative, so a -5 time-out is kept. A
// negative global time-out becomes 30, but zero stays. Global retries of zero or less become 3,
// and waitSeconds passes through unchanged.
TEST(EffectiveConfig, MergesNewspaperOverGlobal) {
    struct Case {
        const char* name;
        int gTimeout, gRetries, gWaitEvery;
        std::optional<int> nTimeout, nRetries, nWaitEvery;
        int timeout, retries, waitEvery;
    };
    const Case cases[] = {
        {"global values", 12, 4, 4, {}, {}, {}, 12, 4, 4},
        {"negative global time-out", -1, 3, 0, {}, {}, {}, 30, 3, 0},
        {"zero global time-out stays", 0, 3, 0, {}, {}, {}, 0, 3, 0},
        {"newspaper time-out unchanged", 12, 3, 0, -5, {}, {}, -5, 3, 0},
        {"zero global retries", 30, 0, 0, {}, {}, {}, 30, 3, 0},
        {"negative global retries", 30, -2, 0, {}, {}, {}, 30, 3, 0},
        {"newspaper retries zero", 30, 5, 0, {}, 0, {}, 30, 0, 0},
        {"newspaper waitEvery zero overrides", 30, 3, 4, {}, {}, 0, 30, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalConfig g;
        g.timeoutSeconds = c.gTimeout;
        g.retries = c.gRetries;
        g.waitEvery = c.gWaitEvery;
        g.waitSeconds = 7;
        NewspaperConfig n;
        n.timeoutSeconds = c.nTimeout;
        n.retries = c.nRetries;
        n.waitEvery = c.nWaitEvery;
        // The three flags map in order to AutoDownload, AutoOpen and AutoCreateShortcut. The
        // absent config version reads back as empty text, and "1.0" becomes the minimum software
        // version.
        EffectiveConfig e(g, n, true, false, true, std::nullopt, "1.0");
        EXPECT_EQ(e.TimeoutSeconds(), c.timeout);
        EXPECT_EQ(e.Retries(), c.retries);
        EXPECT_EQ(e.WaitEvery(), c.waitEvery);
        EXPECT_EQ(e.WaitSeconds(), 7);
        EXPECT_EQ(e.ConfigVersion(), "");
        EXPECT_EQ(e.MinSoftwareVersion(), "1.0");
        EXPECT_TRUE(e.AutoDownload());
        EXPECT_FALSE(e.AutoOpen());
        EXPECT_TRUE(e.AutoCreateShortcut());
    }
}

// With both records missing, "global" is reported first. Once the global record is given, the
// missing newspaper is named.
TEST(EffectiveConfig, RequiresBothRecords) {
    try {
        EffectiveConfig(std::nullopt, std::nullopt, true, true, true, std::nullopt, std::nullopt);
        FAIL() << "no error";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "global");
    }
    try {
        EffectiveConfig(GlobalConfig{}, std::nullopt, true, true, true, std::nullopt, std::nullopt);
        FAIL() << "no error";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "newspaper");
    }
}

// List names compare ignoring case but are not trimmed, so " fileUrls" gets its own list. Absent,
// empty, blank and "Default" all reach the same default list. Adding 100 more lists checks that
// earlier references stay valid as the container grows, and Key stays absent.
TEST(UrlListBuildContext, ListsByNameIgnoringCase) {
    UrlListBuildContext ctx;
    auto& files = ctx.GetOrCreateList("fileUrls");
    files.push_back("a");
    EXPECT_EQ(&ctx.GetOrCreateList("FILEURLS"), &files);
    EXPECT_NE(&ctx.GetOrCreateList(" fileUrls"), &files);
    auto& def = ctx.GetOrCreateList(std::optional<std::string>());
    EXPECT_EQ(&ctx.GetOrCreateList(""), &def);
    EXPECT_EQ(&ctx.GetOrCreateList("  \t"), &def);
    EXPECT_EQ(&ctx.GetOrCreateList("Default"), &def);
    for (int i = 0; i < 100; ++i) ctx.GetOrCreateList("l" + std::to_string(i));
    EXPECT_EQ(&ctx.GetOrCreateList("fileurls"), &files);  // references survive growth
    EXPECT_FALSE(ctx.Key.has_value());
}

TEST(AppException, LeafErrorsFixMessageCodeAndModule) {
    // Each error is thrown as its own type, so the family it is caught by is
    // the one its type gives it, not a copy's.
    struct Case {
        std::function<void()> raise;
        const char* message;
        int code;
        ModuleName module;
        bool isConfig;
    };
    const Case cases[] = {
        {[] { throw ConfigMissingException(); }, "Config file \"config.enc\" is Missing!", 10,
         ModuleName::Config, true},
        {[] { throw ConfigCorruptException(); }, "Config file \"config.enc\" is Broken!", 11,
         ModuleName::Config, true},
        {[] { throw AuthAgreementNotSigned(); }, "Agreement not confirmed. Exiting...", 21,
         ModuleName::Agreement, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        bool caughtAsConfig = false;
        // The inner catch records whether the error is a ConfigException, then rethrows. The outer
        // catch therefore sees the same object as an AppException and checks its message, code and
        // module.
        try {
            try {
                c.raise();
                FAIL() << "no error";
            } catch (const ConfigException&) {
                caughtAsConfig = true;
                throw;
            }
        } catch (const AppException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.ModuleName(), c.module);
        }
        EXPECT_EQ(caughtAsConfig, c.isConfig);
    }
}

// Known names print in upper case; 2 has no name and gives empty text, and Input is numbered 3.
TEST(ModuleName, PrintsUpperCaseNames) {
    EXPECT_EQ(ToUpperName(ModuleName::IO), "IO");
    EXPECT_EQ(ToUpperName(ModuleName::Agreement), "AGREEMENT");
    EXPECT_EQ(static_cast<int>(ModuleName::Input), 3);
    EXPECT_EQ(ToUpperName(static_cast<ModuleName>(2)), "");
}

}  // namespace
}  // namespace qv::core
