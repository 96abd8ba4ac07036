#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/parsing/CssQuery.h"
#include "support/Deadline.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBase = "https://news.example.com/edition/index.html";
// Far beyond what any case here takes, even unoptimised and sanitised.
constexpr auto kDeadline = 120s;

std::string Repeat(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

TEST(CssQueryNesting, APageTooDeepOrTooCostlyToParseGivesAnErrorNotAHang) {
    struct Case {
        const char* name;
        std::string html;
        const char* message;
    };
    const std::string link = "<a href='p1.pdf'>1</a>";
    const char* tooDeep = "The HTML page nests elements more than 1000 deep.";
    const std::vector<Case> cases = {
        {"a million divs", Repeat("<div>", 1'000'000) + link, tooDeep},
        {"unclosed formatting elements", Repeat("<b><i><font>", 400'000) + link, tooDeep},
        {"tables in cells", Repeat("<table><tr><td>", 100'000) + link, tooDeep},
        {"end tags searching a deep stack", Repeat("<span>", 995) + link + Repeat("</q>", 200'000),
         "The HTML page would take the parser too long: its markup makes it search its open "
         "elements over and over."},
        {"links by the million", Repeat(link, 2'000'000),
         "The HTML page holds too many elements, attributes or text to parse in memory."},
    };
    test::RunWithDeadline(kDeadline, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                CssQuery::QueryAbsoluteHrefs(kBase, c.html, "a[href]");
                ADD_FAILURE() << "no error";
            } catch (const HtmlNestingError& error) {
                EXPECT_STREQ(error.what(), c.message);
            }
        }
    });
}

TEST(CssQueryNesting, LargeOrdinaryPagesKeepAllTheirLinks) {
    // Pages at the size of large real ones, far below every bound: each
    // gives every one of its page links, in order.
    constexpr int kPages = 20'000;
    std::string rows;
    std::string teasers;
    std::vector<std::string> expected;
    for (int i = 0; i < kPages; ++i) {
        const std::string n = std::to_string(i);
        rows += "<tr><td>" + n + "<td><a href='pages/p" + n + ".pdf'>Page " + n +
                "</a><td><a href='/a/" + n + ".html'>article</a></tr>\n";
        teasers += "<p class=teaser><b>Headline " + n + "</b> <a href='pages/p" + n +
                   ".pdf'>the page as PDF</a> <span>A line of teaser text.</span></p>\n";
        expected.push_back("https://news.example.com/edition/pages/p" + n + ".pdf");
    }
    struct Case {
        const char* name;
        std::string html;
    };
    const std::vector<Case> cases = {
        {"a table of 20,000 rows", "<table>" + rows + "</table>"},
        {"20,000 teasers", "<div class=pages>" + teasers + "</div>"},
        {"teasers 600 levels deep", Repeat("<div>", 600) + teasers + Repeat("</div>", 600)},
        {"a font never closed", "<font face=Arial><table>" + rows + "</table>" + teasers},
    };
    test::RunWithDeadline(kDeadline, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> links;
            ASSERT_NO_THROW(links =
                                CssQuery::QueryAbsoluteHrefs(kBase, c.html, "a[href$=\".pdf\"]"));
            EXPECT_TRUE(links == expected) << links.size() << " links";
        }
    });
}

TEST(CssQueryNesting, APageJustUnderTheLimitKeepsItsLinks) {
    // html, body, 997 divs and the link: 1000 levels.
    const std::string html = Repeat("<div>", 997) + "<a href='p1.pdf'>1</a>" +
                             Repeat("</div>", 997) + "<p><a href='/p2.pdf'>2</a>";
    EXPECT_EQ(CssQuery::QueryAbsoluteHrefs(kBase, html, "div a[href]"),
              (std::vector<std::string>{"https://news.example.com/edition/p1.pdf"}));
    EXPECT_EQ(CssQuery::QueryAbsoluteHrefs(kBase, html, "a[href]"),
              (std::vector<std::string>{"https://news.example.com/edition/p1.pdf",
                                        "https://news.example.com/p2.pdf"}));
    EXPECT_THROW(CssQuery::QueryAbsoluteHrefs(kBase, "<div>" + html, "a[href]"), HtmlNestingError);
}

}  // namespace
}  // namespace qv::platform
