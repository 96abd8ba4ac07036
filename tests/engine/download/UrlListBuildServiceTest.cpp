/*
 * Runs UrlListBuildService::Build end to end against a loopback publisher site and checks the
 * named lists, the key and the requests it made. Each test writes task configs with "@S" and "@H"
 * placeholders and expands them against the running site. It then runs BuildWith and compares
 * ToLists output with expected lists expanded the same way. The site records every hit, so tests
 * also check which paths were fetched, in what order, and with which method, body and headers.
 * Fixture tests get a new site per test, but cases inside one table test share it, so their hits
 * add up.
 */
#include "engine/download/UrlListBuildService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "base/ArgumentError.h"
#include "base/OperationCanceledError.h"
#include "engine/download/TestSite.h"
#include "platform/parsing/CssQuery.h"

// Tasks are written with designated initializers; the keys left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::engine {
namespace {

using namespace std::chrono;
using core::ParseTaskConfig;
using Lists = std::map<std::string, std::vector<std::string>>;

// The fixed issue date that the publisher's page and API paths are keyed on, so the {{yyyy-MM-dd}}
// and {{yyyyMMdd}} templates land on those pages.
constexpr base::CalendarDate kDate{year{2024}, month{1}, day{5}};

// The publisher of the worked examples, plus pages for the edge cases.
std::map<std::string, std::string> PublisherPages() {
    // Keys are exact request targets, query included. "@H" in the pages JSON gives absolute http
    // addresses for the scheme rewrite to act on. The blank strings in issue.blank and
    // fallback.json exercise dropping of blank values.
    return {
        {"/epaper/2024-01-05/index.html",
         R"(<a class="page" href="p1.html">1</a> <a href="/about">about</a>
            <a class="page" href="p2.html">2</a>)"},
        {"/api/issue?date=2024-01-05", R"({"issue":{"id":"A7","blank":"  "}})"},
        {"/api/issues/A7/pages",
         R"({"pages":[{"pdf":"http://@H/p/A7-1.pdf"},{"pdf":"http://@H/p/A7-2.pdf"}]})"},
        {"/hidden.html", R"(<a href="v.pdf">v</a><!-- <a href="h.pdf">h</a> -->
            <!-- note <a href="n.pdf">n</a> --><!--[if IE]><a href="ie.pdf">ie</a><![endif]-->)"},
        {"/encoded.html", R"(<a href="/go?u=https%3A%2F%2Fcdn.example%2Fa%20b.pdf">x</a>)"},
        {"/list/page01.html", R"(<a href="one.pdf">1</a>)"},
        {"/list/page001.html", R"(<a href="one-of-three.pdf">1</a>)"},
        {"/api/page01.json", R"({"files":["@S/f1.pdf"]})"},
        {"/api/fallback.json", R"({"files":["@S/fb1.pdf","  ","@S/fb2.pdf"]})"},
        {"/api/n01.json", R"({"v":"first"})"},
        {"/api/n02.json", R"({"v":"second"})"},
        {"/snap/01.html", R"(<a href="a.html">a</a>)"},
        {"/snap/02.html", R"(<a href="b.html">b</a>)"},
        {"/form", R"(<a href="posted.pdf">p</a>)"},
    };
}

// nnPadWidth here is the args-level width, so page 1 becomes "01" unless a task sets its own
// width. The default stop_token has no stop source and can never be stopped.
core::UrlListBuildContext BuildWith(std::vector<ParseTaskConfig> tasks,
                                    core::GlobalConfig global = {}, std::int32_t nnPadWidth = 2,
                                    std::stop_token ct = {}) {
    auto cfg = test::MakeEffectiveConfig(std::move(global));
    auto args = test::MakeArgs(std::move(tasks));
    args.nnPadWidth = nnPadWidth;
    platform::WgetClient wget(5);
    return UrlListBuildService::Build(&cfg, &args, kDate, &wget, ct);
}

// Copies into a map keyed by name so EXPECT_EQ ignores how the context orders its lists;
// operator[] on a name that was never created yields an empty list instead of failing.
Lists ToLists(const core::UrlListBuildContext& context) {
    Lists lists;
    for (const auto& [name, list] : context.Lists()) lists[name] = list;
    return lists;
}

// Returns the first value stored under the name, or an empty string when the header is absent.
std::string HeaderOf(const httplib::Headers& headers, const std::string& name) {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

// Both ends are inclusive: ("@S/p/A7-", 1, 24, ".pdf") gives 24 addresses numbered without
// padding.
std::vector<std::string> Range(const std::string& prefix, int from, int to,
                               const std::string& suffix) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i) + suffix);
    return out;
}

TEST(UrlListBuild, WorkedExamplesEndToEnd) {
    struct Case {
        const char* name;
        std::vector<ParseTaskConfig> tasks;
        Lists expected;
        std::optional<std::string> key;
        std::vector<std::string> requests;
    };
    // returnType "key" stores the extracted id both as a list and as context.Key, which later
    // templates read through {{key}}.
    const ParseTaskConfig issueKey{.mode = "json",
                                   .returnType = "key",
                                   .target = "@S/api/issue?date={{yyyy-MM-dd}}",
                                   .jsonPath = "$.issue.id"};
    // Case one: the html task keeps only the two a.page links, not the about link, and resolves
    // them against the index page. The rule task then counts pageUrls' two entries and pads NN to
    // width 2. Case two: the key A7 fills {{key}} in the next target, and ^http: becomes https:.
    // Case three: with no source list, the rule counts nnDefault 24 at width 1 and fetches nothing
    // itself.
    const Case cases[] = {
        {"html page list, then rule over its count",
         {{.mode = "html",
           .returnType = "pageUrls",
           .target = "@S/epaper/{{yyyy-MM-dd}}/index.html",
           .fieldPattern = "a.page[href]"},
          {.mode = "rule",
           .returnType = "fileUrls",
           .target = "pageUrls",
           .urlRule = "@S/files/{{yyyyMMdd}}/page{{NN}}.pdf"}},
         {{"pageUrls", {"@S/epaper/2024-01-05/p1.html", "@S/epaper/2024-01-05/p2.html"}},
          {"fileUrls", {"@S/files/20240105/page01.pdf", "@S/files/20240105/page02.pdf"}}},
         std::nullopt,
         {"/epaper/2024-01-05/index.html"}},
        {"json key, then json page list with a scheme rewrite",
         {issueKey,
          {.mode = "json",
           .returnType = "fileUrls",
           .target = "@S/api/issues/{{key}}/pages",
           .replacePattern = "^http:",
           .replaceValue = "https:",
           .jsonPath = "$.pages[*].pdf"}},
         {{"key", {"A7"}}, {"fileUrls", {"https://@H/p/A7-1.pdf", "https://@H/p/A7-2.pdf"}}},
         "A7",
         {"/api/issue?date=2024-01-05", "/api/issues/A7/pages"}},
        {"json key, then rule with a default count",
         {issueKey,
          {.mode = "rule",
           .returnType = "fileUrls",
           .target = "@S/p/{{key}}-{{NN}}.pdf",
           .nnPadWidth = 1,
           .nnDefault = 24}},
         {{"key", {"A7"}}, {"fileUrls", Range("@S/p/A7-", 1, 24, ".pdf")}},
         "A7",
         {"/api/issue?date=2024-01-05"}},
    };
    // Each case starts its own site so the recorded targets hold only that case's requests.
    for (const auto& c : cases) {
        test::TestSite site(PublisherPages());
        // The cases are const and the site's port is known only once it runs, so targets and url
        // rules are expanded on a copy.
        std::vector<ParseTaskConfig> tasks = c.tasks;
        for (auto& t : tasks) {
            if (t.target) t.target = site.Expand(*t.target);
            if (t.urlRule) t.urlRule = site.Expand(*t.urlRule);
        }
        auto context = BuildWith(tasks);
        Lists expected;
        // Expected lists carry the same placeholders and are expanded against this site.
        for (const auto& [name, list] : c.expected) expected[name] = site.Expand(list);
        EXPECT_EQ(ToLists(context), expected) << c.name;
        EXPECT_EQ(context.Key, c.key) << c.name;
        // Targets are compared exactly, so an extra request or a different order fails the case.
        EXPECT_EQ(site.Targets(), c.requests) << c.name;
    }
}

// Each TEST_F gets a new fixture and so a new site with an empty hit record; S and Sv expand
// placeholders against it.
class UrlListBuildSite : public ::testing::Test {
  protected:
    test::TestSite site{PublisherPages()};
    std::string S(const std::string& text) const { return site.Expand(text); }
    std::vector<std::string> Sv(const std::vector<std::string>& texts) const {
        return site.Expand(texts);
    }
};

// Blank or absent modes never apply their key. The json task whose value is blank adds nothing, so
// the key and the "KEY" list keep A7.
TEST_F(UrlListBuildSite, KeyChainsThroughTasks) {
    auto context = BuildWith({
        {.mode = "json",
         .returnType = "KEY",
         .target = S("@S/api/issue?date={{yyyy-MM-dd}}"),
         .jsonPath = "$.issue.id"},
        {.mode = "  ", .key = "blank mode: never applied"},
        {.key = "absent mode: never applied"},
        // A blank value is removed, so the key stays.
        {.mode = "json",
         .returnType = "key",
         .target = S("@S/api/issue?date={{yyyy-MM-dd}}"),
         .jsonPath = "$.issue.blank"},
        // An unknown mode still applies its key; {{NN}} stays in it.
        {.mode = "set", .key = "{{key}}-{{NN}}-{{yyyy}}"},
        {.mode = "rule",
         .returnType = "fileUrls",
         .target = S("@S/x/{{key}}.pdf"),
         .nnPadWidth = 1,
         .nnDefault = 2},
    });
    // The "set" task's key gets {{key}} and {{yyyy}} filled but keeps {{NN}}. The rule target then
    // takes the key first and NN after, so with width 1 its two addresses become A7-1-2024 and
    // A7-2-2024.
    EXPECT_EQ(context.Key, "A7-{{NN}}-2024");
    EXPECT_EQ(
        ToLists(context),
        (Lists{{"KEY", {"A7"}}, {"fileUrls", Sv({"@S/x/A7-1-2024.pdf", "@S/x/A7-2-2024.pdf"})}}));
}

// The extracted A7 is not blank, so it is kept. The replacement turns it into two spaces, and that
// value still becomes the key and is substituted verbatim into the next template.
TEST_F(UrlListBuildSite, KeyOfBlanksIsSubstitutedAsIs) {
    auto context = BuildWith({
        {.mode = "json",
         .returnType = "key",
         .target = S("@S/api/issue?date={{yyyy-MM-dd}}"),
         .replacePattern = "A7",
         .replaceValue = "  ",
         .jsonPath = "$.issue.id"},
        {.mode = "rule", .returnType = "out", .target = S("@S/k{{key}}x"), .nnDefault = 1},
    });
    EXPECT_EQ(context.Key, "  ");
    EXPECT_EQ(ToLists(context)["out"], Sv(std::vector<std::string>{"@S/k  x"}));
}

// The 404 on missing.html does not throw; it leaves the first task's list existing but empty.
TEST_F(UrlListBuildSite, ExistingEmptySourceListInEachMode) {
    // The first task finds nothing and leaves its list behind, empty. The
    // list is named like an address so that the json task, which treats an
    // empty list's name as a template, has something to fetch.
    const std::string emptyList = S("@S/api/fallback.json");
    auto context = BuildWith({
        {.mode = "html", .returnType = emptyList, .target = S("@S/missing.html")},
        {.mode = "rule",
         .returnType = "fromRule",
         .target = emptyList,
         .urlRule = S("@S/r{{NN}}.pdf"),
         .nnDefault = 5},
        {.mode = "html", .returnType = "fromHtml", .target = emptyList},
        {.mode = "json", .returnType = "fromJson", .target = emptyList, .jsonPath = "$.files[*]"},
    });
    // The rule task reads the existing empty list as a count of 0, so nnDefault 5 is not used. The
    // html task walks the empty list and fetches nothing. The json fetch drops the blank "  "
    // entry.
    EXPECT_EQ(ToLists(context), (Lists{{emptyList, {}},
                                       {"fromRule", {}},
                                       {"fromHtml", {}},
                                       {"fromJson", Sv({"@S/fb1.pdf", "@S/fb2.pdf"})}}));
    // Only two requests: the html task over the empty list asked for nothing.
    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/missing.html", "/api/fallback.json"}));
}

// Modes and list names are trimmed and matched without regard to letter case. A list keeps the
// spelling it was created with, so the list is PAGEURLS and the second rule appends to fileUrls
// rather than making FileUrls.
TEST_F(UrlListBuildSite, ListNamesAndModesIgnoreLetterCase) {
    auto context = BuildWith({
        {.mode = " HTML ",
         .returnType = " PAGEURLS ",
         .target = S("@S/epaper/{{yyyy-MM-dd}}/index.html"),
         .fieldPattern = "a.page[href]"},
        {.mode = "Rule",
         .returnType = "fileUrls",
         .target = "pageurls",
         .urlRule = S("@S/f{{NN}}")},
        {.mode = "rULE",
         .returnType = "FileUrls",
         .target = "PageUrls",
         .urlRule = S("@S/g{{NN}}")},
    });
    EXPECT_EQ(
        ToLists(context),
        (Lists{{"PAGEURLS", Sv({"@S/epaper/2024-01-05/p1.html", "@S/epaper/2024-01-05/p2.html"})},
               {"fileUrls", Sv({"@S/f01", "@S/f02", "@S/g01", "@S/g02"})}}));
}

TEST_F(UrlListBuildSite, HtmlPageProcessing) {
    struct Case {
        const char* name;
        ParseTaskConfig task;
        std::vector<std::string> expected;
    };
    // hidden.html yields only v.pdf by default. With unwrapComments, the comment holding just the
    // h.pdf link is read too, while the noted comment and the conditional one still add nothing.
    // Encoded hrefs are decoded and resolved before the pattern runs, and "<" shows where the
    // prefix was cut. In html and json templates {{NN}} is page 1 whatever nnFrom says, padded to
    // the task's width (3 gives page001) or else the args width of 2.
    const Case cases[] = {
        {"comments dropped",
         {.mode = "html", .returnType = "out", .target = S("@S/hidden.html")},
         {"@S/v.pdf"}},
        {"comments unwrapped",
         {.mode = "html",
          .returnType = "out",
          .target = S("@S/hidden.html"),
          .unwrapComments = true},
         {"@S/v.pdf", "@S/h.pdf"}},
        {"encoded address decoded before the pattern",
         {.mode = "html",
          .returnType = "out",
          .target = S("@S/encoded.html"),
          .replacePattern = "^.*\\?u=",
          .replaceValue = "<"},
         {"<https://cdn.example/a b.pdf"}},
        {"{{NN}} in an html template is page 1 whatever nnFrom says",
         {.mode = "html", .returnType = "out", .target = S("@S/list/page{{NN}}.html"), .nnFrom = 5},
         {"@S/list/one.pdf"}},
        {"{{NN}} with the task's width",
         {.mode = "html",
          .returnType = "out",
          .target = S("@S/list/page{{NN}}.html"),
          .nnPadWidth = 3},
         {"@S/list/one-of-three.pdf"}},
        {"{{NN}} in a json template",
         {.mode = "json",
          .returnType = "out",
          .target = S("@S/api/page{{NN}}.json"),
          .nnFrom = 7,
          .jsonPath = "$.files[0]"},
         {"@S/f1.pdf"}},
    };
    // All cases share the fixture's site, and only the "out" list is checked.
    for (const auto& c : cases) {
        auto context = BuildWith({c.task});
        EXPECT_EQ(ToLists(context)["out"], Sv(c.expected)) << c.name;
    }
}

// The html task appends to the list it is reading, but only the two entries present when it
// started are fetched. Links found on them are resolved against each page and added after.
TEST_F(UrlListBuildSite, HtmlTaskWritingItsSourceListWalksASnapshot) {
    auto context = BuildWith({
        {.mode = "rule", .returnType = "pages", .target = S("@S/snap/{{NN}}.html"), .nnDefault = 2},
        {.mode = "html", .returnType = "pages", .target = "pages"},
    });
    EXPECT_EQ(ToLists(context)["pages"],
              Sv({"@S/snap/01.html", "@S/snap/02.html", "@S/snap/a.html", "@S/snap/b.html"}));
    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/snap/01.html", "/snap/02.html"}));
}

// "JSONS" finds the list "jsons", and only its first address is requested; the second entry is
// never fetched.
TEST_F(UrlListBuildSite, JsonTaskReadsOnlyTheFirstEntryOfItsSourceList) {
    auto context = BuildWith({
        {.mode = "rule", .returnType = "jsons", .target = S("@S/api/n{{NN}}.json"), .nnDefault = 2},
        {.mode = "json", .returnType = "out", .target = "JSONS", .jsonPath = "$.v"},
    });
    EXPECT_EQ(ToLists(context)["out"], (std::vector<std::string>{"first"}));
    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/api/n01.json"}));
}

// Global and task headers merge with the task winning on X-Both despite the different letter case.
// The task's own key A7 is applied before its postData is expanded, so the body carries k=A7.
TEST_F(UrlListBuildSite, RequestHeadersMergeAndPostBodyTravelsAsBody) {
    core::GlobalConfig global;
    global.requestHeaders = base::HeaderMap{{"X-Global", "g"}, {"X-Both", "global"}};
    auto context = BuildWith(
        {
            {.mode = "html",
             .returnType = "posted",
             .target = S("@S/form"),
             .requestHeaders =
                 base::HeaderMap{{"x-both", "task"},
                                 {"Content-Type", "application/x-www-form-urlencoded"}},
             .postData = "d={{yyyyMMdd}}&k={{key}}",
             .key = "A7"},
            {.mode = "html", .returnType = "got", .target = S("@S/form"), .postData = "  "},
        },
        global);
    EXPECT_EQ(ToLists(context)["posted"], Sv(std::vector<std::string>{"@S/posted.pdf"}));
    auto hits = site.Hits();
    // ASSERT stops the test before hits[0] and hits[1] are read if the request count differs.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].method, "POST");
    EXPECT_EQ(hits[0].body, "d=20240105&k=A7");
    EXPECT_EQ(HeaderOf(hits[0].headers, "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(HeaderOf(hits[0].headers, "X-Both"), "task");
    EXPECT_EQ(HeaderOf(hits[0].headers, "X-Global"), "g");
    // postData travels only as the request body and is not sent as a header.
    EXPECT_FALSE(hits[0].headers.count("post-data"));
    EXPECT_EQ(hits[1].method, "GET") << "a blank post-data means GET";
    // The second task has no headers of its own, so the global X-Both goes out.
    EXPECT_EQ(HeaderOf(hits[1].headers, "X-Both"), "global");
}

// threeSources has no urlRule, so its target is the template and nnDefault 3 makes src hold s01 to
// s03.
TEST_F(UrlListBuildSite, RuleTaskCounts) {
    struct Case {
        const char* name;
        std::vector<ParseTaskConfig> tasks;
        std::vector<std::string> expected;
    };
    const ParseTaskConfig threeSources{
        .mode = "rule", .returnType = "src", .target = "s{{NN}}", .nnDefault = 3};
    // The count comes from the source list and numbering starts at nnFrom, so 5 gives u05 to u07
    // and 0 gives u00 to u02. A blank target falls back to the htmlUrls list. With no source list
    // and no nnDefault, or with a blank template, nothing is built. An unset key leaves "{{key}}"
    // literally in each address.
    const Case cases[] = {
        {"nnFrom 5 over three entries",
         {threeSources,
          {.mode = "rule",
           .returnType = "out",
           .target = "src",
           .urlRule = "u{{NN}}",
           .nnFrom = 5}},
         {"u05", "u06", "u07"}},
        {"nnFrom 0",
         {threeSources,
          {.mode = "rule",
           .returnType = "out",
           .target = "src",
           .urlRule = "u{{NN}}",
           .nnFrom = 0}},
         {"u00", "u01", "u02"}},
        {"blank target counts htmlUrls",
         {{.mode = "rule", .returnType = "htmlUrls", .target = "h{{NN}}", .nnDefault = 2},
          {.mode = "rule", .returnType = "out", .target = " ", .urlRule = "u{{NN}}"}},
         {"u01", "u02"}},
        {"no source list and no default",
         {{.mode = "rule", .returnType = "out", .urlRule = "u{{NN}}"}},
         {}},
        {"blank template",
         {{.mode = "rule", .returnType = "out", .target = " ", .nnDefault = 2}},
         {}},
        {"addresses that come out blank are dropped",
         {{.mode = "rule", .returnType = "out", .target = "{{key}}", .nnDefault = 2}},
         {"{{key}}", "{{key}}"}},
    };
    for (const auto& c : cases) {
        auto context = BuildWith(c.tasks);
        // Checked first so a missing list fails with a message instead of at() throwing.
        ASSERT_TRUE(context.Lists().contains("out")) << c.name << ": output list created first";
        EXPECT_EQ(context.Lists().at("out"), c.expected) << c.name;
    }
    // Hits accumulate across all cases on the shared site.
    EXPECT_TRUE(site.Targets().empty()) << "rule tasks fetch nothing";
}

// The rule task has no count source and the html task gets a 404, so neither has a value to
// rewrite.
TEST_F(UrlListBuildSite, PatternErrorsOnlyWhenThereAreValues) {
    // Nothing to replace: the invalid pattern is never compiled.
    EXPECT_NO_THROW(BuildWith({
        {.mode = "rule", .returnType = "out", .replacePattern = "(", .urlRule = "u"},
        {.mode = "html",
         .returnType = "out",
         .target = S("@S/missing.html"),
         .replacePattern = "("},
    }));
    // nnDefault 1 yields one address "u", and rewriting it needs the pattern "(", which fails as
    // an ArgumentError.
    EXPECT_THROW(BuildWith({{.mode = "rule",
                             .returnType = "out",
                             .replacePattern = "(",
                             .urlRule = "u",
                             .nnDefault = 1}}),
                 base::ArgumentError);
}

// The malformed selector's error comes out of Build as SelectorSyntaxError and is not turned into
// an ArgumentError.
TEST_F(UrlListBuildSite, SelectorErrorPassesThrough) {
    EXPECT_THROW(BuildWith({{.mode = "html",
                             .returnType = "out",
                             .target = S("@S/hidden.html"),
                             .fieldPattern = "a[href"}}),
                 platform::SelectorSyntaxError);
}

// A token stopped beforehand throws even for a rule task that would fetch nothing.
TEST_F(UrlListBuildSite, CancellationBeforeATaskAndBetweenPages) {
    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_THROW(BuildWith({{.mode = "rule", .returnType = "out", .target = "x", .nnDefault = 1}},
                           {}, 2, cancelled.get_token()),
                 base::OperationCanceledError);

    // Stopped while the first page of a list is being fetched: the second is never asked for.
    std::stop_source source;
    // The handler stops the source while /01.html is being served, and TestSite records the hit
    // before dispatching. The two rule tasks make pages hold 01.html, then b.html, since the
    // second has no {{NN}} and nnDefault 1 gives one copy.
    test::TestSite stopping({{"/b.html", "<a href=x>x</a>"}},
                            {{"/01.html", [&](const httplib::Request&, httplib::Response& res) {
                                  source.request_stop();
                                  res.set_content("<a href=y>y</a>", "text/html");
                              }}});
    EXPECT_THROW(BuildWith({{.mode = "rule",
                             .returnType = "pages",
                             .target = stopping.Expand("@S/{{NN}}.html"),
                             .nnDefault = 1},
                            {.mode = "rule",
                             .returnType = "pages",
                             .target = stopping.Expand("@S/b.html"),
                             .nnDefault = 1},
                            {.mode = "html", .returnType = "out", .target = "pages"}},
                           {}, 2, source.get_token()),
                 base::OperationCanceledError);
    // The stop is noticed before b.html is requested, so only the first page was fetched.
    EXPECT_EQ(stopping.Targets(), (std::vector<std::string>{"/01.html"}));
}

// Build is called without a stop token. Arguments are checked in the order config, args, wget, and
// the first null one is named.
TEST(UrlListBuildArguments, NullArgumentsAreNamed) {
    auto cfg = test::MakeEffectiveConfig();
    auto args = test::MakeArgs({});
    platform::WgetClient wget;
    struct Case {
        const core::EffectiveConfig* cfg;
        const core::ArgsConfig* args;
        platform::WgetClient* wget;
        const char* param;
    };
    const Case cases[] = {{nullptr, nullptr, nullptr, "config"},
                          {&cfg, nullptr, nullptr, "args"},
                          {&cfg, &args, nullptr, "wget"}};
    for (const auto& c : cases) {
        try {
            UrlListBuildService::Build(c.cfg, c.args, kDate, c.wget);
            ADD_FAILURE() << c.param;
        } catch (const base::ArgumentError& e) {
            EXPECT_EQ(e.ParamName(), c.param);
        }
    }
    // Null parseTasks and null entries are passed over.
    args.parseTasks->push_back(std::nullopt);
    EXPECT_TRUE(UrlListBuildService::Build(&cfg, &args, kDate, &wget).Lists().empty());
    // With parseTasks unset, Build still returns a context, with no lists.
    args.parseTasks.reset();
    EXPECT_TRUE(UrlListBuildService::Build(&cfg, &args, kDate, &wget).Lists().empty());
}

}  // namespace
}  // namespace qv::engine
