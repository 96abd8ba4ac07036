#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/ArgumentError.h"
#include "engine/download/UrlListBuildService.h"
#include "support/Deadline.h"

namespace qv::engine {
namespace {

using namespace std::chrono;
using S = UrlListBuildService;

constexpr base::CalendarDate kDate{year{2024}, month{1}, day{5}};

TEST(UrlListApplyTemplate, PlaceholdersInOrder) {
    struct Case {
        const char* tmpl;
        std::optional<std::string> key;
        std::optional<std::string> nn;
        const char* expected;
    };
    const Case cases[] = {
        {"{{yyyy}}|{{YYYY}}|{{MM}}|{{mm}}|{{dd}}|{{DD}}", "A7", "03", "2024|2024|01|01|05|05"},
        {"{{yyyyMMdd}}/{{YYYYMMDD}}/{{yyyy-MM-dd}}/{{YYYY-MM-DD}}", std::nullopt, std::nullopt,
         "20240105/20240105/2024-01-05/2024-01-05"},
        {"S/{{key}}/p{{NN}}.pdf", "A7", "03", "S/A7/p03.pdf"},
        {"{{key}}{{key}}-{{NN}}{{NN}}", "k", "1", "kk-11"},
        // Other letter cases are no placeholders.
        {"{{Key}}{{nn}}{{YYYYmmdd}}{{Yyyy}}", "A7", "03", "{{Key}}{{nn}}{{YYYYmmdd}}{{Yyyy}}"},
        // Absent or empty key and page text leave their placeholders.
        {"{{key}}/{{NN}}", std::nullopt, std::nullopt, "{{key}}/{{NN}}"},
        {"{{key}}/{{NN}}", "", "", "{{key}}/{{NN}}"},
        // A key of blanks is substituted unchanged.
        {"a{{key}}b", "  ", std::nullopt, "a  b"},
        // Key and page number come last: date placeholders inside the key
        // stay, {{NN}} inside it is replaced.
        {"{{key}}", "{{yyyy}}-{{NN}}", "07", "{{yyyy}}-07"},
        {"", "A7", "03", ""},
        {"{{yyyy", "A7", "03", "{{yyyy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::ApplyTemplate(c.tmpl, kDate, c.key, c.nn), c.expected) << c.tmpl;
    }
    constexpr base::CalendarDate early{year{987}, month{12}, day{31}};
    EXPECT_EQ(S::ApplyTemplate("{{yyyyMMdd}}", early, std::nullopt, std::nullopt), "09871231");
}

TEST(UrlListBuildNnString, TaskWidthWinsOverArgumentSetWidth) {
    struct Case {
        std::int64_t number;
        std::optional<std::int32_t> taskWidth;
        std::int32_t padWidth;
        const char* expected;
    };
    const Case cases[] = {
        {3, std::nullopt, 2, "03"},
        {3, std::nullopt, 1, "3"},
        {3, std::nullopt, 0, "3"},
        {3, std::nullopt, 3, "003"},
        {100, std::nullopt, 2, "100"},
        {3, 3, 2, "003"},
        {3, 0, 3, "3"},
        {3, -4, 3, "3"},
        {-3, std::nullopt, 3, "-003"},
        {0, std::nullopt, 2, "00"},
        {2147483648LL, 1, 2, "2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::BuildNnString(c.number, c.taskWidth, c.padWidth), c.expected)
            << c.number << " width " << c.taskWidth.value_or(-99) << "/" << c.padWidth;
    }
}

TEST(UrlListNormalizeEncodedUrl, DecodesOnlyEncodedAddresses) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"https%3A%2F%2Fcdn.example%2Fa%20b.pdf", "https://cdn.example/a b.pdf"},
        {"HTTPS%3A%2F%2FCDN.example%2Fp.pdf", "HTTPS://CDN.example/p.pdf"},
        {"http://x/go?u=http%3a%2F%2Fy%2Fz", "http://x/go?u=http://y/z"},
        {"http://x/a%2Fb.pdf", "http://x/a%2Fb.pdf"},  // no encoded scheme: unchanged
        {"https%3A%2F%2Fx%2F%E2%82%AC+1", "https://x/\u20ac+1"},
        {"https%3A%2F%2Fx%2F%2541", "https://x/%41"},  // one pass only
        // Escapes that are no UTF-8 stay as written; the rest decodes.
        {"https%3A%2F%2Fx%2F%C3%28%FF", "https://x/%C3(%FF"},
        {"https%3A%2F%2Fx%2F%ZZ%4", "https://x/%ZZ%4"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(S::NormalizeEncodedUrl(c.input), c.expected) << c.input;
}

core::ParseTaskConfig ReplaceTask(std::optional<std::string> pattern,
                                  std::optional<std::string> value) {
    core::ParseTaskConfig task;
    task.replacePattern = std::move(pattern);
    task.replaceValue = std::move(value);
    return task;
}

TEST(UrlListApplyReplace, ExpandsGroupsAndKeepsEverythingElseLiteral) {
    struct Case {
        const char* name;
        std::optional<std::string> pattern;
        std::optional<std::string> value;
        std::vector<std::string> input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"no pattern", std::nullopt, "x", {"a", "", "a"}, {"a", "", "a"}},
        {"empty pattern", "", "x", {"a"}, {"a"}},
        {"scheme",
         "^http:",
         "https:",
         {"http://h/1.pdf", "https://h/2.pdf"},
         {"https://h/1.pdf", "https://h/2.pdf"}},
        {"numbered group", "/p(\\d+)\\.pdf$", "/page-$1.pdf", {"h/p7.pdf"}, {"h/page-7.pdf"}},
        {"named groups",
         "^(?<scheme>\\w+)://(?<host>[^/]+)/(?<rest>.*)$",
         "${scheme}://cdn.${host}/${rest}?from=${host}",
         {"http://a.example/x/y.pdf"},
         {"http://cdn.a.example/x/y.pdf?from=a.example"}},
        {"braced number", "(a)(b)", "${2}${1}", {"ab"}, {"ba"}},
        {"dollar", "price", "$$5", {"price"}, {"$5"}},
        {"other dollar forms are literal",
         "b",
         "[$&|$`|$'|$+|$_|$]",
         {"abc"},
         {"a[$&|$`|$'|$+|$_|$]c"}},
        {"missing groups are literal", "(b)", "$2${x}${}$", {"abc"}, {"a$2${x}${}$c"}},
        {"group number longer than the groups", "(b)", "$10", {"abc"}, {"a$10c"}},
        {"unset group is empty", "(x)?b", "[$1]", {"abc"}, {"a[]c"}},
        {"absent value is empty", "b", std::nullopt, {"abc"}, {"ac"}},
        {"empty result kept", ".+", "", {"abc"}, {""}},
        {"white space is a pattern", " ", "%20", {"a b c"}, {"a%20b%20c"}},
        {"empty matches", "x*", "-", {"abc"}, {"-a-b-c-"}},
        {"every match", "\\d", "#", {"a1b22"}, {"a#b##"}},
        {"case significant", "pdf", "PDF", {"a.PDF a.pdf"}, {"a.PDF a.PDF"}},
        {"not multi-line", "^b", "X", {"a\nb"}, {"a\nb"}},
        {"dot is one character", "^.", "X", {"\u00e9t\u00e9"}, {"Xt\u00e9"}},
        {"pattern sees decoded text",
         "^https://",
         "//",
         {"https%3A%2F%2Fh%2Fa.pdf"},
         {"//h/a.pdf"}},
        {"duplicates kept", "a", "b", {"a", "a"}, {"b", "b"}},
    };
    for (const auto& c : cases) {
        S::List output{"before"};
        S::ApplyReplace(c.input, ReplaceTask(c.pattern, c.value), output);
        std::vector<std::string> expected{"before"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(output, expected) << c.name;
    }
}

TEST(UrlListApplyReplace, PatternErrorsNameThePatternAndNeedValues) {
    struct Case {
        const char* pattern;
        const char* subject;
        const char* fragment;
    };
    const Case cases[] = {
        {"(unclosed", "x", "not a valid regular expression"},
        {"a{2,1}", "x", "not a valid regular expression"},
    };
    for (const auto& c : cases) {
        auto task = ReplaceTask(c.pattern, "y");
        S::List output;
        EXPECT_NO_THROW(S::ApplyReplace({}, task, output)) << "no values, no compilation";
        try {
            S::ApplyReplace({c.subject}, task, output);
            ADD_FAILURE() << c.pattern << " did not throw";
        } catch (const base::ArgumentError& e) {
            EXPECT_EQ(e.ParamName(), "replacePattern");
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.pattern + "\""),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
        EXPECT_TRUE(output.empty());
    }
}

// Runaway backtracking is stopped by our own match and depth limits, well
// below PCRE2's defaults (10,000,000 each), and since the values come from a
// response it refuses them like the other bounds of one call: the list stays
// as it was and the build can go on. The steps each case needs were counted
// with PCRE2 itself (the least limit under which the match ends): one case
// needs exactly the bound and passes, one needs one step more and is refused,
// and PCRE2's defaults would pass them all.
TEST(UrlListApplyReplace, RegexLimitsStopRunawayBacktrackingAtTheirBounds) {
    const std::string matchLimit = "match limit exceeded";
    const std::string depthLimit = "matching depth limit exceeded";
    struct Case {
        const char* name;
        const char* pattern;
        std::string subject;
        std::string refusedFor;  // empty: the value is matched and replaced
        const char* expected = "";
    };
    const std::string as(std::size_t{499'998}, 'a');
    const std::string moreAs(std::size_t{499'999}, 'a');
    const Case cases[] = {
        // 2n+4 match steps for n letters, depth 4.
        {"match limit: needs exactly RegexMatchLimit", "^(?!b)(?:a(?!b))*+d", as + "d", "", "y"},
        // 2n+3 match steps, depth 4.
        {"match limit: needs RegexMatchLimit + 1", "^(?:a(?!b))*+d", moreAs + "d", matchLimit},
        // Exponential: 2,621,440 match steps, depth 43.
        {"match limit: nested repeat", "^(a+)+$", std::string(20, 'a') + "b", matchLimit},
        // Depth n+3, 3n+5 match steps; no match, the value stays.
        {"depth limit: needs exactly RegexDepthLimit", "^(a|b)*?$",
         std::string(std::size_t{249'997}, 'a') + "d", ""},
        {"depth limit: needs RegexDepthLimit + 1", "^(a|b)*?$",
         std::string(std::size_t{249'998}, 'a') + "d", depthLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S::List output{"before"};
        try {
            S::ApplyReplace({"ok", c.subject}, ReplaceTask(c.pattern, "y"), output);
            EXPECT_EQ(c.refusedFor, "") << "the match passed a bound it should not";
            ASSERT_EQ(output.size(), 3u);
            EXPECT_EQ(output[1], "ok");
            EXPECT_TRUE(output[2] == (*c.expected != 0 ? std::string(c.expected) : c.subject))
                << "the value at the bound was not matched as PCRE2 matches it unbounded";
        } catch (const UrlListLimitError& e) {
            EXPECT_NE(c.refusedFor, "") << "refused at the bound: " << e.what();
            EXPECT_EQ(std::string(e.what()), std::string("replacePattern \"") + c.pattern +
                                                 "\" was stopped: matching needed too much "
                                                 "backtracking (" +
                                                 c.refusedFor + ").");
            EXPECT_EQ(output, S::List{"before"});
        }
    }
}

std::string RepeatGroup(int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += "$1";
    return text;
}

// Each match is bounded by PCRE2's limits, but not the matches of a long
// value together, nor what a replacement that repeats its groups writes:
// past the call's bounds the list is refused and output stays as it was;
// exactly at the output bound it is written whole.
TEST(UrlListApplyReplace, WorkOfOneCallIsBounded) {
    // A time bound that stopped holding would otherwise hang the test.
    test::RunWithDeadline(60s, [] {
        const std::string mib(std::size_t{1} << 20, 'a');
        const std::string tooMuch =
            "replacePattern \"^(.*)$\" would write more than 64 MiB for one list of values.";
        struct Case {
            const char* name;
            const char* pattern;
            std::string value;
            std::vector<std::string> input;
            std::string message;  // empty: accepted
        };
        const Case cases[] = {
            {"kMaxReplaceOutputBytes: one value of exactly 64 MiB",
             "^(.*)$",
             RepeatGroup(64),
             {mib},
             ""},
            {"kMaxReplaceOutputBytes: one value of 64 MiB and one byte",
             "^(.*)$",
             RepeatGroup(64) + "x",
             {mib},
             tooMuch},
            {"kMaxReplaceOutputBytes: two values of exactly 64 MiB together",
             "^(.*)$",
             RepeatGroup(32),
             {mib, mib},
             ""},
            {"kMaxReplaceOutputBytes: two values of 64 MiB and one byte together",
             "^(.*)$",
             RepeatGroup(32),
             {mib, mib + "a"},
             tooMuch},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            S::List output{"before"};
            try {
                S::ApplyReplace(c.input, ReplaceTask(c.pattern, c.value), output);
                EXPECT_EQ(c.message, "") << "no error past the bound";
                std::size_t written = 0;
                for (std::size_t i = 1; i < output.size(); ++i) written += output[i].size();
                EXPECT_EQ(output.size(), c.input.size() + 1);
                EXPECT_EQ(written, S::kMaxReplaceOutputBytes);
                EXPECT_EQ(output.back(), std::string(written / c.input.size(), 'a'));
            } catch (const UrlListLimitError& e) {
                EXPECT_EQ(e.what(), c.message);
                EXPECT_EQ(output, std::vector<std::string>{"before"});
            }
        }
        // Below the bounds the same replacement writes its copies.
        S::List output;
        S::ApplyReplace({"ab"}, ReplaceTask("^(.*)$", RepeatGroup(65)), output);
        std::string expected;
        for (int i = 0; i < 65; ++i) expected += "ab";
        EXPECT_EQ(output, std::vector<std::string>{expected});
    });
}

// Matching time is counted over all of one call's matches. Each match below
// looks ahead to the end of a 1 MiB value, so the matches of the value take
// far more than kMaxReplaceTime: the call is refused once its matching has
// taken the bound, and a single match (a few milliseconds) after it.
TEST(UrlListApplyReplace, MatchingTimeOfOneCallIsBounded) {
    test::RunWithDeadline(60s, [] {
        S::List output{"before"};
        const auto started = steady_clock::now();
        try {
            S::ApplyReplace({std::string(std::size_t{1} << 20, 'a')},
                            ReplaceTask("a(?=[^z]*$)", "b"), output);
            ADD_FAILURE() << "no error past kMaxReplaceTime";
        } catch (const UrlListLimitError& e) {
            EXPECT_STREQ(e.what(),
                         "replacePattern \"a(?=[^z]*$)\" took more than 2 seconds over one list "
                         "of values.");
        }
        const auto took = steady_clock::now() - started;
        // The bound counts the time spent in the matcher, which the time
        // outside it only adds to; beside a match it is negligible.
        EXPECT_GE(took, S::kMaxReplaceTime) << "refused before kMaxReplaceTime of matching";
        EXPECT_LT(took, S::kMaxReplaceTime + 1s)
            << "refused long after kMaxReplaceTime of matching: "
            << duration_cast<milliseconds>(took).count() << " ms";
        EXPECT_EQ(output, std::vector<std::string>{"before"});
    });
}

TEST(UrlListPreprocessHtml, UnwrapsHiddenMarkupAndDropsOtherComments) {
    struct Case {
        const char* html;
        const char* expected;
    };
    const Case cases[] = {
        {"a<!-- <img src=\"x.jpg\"> -->b", "a <img src=\"x.jpg\"> b"},
        {"a<!--note-->b", "ab"},
        {"a<!--<p>x", "a<!--<p>x"},  // no end marker: the rest stays
        {"<!--<P>big</P>-->", "<P>big</P>"},
        {"<!--< a href=\"p.html\">p</a>-->", "< a href=\"p.html\">p</a>"},
        {"x<!--[if IE]><a href=\"ie.html\">ie</a><![endif]-->y", "xy"},
        {"x<!--</p>-->y", "xy"},
        {"x<!--<img2 src=\"i\">-->y", "xy"},
        {"x<!--<abbr>t</abbr>-->y", "xy"},
        // Unicode white space around the bracket; a Unicode letter ends no name.
        {"<!--\u00a0<\u3000a href=\"u\">-->", "\u00a0<\u3000a href=\"u\">"},
        {"x<!--<a\u00e9>-->y", "xy"},
        {"x<!--<\u0430>-->y", "xy"},  // Cyrillic a
        // Comments do not nest: the first end marker closes.
        {"1<!-- <!-- <p>in --> out -->2", "1 out -->2"},
        {"<!-- <p>x</p> --><!---->z<!--<a>-->", " <p>x</p> z<a>"},
        {"no comments", "no comments"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(S::PreprocessHtmlForCssQuery(c.html), c.expected) << c.html;
}

TEST(UrlListTryGetCommentRootTagName, ReadsLettersAndDigitsWithinTheRange) {
    struct Case {
        std::string_view text;
        std::size_t start;
        std::size_t length;
        std::optional<std::string_view> expected;
    };
    const Case cases[] = {
        {" <img src=x> ", 0, 13, "img"},
        {"<P>", 0, 3, "P"},
        {"< a href>", 0, 9, "a"},
        {"<h1>", 0, 4, "h1"},
        {"<\u0661\u0430b>", 0, 7, "\u0661\u0430b"},  // Arabic-Indic digit, Cyrillic letter
        {"[if IE]>", 0, 8, std::nullopt},
        {"note", 0, 4, std::nullopt},
        {"</p>", 0, 4, std::nullopt},
        {"<-p>", 0, 4, std::nullopt},
        {"   ", 0, 3, std::nullopt},
        {"xx<img>", 2, 5, "img"},  // the range starts inside the text
        {"<imgsrc", 0, 4, "img"},  // and ends inside it
        {"<img", 10, 2, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(S::TryGetCommentRootTagName(c.text, c.start, c.length), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace qv::engine
