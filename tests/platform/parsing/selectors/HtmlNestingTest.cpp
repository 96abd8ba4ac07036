#include "platform/parsing/selectors/HtmlNesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "platform/parsing/selectors/GumboTree.h"
#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/HtmlNestingError.h"
#include "support/Deadline.h"

namespace qv::platform::selectors {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kLimit = HtmlNesting::kMaxDepth;
// Far beyond what any case here takes, even unoptimised and sanitised; a
// regression to work in the square of the page fails instead of hanging.
constexpr auto kDeadline = 120s;

std::string Repeat(const std::string& text, std::size_t times) {
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// Distinct start tags, which the parser never merges as equal.
std::string Numbered(const std::string& tag, std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i) result += "<" + tag + " id=" + std::to_string(i) + ">";
    return result;
}

// Distinct attribute names, as many as asked.
std::string Attributes(std::size_t count) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i) result += " a" + std::to_string(i);
    return result;
}

// The depth of the parsed tree's deepest element, html counted as 1.
std::size_t TreeDepth(const std::string& html) {
    return GumboTree::Depth(HtmlDocument::Parse(html).DocumentNode());
}

struct Case {
    const char* name;
    std::string html;
};

TEST(HtmlNesting, EstimatesWhatTheParserBuilds) {
    // Small pages of every construct that opens or closes elements: the
    // estimate is the parsed tree's depth, or a level or two deeper where
    // it approximates.
    const std::vector<Case> cases = {
        {"nested blocks", "<div><section><p><span><a href=x>x</a></span></p></section></div>"},
        {"void elements", "<p>a<br><img src=x><input><hr>b"},
        {"unclosed p, li, dd and option",
         "<p>a<p>b<ul><li>1<li>2</ul><dl><dt>t<dd>d<dd>e</dl>"
         "<select><option>1<option>2</select>"},
        {"implied table parts", "<table><td>1<td>2<tr><td>3</table><p>after"},
        {"nested tables", "<table><tr><td><table><tr><td>x</table></table>"},
        {"raw text hides markup",
         "<script>var s = '<div><div><div>';</script>"
         "<style>p > a {}</style><textarea><b><i></textarea>"
         "<title><u></title>x"},
        {"escaped script", "<script><!--<script>'</script><div><div>'</script>--></script>x"},
        {"comments hide markup", "<!-- <div><div><div> --><!--><div>a</div><!---->x"},
        {"misnested formatting", "<b><p>x</b>y</p><i><div>z</i>w</div>"},
        {"reopened formatting", "<p><b><i>x</p><p>y</p><p>z"},
        {"svg with self-closing elements", "<svg><g><path/><rect/></g><circle/></svg>x"},
        {"html in svg", "<svg><foreignObject><div><p>x</p></div></foreignObject></svg>"},
        {"breaking out of svg", "<svg><g><div>x</div>"},
        {"select ignores most tags", "<select><div><div><b><option>1</select>x"},
        {"template", "<template><tr><td>x</template><template><col><div><div></template>"},
        {"frameset", "<frameset><frameset><frame></frameset></frameset>"},
        {"plaintext", "<p><u><ul><plaintext></ul><div>"},
        {"an unknown end tag closes any unknown element",
         "<path/><math></x-y><![CDATA[</em><strong><b id=1><isindex>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t estimate = HtmlNesting::Measure(c.html).depth;
        const std::size_t parsed = TreeDepth(c.html);
        EXPECT_GE(estimate, parsed);
        EXPECT_LE(estimate, parsed + 2);
    }
}

TEST(HtmlNesting, LongFlatPagesStayShallow) {
    // Long lists of elements that real pages leave unclosed, which a count
    // of start and end tags would take for deep nesting.
    constexpr std::size_t kTimes = 20'000;
    const std::vector<Case> cases = {
        {"unclosed li", "<ul>" + Repeat("<li>item", kTimes)},
        {"unclosed p", Repeat("<p>text", kTimes)},
        {"unclosed option", "<select>" + Repeat("<option>o", kTimes) + "</select>"},
        {"unclosed dd and dt", "<dl>" + Repeat("<dt>t<dd>d", kTimes)},
        {"unclosed cells and rows", "<table>" + Repeat("<tr><td>a<td>b", kTimes)},
        {"unclosed formatting in cells", "<table><tr>" + Repeat("<td><b><font>x", kTimes)},
        {"void elements", Repeat("<br><img src=x><input><wbr>", kTimes)},
        {"self-closing svg", "<svg>" + Repeat("<path d='x'/>", kTimes) + "</svg>"},
        {"misnested formatting", Repeat("<b><p>x</b>y</p>", kTimes)},
        {"an unclosed font reopened in each paragraph",
         "<font face=x>" + Repeat("<p>text", kTimes)},
        {"tags in scripts", Repeat("<script>document.write('<div><span>');</script>", kTimes)},
    };
    test::RunWithDeadline(kDeadline, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const HtmlNesting::Estimate estimate = HtmlNesting::Measure(c.html);
            EXPECT_LE(estimate.depth, 8u);
            EXPECT_FALSE(estimate.Refused());
            EXPECT_NO_THROW(HtmlNesting::Check(c.html));
            EXPECT_LE(TreeDepth(c.html), 8u);
        }
    });
}

TEST(HtmlNesting, RefusesPagesNestedFarPastTheLimit) {
    // Each form nests a million or so levels, and stops being read soon
    // after the limit: none may take long.
    constexpr std::size_t kDeep = 1'000'000;
    const std::vector<Case> cases = {
        {"divs", Repeat("<div>", kDeep)},
        {"divs closed at the end", Repeat("<div>", kDeep) + Repeat("</div>", kDeep)},
        {"unclosed b", Repeat("<b>", kDeep)},
        {"distinct unclosed formatting elements", Numbered("font", kDeep / 10)},
        {"formatting elements around blocks", Repeat("<i><div>", kDeep)},
        {"misnested end tags the adoption agency moves", Repeat("<b><div></b>", kDeep / 10)},
        {"tables in cells", Repeat("<table><tr><td>", kDeep / 10)},
        {"lists in items", Repeat("<ul><li>", kDeep)},
        {"svg groups", "<svg>" + Repeat("<g>", kDeep)},
        {"html in svg in html", Repeat("<svg><foreignObject><div>", kDeep / 10)},
        {"framesets", Repeat("<frameset>", kDeep)},
        {"self-closing html elements stay open", Repeat("<div/>", kDeep)},
        {"after a select", "<select></select>" + Repeat("<span>", kDeep)},
        {"after what only looks like a CDATA section",
         "<x><math></y><![CDATA[" + Repeat("<div>", kDeep)},
        {"after a script's escaped text",
         "<script><!--<script></script>-->x</script>" + Repeat("<div>", kDeep)},
    };
    test::RunWithDeadline(kDeadline, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_GT(HtmlNesting::Measure(c.html).depth, kLimit);
            try {
                HtmlNesting::Check(c.html);
                ADD_FAILURE() << "no error";
            } catch (const HtmlNestingError& error) {
                EXPECT_STREQ(error.what(), "The HTML page nests elements more than 1000 deep.");
            }
        }
    });
}

TEST(HtmlNesting, RefusesFormattingElementsReopenedWithoutEnd) {
    // Each paragraph reopens all 500 unclosed formatting elements: shallow
    // enough, but the tree would grow with the square of the page.
    const std::string html = "<p>" + Numbered("b", 500) + Repeat("</p><p>x", 100'000);
    test::RunWithDeadline(kDeadline, [&] {
        const HtmlNesting::Estimate estimate = HtmlNesting::Measure(html);
        EXPECT_LE(estimate.depth, kLimit);
        EXPECT_TRUE(estimate.reopensTooOften);
        try {
            HtmlNesting::Check(html);
            ADD_FAILURE() << "no error";
        } catch (const HtmlNestingError& error) {
            EXPECT_STREQ(error.what(),
                         "The HTML page reopens its unclosed formatting elements too often.");
        }
    });
    // A handful of paragraphs after them is an ordinary broken page.
    EXPECT_NO_THROW(HtmlNesting::Check("<p>" + Numbered("b", 500) + Repeat("</p><p>x", 20)));
}

TEST(HtmlNesting, RefusesPagesTooCostlyToParse) {
    // Shallow pages, each a megabyte or so, whose every few bytes would make
    // the parser search far through its stack of open elements or its
    // lists, or make it build far more than the page holds. Each is refused
    // at the bound, before the parser runs, and the scan stops there.
    const std::string work =
        "The HTML page would take the parser too long: its markup makes it search its open "
        "elements over and over.";
    const std::string memory =
        "The HTML page holds too many elements, attributes or text to parse in memory.";
    struct Costly {
        const char* name;
        std::string html;
        const std::string& message;
    };
    const std::vector<Costly> cases = {
        {"end tags that close nothing under a deep stack",
         Repeat("<span>", 995) + Repeat("</q>", 200'000), work},
        {"text in a formatting element deep in the stack",
         Repeat("<span>", 990) + "<b>" + std::string(2'000'000, 'x'), work},
        {"end tags the adoption agency moves up a deep stack, round after round",
         Numbered("b", 300) + Repeat("<div>", 600) + Repeat("</b>", 20'000), work},
        {"a tag of many attributes, each compared with those before it",
         "<p" + Attributes(30'000) + ">x", work},
        {"formatting elements of many attributes, each compared with the others'",
         [] {
             std::string html;
             const std::string attributes = Attributes(50);
             for (int i = 0; i < 600; ++i) {
                 html += "<b" + attributes + " n=" + std::to_string(i) + ">";
             }
             return html;
         }(),
         work},
        {"attributes gathered on the html element", Numbered("html", 30'000), work},
        {"tiny elements", Repeat("<p>", 3'000'000), memory},
        {"void elements", Repeat("<br>", 3'000'000), memory},
        {"comments", Repeat("<!---->", 1'500'000), memory},
        {"attributes", Repeat("<br a b c d e f>", 300'000), memory},
        {"a formatting element with a long attribute, copied in each paragraph",
         "<p><b title='" + std::string(2'000, 't') + "'>" + Repeat("</p><p>x", 100'000), memory},
    };
    test::RunWithDeadline(kDeadline, [&] {
        for (const Costly& c : cases) {
            SCOPED_TRACE(c.name);
            const HtmlNesting::Estimate estimate = HtmlNesting::Measure(c.html);
            EXPECT_LE(estimate.depth, kLimit);
            EXPECT_FALSE(estimate.reopensTooOften);
            try {
                HtmlNesting::Check(c.html);
                ADD_FAILURE() << "no error";
            } catch (const HtmlNestingError& error) {
                EXPECT_EQ(error.what(), c.message);
            }
        }
    });
}

TEST(HtmlNesting, TheLimitItself) {
    // html and body count: 997 divs and a link make 1000 levels.
    const std::string atLimit = Repeat("<div>", kLimit - 3) + "<a href=x>x</a>";
    EXPECT_EQ(HtmlNesting::Measure(atLimit).depth, kLimit);
    EXPECT_EQ(TreeDepth(atLimit), kLimit);
    EXPECT_NO_THROW(HtmlNesting::Check(atLimit));
    EXPECT_THROW(HtmlNesting::Check("<div>" + atLimit), HtmlNestingError);
    EXPECT_NO_THROW(HtmlNesting::Check("<div>" + atLimit, kLimit + 1));
}

}  // namespace
}  // namespace qv::platform::selectors
