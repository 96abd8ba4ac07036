/*
 * Runs CssQuery::QueryAbsoluteHrefs on extreme HTML. Pages whose tree would pass a size bound, or
 * whose parse would pass a work bound, must throw HtmlNestingError with a fixed message. Large,
 * deeply nested or badly closed ordinary pages must return every matching link in document order.
 * Each run sits inside RunWithDeadline, so a hang fails the test instead of blocking it. The
 * deepest page also runs on a 256 KiB stack.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/parsing/CssQuery.h"
#include "support/Deadline.h"
#include "support/SmallStack.h"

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
    // Placed after the heavy markup, so the page still has a link to find.
    const std::string link = "<a href='p1.pdf'>1</a>";
    const char* tooMuchWork =
        "The HTML page would take the parser more than 256 steps a byte beyond 100000000: its "
        "markup makes it search its open elements over and over.";
    const char* tooLargeATree =
        "The HTML page would need a parse tree of more than 400 MiB: it holds too many elements, "
        "attributes or text.";
    // The formatting case opens 2.55 million elements. The end-tag case opens 995 spans, then
    // sends 200,000 end tags that close nothing, and each of them has the parser search its open
    // elements.
    const std::vector<Case> cases = {
        // A level costs the tree 192 bytes with its element: 2.2 million of
        // them reach the bound.
        {"two and a half million divs", Repeat("<div>", 2'500'000) + link, tooLargeATree},
        {"unclosed formatting elements", Repeat("<b><i><font>", 850'000) + link, tooLargeATree},
        {"two and a half million spans", Repeat("<span>", 2'500'000) + link, tooLargeATree},
        {"end tags searching a deep stack", Repeat("<span>", 995) + link + Repeat("</q>", 200'000),
         tooMuchWork},
        {"links by the million", Repeat(link, 2'000'000), tooLargeATree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunWithDeadline(kDeadline, [&] {
            try {
                // The result is unused; only the throw is checked.
                CssQuery::QueryAbsoluteHrefs(kBase, c.html, "a[href]");
                ADD_FAILURE() << "no error";
            } catch (const HtmlNestingError& error) {
                // EXPECT_STREQ compares the whole text of the message.
                EXPECT_STREQ(error.what(), c.message);
            }
        });
    }
}

TEST(CssQueryNesting, LargeOrdinaryPagesKeepAllTheirLinks) {
    // Pages at the size of large real ones, far below every bound: each
    // gives every one of its page links, in order.
    constexpr int kPages = 20'000;
    // Table rows and teasers both link pages/pN.pdf, so all four cases share one expected list;
    // the .pdf suffix selector leaves out the /a/N.html links.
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
    // One case nests the teasers 600 divs deep; another leaves a font element open around
    // everything.
    const std::vector<Case> cases = {
        {"a table of 20,000 rows", "<table>" + rows + "</table>"},
        {"20,000 teasers", "<div class=pages>" + teasers + "</div>"},
        {"teasers 600 levels deep", Repeat("<div>", 600) + teasers + Repeat("</div>", 600)},
        {"a font never closed", "<font face=Arial><table>" + rows + "</table>" + teasers},
    };
    // One deadline covers all four cases.
    test::RunWithDeadline(kDeadline, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> links;
            ASSERT_NO_THROW(links =
                                CssQuery::QueryAbsoluteHrefs(kBase, c.html, "a[href$=\".pdf\"]"));
            // Comparing with == and printing only the count keeps a failure from dumping 20,000
            // addresses.
            EXPECT_TRUE(links == expected) << links.size() << " links";
        }
    });
}

// The page links of an index, then 48 of them.
std::string PageLinks(std::vector<std::string>& expected, int from, int count) {
    // Writes each link and appends its resolved address to expected, for the pages from "from" to
    // from+count-1.
    std::string html;
    for (int n = from; n < from + count; ++n) {
        const std::string page = "p" + std::to_string(n) + ".pdf";
        html += "<a href='" + page + "'>Page " + std::to_string(n) + "</a>\n";
        expected.push_back("https://news.example.com/edition/" + page);
    }
    return html;
}

TEST(CssQueryNesting, SloppyPagesKeepAllTheirLinks) {
    // Templates that leave an element open in each teaser or line nest a
    // level deeper each time; browsers read them, and so does the query.
    struct Case {
        const char* name;
        std::string html;
        std::vector<std::string> expected;
    };
    // The cases are filled in place because each one builds its html and its expected list
    // together.
    std::vector<Case> cases(2);
    cases[0].name = "48 page links, then 5,000 teasers that each leave their div open";
    // 48 PDF links in a nav, then 5,000 teasers with only .html and .jpg addresses, each leaving a
    // div open; the page nests 5,000 levels deep and only the 48 are expected.
    cases[0].html = "<nav>" + PageLinks(cases[0].expected, 1, 48) + "</nav>\n";
    for (int i = 0; i < 5'000; ++i) {
        const std::string n = std::to_string(i);
        cases[0].html += "<div class=teaser><a href='/article/" + n + ".html'><img src='/img/" + n +
                         ".jpg' alt=''></a><span class=title>Headline " + n +
                         "</span> <span>A line of teaser text.</span>\n";
    }
    cases[1].name = "3,000 paragraphs that each leave a font open";
    for (int n = 1; n <= 3'000; ++n) {
        // Each paragraph's single link goes into a throwaway vector whose one entry joins
        // expected, giving p1 to p3000 in order.
        std::vector<std::string> one;
        cases[1].html += "<p><font face=Verdana size=2>" + PageLinks(one, n, 1) + " News</p>\n";
        cases[1].expected.push_back(one.front());
    }
    test::RunWithDeadline(kDeadline, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> links;
            ASSERT_NO_THROW(links =
                                CssQuery::QueryAbsoluteHrefs(kBase, c.html, "a[href$=\".pdf\"]"));
            EXPECT_TRUE(links == c.expected) << links.size() << " links";
        }
    });
}

TEST(CssQueryNesting, APageAHundredThousandLevelsDeepKeepsItsLinksOnASmallStack) {
    // The parse, the selector matcher's walk and the tree's teardown go
    // without a call per level: a recursion would overflow 256 KiB.
    constexpr std::size_t kDeep = 100'000;
    // p1.pdf sits inside 100,000 nested spans; the rooted /p2.pdf follows them inside a p and
    // resolves from the host's root.
    const std::string html = Repeat("<span class=s>", kDeep) + "<a href='p1.pdf'>1</a>" +
                             Repeat("</span>", kDeep) + "<p><a href='/p2.pdf'>2</a>";
    struct Case {
        const char* selector;
        std::vector<std::string> expected;
    };
    // Child and descendant combinators both find the deep link, a[href] finds both links in order,
    // and :not(span a) keeps only the shallow one.
    const std::vector<Case> cases = {
        {"span > a[href]", {"https://news.example.com/edition/p1.pdf"}},
        {"span.s span.s a[href]", {"https://news.example.com/edition/p1.pdf"}},
        {"a[href]", {"https://news.example.com/edition/p1.pdf", "https://news.example.com/p2.pdf"}},
        {"p > a[href]:not(span a)", {"https://news.example.com/p2.pdf"}},
    };
    test::RunWithDeadline(kDeadline, [&] {
        // The small stack runs inside the deadline's time bound.
        test::RunOnSmallStack(256 * 1024, [&] {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.selector);
                EXPECT_EQ(CssQuery::QueryAbsoluteHrefs(kBase, html, c.selector), c.expected);
            }
        });
    });
}

}  // namespace
}  // namespace qv::platform
