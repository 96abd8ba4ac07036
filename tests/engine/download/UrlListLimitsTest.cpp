/*
 * Checks the bounds the URL-list build puts on the addresses one task adds, on JSON nesting, on
 * replacement output and on response bodies held in memory. A response or rule task past a bound
 * adds nothing, and the tasks after it still run. The fixture serves fixed pages from a test site,
 * expands "@S" in task targets and rules, and appends a last rule task whose single "after" entry
 * shows the build went on. Each case compares the resulting lists and the one-line refusal summary
 * from the build context.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/download/TestSite.h"
#include "engine/download/UrlListBuildService.h"

// Tasks are written with designated initializers; the keys left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::engine {
namespace {

using namespace std::chrono;
using core::ParseTaskConfig;
using Strings = std::vector<std::string>;

// Cases are built from this bound, but the expected messages spell it out as 100000, so they must
// change if the bound does.
constexpr int kBound = static_cast<int>(UrlListBuildService::kMaxTaskAddresses);

// A JSON list of count page addresses "<site>/p<i>.pdf".
std::string PageList(int count, const std::string& site) {
    // Commas go only between entries: PageList(2, "s") gives ["s/p0.pdf","s/p1.pdf"].
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        if (i != 0) text += ',';
        text += "\"" + site + "/p" + std::to_string(i) + ".pdf\"";
    }
    return text + "]";
}

// An index page of count links "<prefix><i>.pdf".
std::string LinkPage(int count, const std::string& prefix) {
    std::string page;
    // The href is unquoted, so LinkPage(2, "a") gives <a href=a0.pdf>x</a><a href=a1.pdf>x</a>.
    for (int i = 0; i < count; ++i) page += "<a href=" + prefix + std::to_string(i) + ".pdf>x</a>";
    return page;
}

// A JSON value wrapped in depth arrays: Nested(2) is "[[1]]". The fixture uses 65, one level past
// the 64 named in the expected refusal.
std::string Nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') + "1" +
           std::string(static_cast<std::size_t>(depth), ']');
}

class UrlListLimits : public ::testing::Test {
  protected:
    // The tasks, then one that appends "after" to fileUrls.
    core::UrlListBuildContext Build(std::vector<ParseTaskConfig> tasks) {
        // Only set keys are expanded, so tasks that name a list such as "pages" keep that name.
        for (auto& t : tasks) {
            if (t.target) t.target = site_.Expand(*t.target);
            if (t.urlRule) t.urlRule = site_.Expand(*t.urlRule);
        }
        // Runs after every case's tasks and adds exactly one "after" to fileUrls. It is the last
        // entry whether or not an earlier task was refused, and the list exists even when nothing
        // else was kept.
        tasks.push_back({.mode = "rule",
                         .returnType = "fileUrls",
                         .target = "no such list",
                         .urlRule = "after",
                         .nnDefault = 1});
        auto cfg = test::MakeEffectiveConfig();
        auto args = test::MakeArgs(std::move(tasks));
        platform::WgetClient wget(120);  // loaded test machines answer late
        // The fixed date keeps any date placeholders stable.
        return UrlListBuildService::Build(
            &cfg, &args, base::CalendarDate{year{2024}, month{1}, day{5}}, &wget, {});
    }

    test::TestSite site_{{
        {"/many.json", PageList(kBound + 1, "https://e.example")},
        {"/bound.json", PageList(kBound, "https://e.example")},
        {"/deep.json", Nested(65)},
        {"/big.json", "[\"" + std::string(std::size_t{1} << 20, 'a') + "\"]"},
        {"/pages.json", R"(["@S/a.html","@S/b.html"])"},
        {"/a.html", LinkPage(kBound / 2 + 1, "a")},
        {"/b.html", LinkPage(kBound / 2, "b")},
        {"/c.html", LinkPage(kBound / 2 - 1, "c")},
        {"/pages-at-bound.json", R"(["@S/a.html","@S/c.html"])"},
    }};
};

// Each response (or rule task) past a bound adds nothing to its list and is
// noted; the tasks after it run as usual. Exactly at the task's bound of
// kMaxTaskAddresses (a rule task's page count included) everything is kept.
TEST_F(UrlListLimits, RefusedResponsesAddNothingAndSayWhy) {
    const ParseTaskConfig pages{
        .mode = "json", .returnType = "pages", .target = "@S/pages.json", .jsonPath = "$[*]"};
    const ParseTaskConfig pagesAtBound{.mode = "json",
                                       .returnType = "pages",
                                       .target = "@S/pages-at-bound.json",
                                       .jsonPath = "$[*]"};
    // A rule task producing count addresses from its page numbers. The expected first address
    // "@S/01.pdf" shows the numbers are padded to two digits.
    const auto rule = [](int count) {
        return ParseTaskConfig{.mode = "rule",
                               .returnType = "fileUrls",
                               .target = "no such list",
                               .urlRule = "@S/{{NN}}.pdf",
                               .nnDefault = count};
    };
    // kept and first default to 0 and "", so refused cases leave fileUrls holding only "after".
    struct Case {
        const char* name;
        std::vector<ParseTaskConfig> tasks;
        std::string refusal;   // empty: nothing refused
        std::size_t kept = 0;  // addresses before "after"
        std::string first = "";
    };
    const Case cases[] = {
        {"kMaxTaskAddresses: json list at the bound",
         {{.mode = "json",
           .returnType = "fileUrls",
           .target = "@S/bound.json",
           .jsonPath = "$[*]"}},
         "",
         static_cast<std::size_t>(kBound),
         "https://e.example/p0.pdf"},
        {"kMaxTaskAddresses: json list one past the bound",
         {{.mode = "json", .returnType = "fileUrls", .target = "@S/many.json", .jsonPath = "$[*]"}},
         "Nothing was taken from @S/many.json: The task would add more than 100000 addresses."},
        {"json document nested past the limit",
         {{.mode = "json", .returnType = "fileUrls", .target = "@S/deep.json", .jsonPath = "$"}},
         "Nothing was taken from @S/deep.json: The JSON document nests values more than 64 "
         "levels deep."},
        {"replacement repeating a value of 1 MiB",
         {{.mode = "json",
           .returnType = "fileUrls",
           .target = "@S/big.json",
           .replacePattern = "^.*$",
           .replaceValue =
               [] {
                   std::string value;
                   // 65 copies of the whole 1 MiB match come to 65 MiB, just past the 64 MiB
                   // replacement bound.
                   for (int i = 0; i < 65; ++i) value += "$0";
                   return value;
               }(),
           .jsonPath = "$[*]"}},
         "Nothing was taken from @S/big.json: replacePattern \"^.*$\" would write more than 64 "
         "MiB for one list of values."},
        {"kMaxTaskAddresses: rule count at the bound",
         {rule(kBound)},
         "",
         static_cast<std::size_t>(kBound),
         "@S/01.pdf"},
        {"kMaxTaskAddresses: rule count one past the bound",
         {rule(kBound + 1)},
         "The rule task for fileUrls would add 100001 addresses, more than 100000."},
        {"kMaxTaskAddresses: rule count far past the bound",
         {rule(2'000'000'000)},
         "The rule task for fileUrls would add 2000000000 addresses, more than 100000."},
        {"kMaxTaskAddresses: pages of a task together at the bound",
         {pagesAtBound, {.mode = "html", .returnType = "fileUrls", .target = "pages"}},
         "",
         static_cast<std::size_t>(kBound),
         "@S/a0.pdf"},
        {"kMaxTaskAddresses: a later page of a task one past its bound",
         {pages, {.mode = "html", .returnType = "fileUrls", .target = "pages"}},
         "Nothing was taken from @S/b.html: The task would add more than 100000 addresses.",
         static_cast<std::size_t>(kBound / 2 + 1),
         "@S/a0.pdf"},
    };
    // SCOPED_TRACE names the failing case, since all cases share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto context = Build(c.tasks);
        const auto& files = context.Lists().at("fileUrls");
        // at() and this size check depend on the appended "after" task, which ensures fileUrls
        // exists and ends the list.
        ASSERT_EQ(files.size(), c.kept + 1);
        EXPECT_EQ(files.back(), "after");
        if (c.kept > 0) {
            // Checked only when something was kept; otherwise the first entry is "after" itself.
            EXPECT_EQ(files.front(), site_.Expand(c.first));
        }
        if (c.refusal.empty()) {
            EXPECT_EQ(context.RefusalSummary(), std::nullopt);
        } else {
            EXPECT_EQ(context.RefusalSummary(), site_.Expand(c.refusal));
        }
    }
}

// A page of size bytes: links to p0.pdf and p1.pdf in HTML, or the JSON
// list ["/p0.pdf","/p1.pdf"], filled out with blanks.
std::string PagePaddedTo(bool json, std::uint64_t size) {
    // The JSON form needs its blanks inside the brackets, so they go after "["; the HTML form
    // takes them at the end. Either way the result is exactly size bytes and still holds both
    // addresses.
    std::string page =
        json ? R"(["/p0.pdf","/p1.pdf"])" : "<a href=p0.pdf>0</a><a href=p1.pdf>1</a>";
    page.insert(json ? 1 : page.size(), static_cast<std::size_t>(size) - page.size(), ' ');
    return page;
}

// Index pages and JSON documents are read up to the bound of a body held in
// memory, to the byte; one byte more and the response adds nothing, with its
// reason.
TEST(UrlListBodyBound, HtmlAndJsonAtTheBoundAreReadAndPastItSayWhy) {
    // The expected refusals give this limit as 32 MiB; the .at files are exactly that size and the
    // .past files one byte larger.
    constexpr auto kLimit = platform::WgetClient::kMaxMemoryBodyBytes;
    test::TestSite site({
        {"/at.html", PagePaddedTo(false, kLimit)},
        {"/past.html", PagePaddedTo(false, kLimit + 1)},
        {"/at.json", PagePaddedTo(true, kLimit)},
        {"/past.json", PagePaddedTo(true, kLimit + 1)},
    });
    struct Case {
        const char* path;
        Strings files;
        const char* refusal;
    };
    // HTML links come back resolved against the page address ("@S/p0.pdf"), while JSON values are
    // kept as written ("/p0.pdf").
    const Case cases[] = {
        {"/at.html", {"@S/p0.pdf", "@S/p1.pdf"}, nullptr},
        {"/past.html",
         {},
         "Nothing was taken from @S/past.html: The response body is larger than 32 MiB."},
        {"/at.json", {"/p0.pdf", "/p1.pdf"}, nullptr},
        {"/past.json",
         {},
         "Nothing was taken from @S/past.json: The response body is larger than 32 MiB."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("kMaxMemoryBodyBytes: ") + c.path);
        // The mode and jsonPath of the single task are chosen from the file suffix.
        const bool json = std::string_view(c.path).ends_with(".json");
        auto cfg = test::MakeEffectiveConfig();
        auto args = test::MakeArgs(
            {{.mode = json ? "json" : "html",
              .returnType = "fileUrls",
              .target = site.Expand("@S") + c.path,
              .jsonPath = json ? std::optional<std::string>("$[*]") : std::nullopt}});
        platform::WgetClient wget(30);
        const auto context = UrlListBuildService::Build(
            &cfg, &args, base::CalendarDate{year{2024}, month{1}, day{5}}, &wget, {});
        // find rather than at(), because a refused response leaves no fileUrls list at all, which
        // counts as empty here.
        const auto files = context.Lists().find("fileUrls");
        EXPECT_EQ(files == context.Lists().end() ? Strings{} : files->second, site.Expand(c.files));
        EXPECT_EQ(context.RefusalSummary(),
                  c.refusal ? std::optional(site.Expand(c.refusal)) : std::nullopt);
    }
}

// The first reason stands for them all, with the count of the others.
TEST_F(UrlListLimits, SeveralRefusalsMakeOneLine) {
    const ParseTaskConfig deep{
        .mode = "json", .returnType = "fileUrls", .target = "@S/deep.json", .jsonPath = "$"};
    // Three identical refusals: the summary keeps the first reason and counts the other two.
    const auto context = Build({deep, deep, deep});
    EXPECT_EQ(context.RefusalSummary(),
              site_.Expand("Nothing was taken from @S/deep.json: The JSON document nests values "
                           "more than 64 levels deep. (2 more were refused.)"));
    // Refusals add nothing, so the list holds only the appended "after".
    EXPECT_EQ(context.Lists().at("fileUrls"), Strings{"after"});
}

// Lists of real size pass whole: a JSON list of a thousand pages and an
// index page of fifty thousand links.
TEST_F(UrlListLimits, RealSizeListsPass) {
    // A local site separate from the fixture's, holding lists well below kBound.
    test::TestSite site({
        {"/list.json", PageList(1000, "@S")},
        {"/index.html", LinkPage(50000, "p")},
    });
    auto cfg = test::MakeEffectiveConfig();
    auto args = test::MakeArgs({
        {.mode = "json",
         .returnType = "fileUrls",
         .target = site.Expand("@S/list.json"),
         .jsonPath = "$[*]"},
        {.mode = "html", .returnType = "links", .target = site.Expand("@S/index.html")},
    });
    platform::WgetClient wget(30);
    const auto context = UrlListBuildService::Build(
        &cfg, &args, base::CalendarDate{year{2024}, month{1}, day{5}}, &wget, {});
    const auto& files = context.Lists().at("fileUrls");
    ASSERT_EQ(files.size(), 1000u);
    // The last entry checks that the list was neither cut short nor reordered.
    EXPECT_EQ(files[999], site.Expand("@S/p999.pdf"));
    const auto& links = context.Lists().at("links");
    // 50000 links sit at half of kBound, so the per-task address bound must not trigger here.
    ASSERT_EQ(links.size(), 50000u);
    EXPECT_EQ(links[49999], site.Expand("@S/p49999.pdf"));
    EXPECT_EQ(context.RefusalSummary(), std::nullopt);
}

}  // namespace
}  // namespace qv::engine
