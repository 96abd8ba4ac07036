#include "platform/parsing/selectors/HtmlNesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "HtmlShapes.h"
#include "platform/parsing/selectors/GumboTree.h"
#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/HtmlNestingError.h"
#include "support/Deadline.h"
#include "support/SmallStack.h"

namespace qv::platform::selectors {
namespace {

using namespace std::chrono_literals;

// Far beyond what any one case here takes, even unoptimised, sanitised and
// on a loaded machine; a regression to work in the square of the page fails
// instead of hanging.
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

// A teaser of a template that leaves its div open.
std::string Teasers(std::size_t count) {
    std::string html;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        html += "<div class=teaser><a href='/article/" + n + ".html'><img src='/img/" + n +
                ".jpg' alt=''></a><span class=title>Headline " + n +
                "</span> <span>A line of teaser text.</span>\n";
    }
    return html;
}

TEST(HtmlNesting, SloppyTemplatesCostTheSameWorkAByteAtAnyDepth) {
    // Each level of these pages used to make the parser search its whole
    // stack; it now finds at once that no p, li or such formatting element
    // is open, or that only html and body decide its insertion mode. Their work a byte stays flat
    // from a few thousand levels to forty thousand, far under the bound.
    struct Growing {
        const char* name;
        std::function<std::string(std::size_t)> page;
        double maxWorkPerByte;  // at ten times the depth
    };
    // Far under the bound: an edition index needs about 1.5.
    constexpr double kFlat = HtmlNesting::kMaxWorkPerByte / 16.0;
    constexpr std::size_t kLevels = 4'000;
    const std::vector<Growing> cases = {
        {"teasers that each leave their div open", Teasers, kFlat},
        {"paragraphs that each leave a font open",
         [](std::size_t n) {
             return Repeat("<p><font face=Verdana size=2><a href='p.pdf'>Page</a> News</p>\n", n);
         },
         kFlat},
        {"text in a formatting element deep in the stack",
         [](std::size_t n) { return Repeat("<span>", n) + "<b>" + std::string(500 * n, 'x'); },
         kFlat},
        {"teasers that each hold a table and leave their div open",
         [](std::size_t n) {
             return Repeat(
                 "<div class=teaser><table><tr><td><a href='a.html'>Headline</a></td>"
                 "</tr></table><span>text</span>\n",
                 n);
         },
         kFlat},
        {"teasers that each hold a select and leave their div open",
         [](std::size_t n) {
             return Repeat("<div class=teaser><select><option>a</option></select><span>t</span>\n",
                           n);
         },
         kFlat},
        {"links left open in teasers",
         [](std::size_t n) {
             return Repeat("<div class=teaser><a href='a.html'><span>Headline</span> text\n", n);
         },
         kFlat},
        {"text fostered out of tables in divs left open",
         [](std::size_t n) {
             return Repeat(
                 "<div><table> <tr><td><a href='a.html'>Headline</a></td></tr>x</table>\n", n);
         },
         kFlat},
        {"tables left open in cells",
         [](std::size_t n) { return Repeat("<table><tr><td><a href='a.html'>Headline</a>\n", n); },
         kFlat},
        {"stray end tags of formatting elements in spans left open",
         [](std::size_t n) {
             return Repeat("<span class=teaser><a href='a.html'>Headline</a> text</b></em>\n", n);
         },
         kFlat},
        {"forms left open in divs",
         [](std::size_t n) { return Repeat("<div><form><input name=q><button>Go</button>\n", n); },
         kFlat},
        // Not a real page: each end tag moves an element, which the
        // estimate weighs high.
        {"bold around each block, closed inside it",
         [](std::size_t n) { return Repeat("<b><div></b>", n); },
         HtmlNesting::kMaxWorkPerByte / 4.0},
        {"list items outside a list in divs left open",
         [](std::size_t n) {
             return Repeat("<div class=teaser><li><a href='a.html'>Headline</a></li>\n", n);
         },
         kFlat},
    };
    test::RunWithDeadline(kDeadline, [&] {
        for (const Growing& c : cases) {
            SCOPED_TRACE(c.name);
            double perByte[2] = {};
            for (int k = 0; k < 2; ++k) {
                const std::string html = c.page(kLevels * (k == 0 ? 1 : 10));
                const HtmlNesting::Estimate estimate = HtmlNesting::Measure(html);
                EXPECT_FALSE(estimate.Refused());
                EXPECT_GE(estimate.depth, kLevels * (k == 0 ? 1 : 10));
                perByte[k] = static_cast<double>(estimate.work) / static_cast<double>(html.size());
            }
            EXPECT_LE(perByte[1], perByte[0] * 1.05) << "work a byte at ten times the depth";
            EXPECT_LE(perByte[1], c.maxWorkPerByte);
        }
    });
}

// The messages of the bounds on what a page may cost.
const std::string kTooMuchWork =
    "The HTML page would take the parser more than 256 steps a byte beyond 100000000: its "
    "markup makes it search its open elements over and over.";
const std::string kTooLargeATree =
    "The HTML page would need a parse tree of more than 400 MiB: it holds too many elements, "
    "attributes or text.";

std::string Refusal(const std::string& html) {
    try {
        HtmlNesting::Check(html);
    } catch (const HtmlNestingError& error) {
        return error.what();
    }
    return "";
}

// Each form nests two and a half million or so levels: no depth refuses
// them, but a level costs memory (its element's and its own, 192 bytes, more
// than the tree bound allows for 2.2 million of them) and, for most, a search
// of all the levels below it; the scan stops at the first bound passed, so
// none takes long.
constexpr std::size_t kMillionsDeep = 2'500'000;

void ExpectRefusedForTheirCost(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunWithDeadline(kDeadline, [&] {
            const std::string refusal = Refusal(c.html);
            EXPECT_TRUE(refusal == kTooMuchWork || refusal == kTooLargeATree) << refusal;
        });
    }
}

TEST(HtmlNesting, PagesNestedMillionsDeepAreRefusedForTheirCostNotTheirDepth) {
    constexpr std::size_t kDeep = kMillionsDeep;
    ExpectRefusedForTheirCost({
        {"divs", Repeat("<div>", kDeep)},
        {"divs closed at the end", Repeat("<div>", kDeep) + Repeat("</div>", kDeep)},
        {"unclosed b", Repeat("<b>", kDeep)},
        {"distinct unclosed formatting elements", Numbered("font", kDeep / 10)},
        {"formatting elements around blocks", Repeat("<i><div>", kDeep)},
    });
}

TEST(HtmlNesting, PagesNestedMillionsDeepInTablesListsOrMovedElementsAreRefusedForTheirCost) {
    // The same where the parser closes elements for a table, list items or
    // misnested end tags.
    constexpr std::size_t kDeep = kMillionsDeep;
    ExpectRefusedForTheirCost({
        {"misnested end tags the adoption agency moves", Repeat("<b><div></b>", kDeep)},
        {"tables in cells", Repeat("<table><tr><td>", kDeep)},
        {"lists in items", Repeat("<ul><li>", kDeep)},
    });
}

TEST(HtmlNesting, PagesNestedMillionsDeepInOrAfterOtherContentAreRefusedForTheirCost) {
    // The same past foreign content, a select, raw text and what only looks
    // like markup.
    constexpr std::size_t kDeep = kMillionsDeep;
    ExpectRefusedForTheirCost({
        {"svg groups", "<svg>" + Repeat("<g>", kDeep)},
        {"html in svg in html", Repeat("<svg><foreignObject><div>", kDeep)},
        {"self-closing html elements stay open", Repeat("<div/>", kDeep)},
        {"after a select", "<select></select>" + Repeat("<span>", kDeep)},
        {"after what only looks like a CDATA section",
         "<x><math></y><![CDATA[" + Repeat("<div>", kDeep)},
        {"after a script's escaped text",
         "<script><!--<script></script>-->x</script>" + Repeat("<div>", kDeep)},
    });
}

TEST(HtmlNesting, PagesNestedAHundredThousandDeepAreReadOnASmallStack) {
    // Cheap forms of deep nesting, each level a few bytes and no search of
    // the levels below: read whole, the tree as deep as the markup, and
    // every walk of it (the estimate's scan, the parser's own, the tree's
    // depth) without a call per level: a recursion would overflow the
    // thread's 256 KiB.
    constexpr std::size_t kDeep = 100'000;
    const std::vector<Case> cases = {
        {"spans", Repeat("<span>", kDeep)},
        {"spans closed at the end", Repeat("<span>", kDeep) + Repeat("</span>", kDeep)},
        {"tables in cells", Repeat("<table><tr><td>", kDeep / 4)},
        {"svg groups", "<svg>" + Repeat("<g>", kDeep)},
        {"framesets", Repeat("<frameset>", kDeep)},
    };
    test::RunWithDeadline(kDeadline, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            test::RunOnSmallStack(256 * 1024, [&] {
                const HtmlNesting::Estimate estimate = HtmlNesting::Measure(c.html);
                EXPECT_FALSE(estimate.Refused());
                EXPECT_GE(estimate.depth, kDeep);
                EXPECT_EQ(Refusal(c.html), "");
                EXPECT_GE(TreeDepth(c.html), kDeep);
            });
        }
    });
}

TEST(HtmlNesting, ABodyThatAFramesetReplacesNestsAtMostTheBound) {
    // The parser tears a replaced body down one call per level: the one
    // place where depth alone refuses a page. 998 spans, html and body make
    // 1000 levels; text would keep the frameset from replacing the body.
    const std::string atBound = Repeat("<span>", HtmlNesting::kMaxReplacedBodyDepth - 2);
    const std::string frameset = "<frameset><frame src=p1.html></frameset>";
    EXPECT_EQ(HtmlNesting::Measure(atBound).depth, HtmlNesting::kMaxReplacedBodyDepth);
    EXPECT_EQ(Refusal(atBound + frameset), "") << "a body of kMaxReplacedBodyDepth levels";
    EXPECT_EQ(TreeDepth(atBound + frameset), 3u);  // html, frameset, frame
    EXPECT_EQ(Refusal("<span>" + atBound + frameset),
              "The HTML page nests elements more than 1000 deep in a body that a frameset "
              "replaces.")
        << "a body one level past kMaxReplacedBodyDepth";
    // The same depth without a frameset is read.
    EXPECT_EQ(Refusal("<span>" + atBound + "<a href=x>x</a>"), "");
}

TEST(HtmlNesting, RefusesFormattingElementsReopenedWithoutEnd) {
    // Each paragraph reopens all 500 unclosed formatting elements: shallow
    // enough, but the tree would grow with the square of the page.
    const std::string html = "<p>" + Numbered("b", 500) + Repeat("</p><p>x", 100'000);
    test::RunWithDeadline(kDeadline, [&] {
        const HtmlNesting::Estimate estimate = HtmlNesting::Measure(html);
        EXPECT_LE(estimate.depth, 600u);
        EXPECT_TRUE(estimate.reopensTooOften);
        EXPECT_EQ(Refusal(html),
                  "The HTML page reopens its unclosed formatting elements more than " +
                      std::to_string(100'000 + html.size() / 16) +
                      " times (100000 and one per 16 bytes).");
    });
    // A handful of paragraphs after them is an ordinary broken page.
    EXPECT_NO_THROW(HtmlNesting::Check("<p>" + Numbered("b", 500) + Repeat("</p><p>x", 20)));
}

TEST(HtmlNesting, RefusesPagesTooCostlyToParse) {
    // Shallow pages, each a megabyte or so, whose every few bytes would make
    // the parser search far through its stack of open elements or its
    // lists, or make it build far more than the page holds. Each is refused
    // at the bound, before the parser runs, and the scan stops there.
    const std::string& work = kTooMuchWork;
    const std::string& memory = kTooLargeATree;
    struct Costly {
        const char* name;
        std::string html;
        const std::string& message;
    };
    const std::vector<Costly> cases = {
        {"end tags that close nothing under a deep stack",
         Repeat("<span>", 995) + Repeat("</q>", 200'000), work},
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
        {"tiny elements", Repeat("<p>", 4'000'000), memory},
        {"void elements", Repeat("<br>", 4'000'000), memory},
        {"comments", Repeat("<!---->", 6'000'000), memory},
        {"attributes", Repeat("<br a b c d e f>", 900'000), memory},
        {"a formatting element with a long attribute, copied in each paragraph",
         "<p><b title='" + std::string(5'000, 't') + "'>" + Repeat("</p><p>x", 100'000), memory},
    };
    for (const Costly& c : cases) {
        SCOPED_TRACE(c.name);
        test::RunWithDeadline(kDeadline, [&] {
            const HtmlNesting::Estimate estimate = HtmlNesting::Measure(c.html);
            EXPECT_LE(estimate.depth, 1000u);
            EXPECT_FALSE(estimate.reopensTooOften);
            EXPECT_EQ(Refusal(c.html), c.message);
        });
    }
}

// The page with a comment of so many bytes after it, which costs the
// parser no work, and the tree its text and the buffer it is gathered in:
// three bytes a byte.
std::string Padded(const std::string& page, std::size_t padding) {
    return page + "<!--" + std::string(padding, ' ') + "-->";
}
constexpr std::size_t kCommentBytes = 7;
constexpr std::size_t kPaddingTreeBytes = 3;

TEST(HtmlNesting, EachBoundAcceptsAPageAtItAndRefusesOnePast) {
    // Each bound's page is tuned by its padding to cost exactly the bound
    // (accepted), then one byte more or less of padding passes it (refused
    // with the bound's line): the work and reopening bounds grow with the
    // page's bytes, the tree's grows with its padding. A bound that moved
    // by one unit, or an allowance that doubled, fails its row: the bounds
    // are written here as the README states them.
    constexpr std::size_t kWorkAllowance = 100'000'000;
    constexpr std::size_t kWorkPerByte = 256;
    constexpr std::size_t kTreeBytes = std::size_t{400} << 20;
    constexpr std::size_t kReopenAllowance = 100'000;
    constexpr std::size_t kBytesPerReopen = 16;
    constexpr std::size_t kReplacedBodyDepth = 1000;
    struct Bound {
        const char* name;
        std::string at;
        std::string past;
        std::string message;
    };
    const std::size_t huge = std::size_t{64} << 20;

    // Work: end tags that search 997 open elements each, about 150 million
    // units, more than the allowance and the page's own bytes allow.
    const std::string searches = Repeat("<span>", 995) + Repeat("</q>", 12'500);
    const std::size_t work = HtmlNesting::Measure(Padded(searches, huge)).work;
    const std::size_t workBytes = (work - kWorkAllowance + kWorkPerByte - 1) / kWorkPerByte;
    const std::size_t workPadding = workBytes - searches.size() - kCommentBytes;

    // Tree: elements just under the bound, and a comment that fills the
    // rest; the title's value, one byte of the tree a byte, makes up what
    // the comment's three bytes a byte cannot. (The comment's buffer counts
    // from its 16th byte on, past the longest tag.)
    constexpr std::size_t kLeastPadding = 16;
    struct TreePage {
        std::string page;
        std::size_t padding;
    };
    auto atTreeBound = [&](const std::string& tag, const std::string& elements) {
        const std::size_t treeBytes =
            HtmlNesting::Measure(Padded("<" + tag + " title=''>" + elements, kLeastPadding))
                .treeBytes;
        EXPECT_LT(treeBytes, kTreeBytes);
        return TreePage{"<" + tag + " title='" +
                            std::string((kTreeBytes - treeBytes) % kPaddingTreeBytes, 't') + "'>" +
                            elements,
                        kLeastPadding + (kTreeBytes - treeBytes) / kPaddingTreeBytes};
    };
    // Flat: elements of six attributes.
    const TreePage flat = atTreeBound("br", Repeat("<br a b c d e f>", 800'000));
    // Deep: divs nested a million deep, a level of them the price of its
    // element and of the level itself at any depth.
    constexpr std::size_t kDivLevelBytes = 128 + 64;
    const TreePage deep = atTreeBound("div", Repeat("<div>", 1'000'000));
    EXPECT_EQ(HtmlNesting::Measure(Padded(Repeat("<div>", 1001), kLeastPadding)).treeBytes -
                  HtmlNesting::Measure(Padded(Repeat("<div>", 1000), kLeastPadding)).treeBytes,
              kDivLevelBytes)
        << "a level of divs costs kNodeBytes and kLevelBytes (128 and 64)";

    // Reopening: each paragraph reopens the 500 bold elements, 150,000 in
    // all; the page's bytes allow one per 16 beyond the fixed allowance.
    const std::string reopening = "<p>" + Numbered("b", 500) + Repeat("</p><p>x", 300);
    const std::size_t reopened = HtmlNesting::Measure(Padded(reopening, huge)).reopened;
    const std::size_t reopenBytes = (reopened - kReopenAllowance) * kBytesPerReopen;
    const std::size_t reopenPadding = reopenBytes - reopening.size() - kCommentBytes;

    // A body that a frameset replaces: 998 spans, html and body.
    const std::string body = Repeat("<span>", kReplacedBodyDepth - 2);
    const std::string frameset = "<frameset><frame src=p1.html></frameset>";

    ASSERT_GT(work, kWorkAllowance + kWorkPerByte * searches.size());
    ASSERT_GT(reopenBytes, reopening.size() + kCommentBytes);
    const std::vector<Bound> bounds = {
        {"kMaxWorkAllowance and kMaxWorkPerByte (100000000 and 256 a byte)",
         Padded(searches, workPadding), Padded(searches, workPadding - 1), kTooMuchWork},
        {"kMaxTreeBytes (400 MiB)", Padded(flat.page, flat.padding),
         Padded(flat.page, flat.padding + 1), kTooLargeATree},
        {"kMaxTreeBytes (400 MiB) on a page nested 1,000,000 deep", Padded(deep.page, deep.padding),
         Padded(deep.page, deep.padding + 1), kTooLargeATree},
        {"kReopenAllowance and kBytesPerReopen (100000 and one per 16 bytes)",
         Padded(reopening, reopenPadding), Padded(reopening, reopenPadding - 1),
         "The HTML page reopens its unclosed formatting elements more than " +
             std::to_string(reopened - 1) + " times (100000 and one per 16 bytes)."},
        {"kMaxReplacedBodyDepth (1000)", body + frameset, "<span>" + body + frameset,
         "The HTML page nests elements more than 1000 deep in a body that a frameset "
         "replaces."},
    };
    test::RunWithDeadline(kDeadline, [&] {
        for (const Bound& b : bounds) {
            SCOPED_TRACE(b.name);
            EXPECT_EQ(Refusal(b.at), "") << "a page exactly at " << b.name << " is refused";
            EXPECT_EQ(Refusal(b.past), b.message) << "a page one past " << b.name;
        }
    });
    // At the bound the estimate is the bound itself.
    EXPECT_EQ(HtmlNesting::Measure(Padded(flat.page, flat.padding)).treeBytes, kTreeBytes);
    EXPECT_EQ(HtmlNesting::Measure(Padded(deep.page, deep.padding)).treeBytes, kTreeBytes);
    EXPECT_EQ(HtmlNesting::Measure(Padded(reopening, reopenPadding)).reopenLimit, reopened);
}

TEST(HtmlNesting, TheTreeEstimateIsNeverShortOfWhatTheParserTakes) {
    // The real page shapes, and pages at the parser's dearest per byte:
    // a parent whose list of children has just doubled (the old list still
    // held), attributes, text between elements, a text or an attribute
    // value gathered whole in a buffer that doubles. The estimate is at
    // least the most the parser's heap held while it built the tree.
    using Shape = bench::HtmlShapes::Shape;
    constexpr std::size_t kShapeBytes = 2 << 20;
    constexpr std::size_t kDoubled = (1 << 18) + 1;  // children of body
    const std::vector<Case> cases = {
        // These two only as large as the work bound lets them.
        {"sloppy teasers", bench::HtmlShapes::Page(Shape::SloppyTeasers, kShapeBytes / 16)},
        {"unclosed fonts", bench::HtmlShapes::Page(Shape::UnclosedFonts, kShapeBytes / 16)},
        {"archive table", bench::HtmlShapes::Page(Shape::ArchiveTable, kShapeBytes)},
        {"archive menu", bench::HtmlShapes::Page(Shape::ArchiveMenu, kShapeBytes)},
        {"script state", bench::HtmlShapes::Page(Shape::ScriptState, kShapeBytes)},
        {"image maps", bench::HtmlShapes::Page(Shape::ImageMaps, kShapeBytes)},
        {"text view", bench::HtmlShapes::Page(Shape::TextView, kShapeBytes)},
        {"plain divs nested 300,000 deep", Repeat("<div>", 300'000)},
        {"tables left open in cells",
         Repeat("<table><tr><td><a href=/a/1.pdf>Headline</a>\n", 40'000)},
        {"void elements in a list just doubled", Repeat("<br>", kDoubled)},
        {"elements of six attributes", Repeat("<br a b c d e f>", kDoubled)},
        {"text between elements", Repeat("x<br>", kDoubled)},
        {"comments", Repeat("<!---->", kDoubled)},
        {"one long text", "<p>" + std::string(kShapeBytes, 'x')},
        {"one long script", "<script>" + std::string(kShapeBytes, 'x') + "</script>"},
        {"one long attribute value", "<a title='" + std::string(kShapeBytes, 'x') + "'>"},
    };
    test::RunWithDeadline(kDeadline, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const HtmlNesting::Estimate estimate = HtmlNesting::Measure(c.html);
            ASSERT_FALSE(estimate.Refused());
            const std::size_t heap = HtmlDocument::Parse(c.html).HeapBytes();
            EXPECT_GE(estimate.treeBytes, heap);
        }
    });
}

}  // namespace
}  // namespace qv::platform::selectors
