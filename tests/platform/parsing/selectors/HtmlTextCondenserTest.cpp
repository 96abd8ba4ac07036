/*
 * Checks that HtmlTextCondenser::Condense shortens the text of an HTML page while the tree the
 * page parses to stays the same. Fixed cases compare the exact condensed output. Every case,
 * hand-picked or generated, also goes through ExpectSameTree, which compares the TreeOutline of
 * the condensed page with that of the original. Generated pages come from a fixed-seed xorshift
 * generator, so each run reads the same 3000 pages.
 */
#include "platform/parsing/selectors/HtmlTextCondenser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/parsing/selectors/TreeOutline.h"

namespace qv::platform::selectors {
namespace {

// Builds both outlines from the same page, one condensed and one not. On a failure it prints the
// case name with both texts, showing where the condenser changed the structure.
void ExpectSameTree(const std::string& name, const std::string& html) {
    const std::string condensed = HtmlTextCondenser::Condense(html);
    EXPECT_EQ(TreeOutline(condensed), TreeOutline(html))
        << name << "\n  page: " << html << "\n  condensed: " << condensed;
}

// Each row pins the exact output and then also checks the tree, so an output that matches but
// alters the parse still fails. The rows show the rule: a word of text keeps its first character
// ("2024" becomes "2"), while tags, attribute values, comments, doctypes and character references
// are copied whole.
TEST(HtmlTextCondenser, CutsEachWordOfTextToItsFirstCharacterAndLeavesMarkupAlone) {
    struct Case {
        const char* name;
        const char* html;
        const char* condensed;
    };
    // The last four rows cover a script holding <!--, foreign content, a select, and a tag left
    // open at the end. Once the condenser meets any of these, it stops cutting and copies the rest
    // of the page unchanged.
    const Case cases[] = {
        {"words of text", "<p class=\"lead x\">Lorem ipsum, dolor 2024 sit.</p>",
         "<p class=\"lead x\">L i, d 2 s.</p>"},
        {"character references keep their names", "<p>AT&amp;T &notit; &#x41;BC &#1234;5</p>",
         "<p>A&amp;T &notit; &#x41;B &#1234;5</p>"},
        {"white space kept as it is", "<pre>\n\n  two  \t words\r\n</pre>",
         "<pre>\n\n  t  \t w\r\n</pre>"},
        {"attribute values whole, quoted or not",
         "<a href='x y.pdf' title=\"a > b\" data-x=plain>Read more</a>",
         "<a href='x y.pdf' title=\"a > b\" data-x=plain>R m</a>"},
        {"comments, doctype and bogus comments whole",
         "<!DOCTYPE html PUBLIC \"x\"><!-- some words --><?php echo words ?><!bogus words>Text",
         "<!DOCTYPE html PUBLIC \"x\"><!-- some words --><?php echo words ?><!bogus words>T"},
        {"end tag names whole, and a < of the text", "<b>bold</b> 3 <4 items</b >",
         "<b>b</b> 3 <4 i</b >"},
        {"raw text cut, its end tag found",
         "<script>var edition = 1;</script><title>Daily news</title>",
         "<script>v e = 1;</script><title>D n</title>"},
        {"a script holding <!-- copied from there on",
         "<p>Some text</p><script><!-- var x --></script><p>More text</p>",
         "<p>S t</p><script><!-- var x --></script><p>More text</p>"},
        {"foreign content copied from there on", "<p>Some text</p><svg><title>Plain words</title>",
         "<p>S t</p><svg><title>Plain words</title>"},
        {"a select copied from there on", "<p>Some text</p><select><option>First one</select>",
         "<p>S t</p><select><option>First one</select>"},
        {"a tag the markup ends in copied", "<p>Some text</p><a href='never closed>More words",
         "<p>S t</p><a href='never closed>More words"},
    };
    for (const Case& c : cases) {
        // Both checks run for every row, so a row that fails the exact output still reports
        // whether its tree is kept.
        EXPECT_EQ(HtmlTextCondenser::Condense(c.html), c.condensed) << c.name;
        ExpectSameTree(c.name, c.html);
    }
}

// Pages whose tree hangs on where a text is, whether it is white space,
// and on how the tokenizer reads tags, comments and raw text.
TEST(HtmlTextCondenser, LeavesTheTreeOfTrickyPagesAsItWas) {
    // No expected output is given here; only the tree is compared. Each page depends on whether a
    // text node exists, whether it is only white space, or whether the tokenizer reads it as a
    // tag, a comment or raw text. The NUL case is built with an explicit length of 27, the whole
    // literal, so the embedded \0 and the bytes after it stay in the string.
    const std::pair<const char*, std::string> cases[] = {
        {"text before the doctype makes quirks", "words <!DOCTYPE html><p>text<table>x"},
        {"text in the head closes it", "<html><head>  <title>t</title> words <meta name=a>"},
        {"white space in the head stays there", "<html><head>   \n <meta name=a></head>"},
        {"text in a table is fostered",
         "<table>  <tr> words <td>cell text</td></tr> more </table>"},
        {"white space in a table stays", "<table>  \n <tr><td>x</td></tr></table>"},
        {"column groups", "<table><colgroup> <col> words <col></colgroup></table>"},
        {"text after the body", "<body>x</body> words </html> more words"},
        {"a line feed after pre", "<pre>\nwords</pre><textarea>\n</textarea><listing>\n</listing>"},
        {"empty and non-empty", "<p> </p><p>x</p><p>&#32;</p><p>&nbsp;</p><p><!-- c --></p>"},
        {"formatting elements reopened", "<p><b><i>some words</p> reopened words <p>x</b>y</i>"},
        {"quotes and > in attribute values", "<a title='x > y' b=\"p ' q\" c=d>link words</a>"},
        {"a quote in an attribute name", "<a x\"y=1 z'=\"w >\">inside words</a>"},
        {"self-closing and slashes", "<br/><img src=a.png/ alt=x/>words<a/b/c>more</a>"},
        {"end tags with attributes", "<p>one</p class=\"x > y\">two words"},
        {"comment endings", "<!--> words <!---> words <!-- a --!> words <!-- -- --> words"},
        {"unfinished comment", "<p>words <!-- never ends words"},
        {"bogus comments", "<? words > words </3 words> words </> words <!x words> words"},
        {"raw text with tags inside", "<title><b>not bold</b></title><style>p > a { x }</style>"},
        {"raw text end tags", "<textarea></textareax></textarea >text</textarea>words"},
        {"a raw text that never ends", "<xmp>some words <p>no end"},
        {"script with < and </", "<script>if (a < b) x = '</p>'; y</script><p>words</p>"},
        {"script with escapes", "<script><!--<script></script>words</script>--></script>words"},
        {"noscript parsed as markup", "<noscript><p>some words</p></noscript><p>x</p>"},
        {"iframe, noembed, noframes",
         "<iframe><p>a b</iframe><noembed>c d</noembed><noframes>e</noframes>"},
        {"svg and math",
         "<svg><title>t</title><script>a<b>c</script></svg><math><mi>x y</mi></math>"},
        {"cdata", "<svg><![CDATA[ words <p> ]]></svg><![CDATA[ x ]]>words"},
        {"select", "<select><title>x</title><option>words<textarea>y</textarea>"},
        {"frameset", "<frameset> words <frame> </frameset> more <noframes>x</noframes>"},
        {"plaintext", "<plaintext>words <p>not a tag"},
        {"template", "<template><tr><td>words</td></tr></template><p>x</p>"},
        {"character references", "<p>&amp &ampx &notin; &#X41;bc &#65 &#x; &;words</p>"},
        {"references to white space", "<table>&Tab;&NewLine;<tr><td>x</table><p>&Tab;</p>"},
        {"NUL, CR and bytes beyond ASCII",
         std::string("<p>a\0b c\r\nd \xC3\xA9words \xFF\xFEx</p>", 27)},
        {"isindex", "<isindex prompt='some words'>"},
        {"a tag the markup ends in", "<p>words</p><a href=x"},
    };
    for (const auto& [name, html] : cases) ExpectSameTree(name, html);
}

// Pages made of random pieces of markup, each read both ways.
TEST(HtmlTextCondenser, LeavesTheTreeOfGeneratedPagesAsItWas) {
    // The pieces mix tags, end tags, text, white space, stray quotes, bare < and >, and half
    // comments. Joining them gives unbalanced and unusual markup that the hand-written cases may
    // miss.
    const char* const pieces[] = {
        "<p>",         "</p>",
        "<b>",         "</b>",
        "<i>",         "</i>",
        "<table>",     "</table>",
        "<tr>",        "<td>",
        "</td>",       "<div class=x>",
        "</div>",      "<a href='x y'>",
        "</a>",        "<ul><li>",
        "<li>",        "<br>",
        " ",           "\n",
        "words",       "two words",
        "x",           "&amp;",
        "&notit;",     "&#65;",
        "<",           ">",
        "<!-- c -->",  "<!--",
        "-->",         "--!>",
        "<title>",     "</title>",
        "<script>",    "</script>",
        "<style>",     "</style>",
        "<textarea>",  "</textarea>",
        "<head>",      "</head>",
        "<body>",      "</body>",
        "<html>",      "<!DOCTYPE html>",
        "'",           "\"",
        "<a title=\"", "=",
        "/",           "<template>",
        "</template>", "<colgroup>",
        "<frameset>",  "<select>",
        "<svg>",       "<caption>",
        "<h1>",        "<form>",
    };
    constexpr std::size_t kPieces = sizeof pieces / sizeof pieces[0];
    // A fixed seed makes every run build the same pages, so a failing page number can be
    // reproduced.
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    // One xorshift64 step with shifts of 13, 7 and 17. The state must not be zero, since a zero
    // state stays zero.
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int page = 0; page < 3000; ++page) {
        std::string html;
        // Each page gets between 1 and 24 pieces, because next() % 24 gives 0 to 23.
        const std::size_t count = 1 + next() % 24;
        for (std::size_t i = 0; i < count; ++i) html += pieces[next() % kPieces];
        ExpectSameTree("generated page " + std::to_string(page), html);
        // Stops at the first failing page, so one fault does not print up to 3000 similar
        // failures.
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace qv::platform::selectors
