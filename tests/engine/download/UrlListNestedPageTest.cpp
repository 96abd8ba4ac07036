#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "engine/download/TestSite.h"
#include "engine/download/UrlListBuildService.h"
#include "support/Deadline.h"

// Tasks are written with designated initializers; the keys left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::engine {
namespace {

using namespace std::chrono;
using core::ParseTaskConfig;

TEST(UrlListNestedPage, APageNestedTooDeeplyGivesNothingAndTheBuildGoesOn) {
    // The index lists three pages; the second nests two and a half million
    // divs around its link, whose tree would take more memory than the
    // session has room for.
    std::string deep;
    for (int i = 0; i < 2'500'000; ++i) deep += "<div>";
    deep += "<a href='deep.pdf'>deep</a>";
    test::TestSite site({
        {"/index.html", "<a href='p1.html'>1</a><a href='p2.html'>2</a><a href='p3.html'>3</a>"},
        {"/p1.html", "<a href='one.pdf'>1</a>"},
        {"/p2.html", deep},
        {"/p3.html", "<a href='three.pdf'>3</a>"},
    });
    auto cfg = test::MakeEffectiveConfig();
    auto args = test::MakeArgs({
        {.mode = "html", .returnType = "pages", .target = site.Expand("@S/index.html")},
        {.mode = "html", .returnType = "fileUrls", .target = "pages"},
        {.mode = "rule", .returnType = "counted", .target = "fileUrls", .urlRule = "n{{NN}}"},
    });
    platform::WgetClient wget(5);
    // Far beyond what the build takes, even unoptimised and sanitised.
    test::RunWithDeadline(120s, [&] {
        const auto context = UrlListBuildService::Build(
            &cfg, &args, base::CalendarDate{year{2024}, month{1}, day{5}}, &wget, {});
        EXPECT_EQ(
            context.Lists().at("fileUrls"),
            (std::vector<std::string>{site.Expand("@S/one.pdf"), site.Expand("@S/three.pdf")}));
        EXPECT_EQ(context.Lists().at("counted"), (std::vector<std::string>{"n01", "n02"}));
        // The nesting scan's own words follow the address.
        EXPECT_THAT(
            context.RefusalSummary().value_or(""),
            ::testing::StartsWith(site.Expand("Nothing was taken from @S/p2.html: The HTML ")));
    });
}

}  // namespace
}  // namespace qv::engine
