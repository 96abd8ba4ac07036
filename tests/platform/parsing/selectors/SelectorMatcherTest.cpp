/*
 * Runs selectors against small HTML pages and compares the ids of the selected elements, in order,
 * with expected lists. Each page is parsed with HtmlDocument::Parse, each selector with
 * SelectorList::Parse, and SelectorMatcher::Select returns the matches. SelectIds turns those
 * matches into ids. ExpectSelections runs a table of named cases against one page. The tests cover
 * result order and duplicates, HTML case rules, namespaces, template contents, :empty, :lang,
 * escapes and :not. They also cover very deep pages, single-element Matches, and how HtmlDocument
 * reads broken and large input.
 */
#include "platform/parsing/selectors/SelectorMatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/SelectorList.h"

namespace qv::platform::selectors {
namespace {

using Ids = std::vector<std::string>;

// The ids of the selected elements in the order given ("-" for none).
Ids SelectIds(const std::string& html, const std::string& selector) {
    const HtmlDocument document = HtmlDocument::Parse(html);
    Ids ids;
    for (const Element& element :
         SelectorMatcher::Select(document, SelectorList::Parse(selector))) {
        // An element without an id still yields an entry, so counts and order are still checked; a
        // "-" in an expected list therefore means an id-less element.
        ids.emplace_back(element.Attribute("id").value_or("-"));
    }
    return ids;
}

// The name only labels failures; expected holds ids in document order, so a case also fails on
// wrong order or a repeated element.
struct Case {
    const char* name;
    const char* selector;
    Ids expected;
};

void ExpectSelections(const std::string& html, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // The page is parsed again for every case inside SelectIds, so cases cannot affect each
        // other.
        SCOPED_TRACE(std::string(c.name) + ": " + c.selector);
        EXPECT_EQ(SelectIds(html, c.selector), c.expected);
    }
}

TEST(SelectorMatcher, ResultsAreInDocumentOrderAndEachOnce) {
    const std::string html =
        "<div id=a><span id=b><span id=c></span></span></div><p id=d><span id=e></span></p>";
    // Expected lists follow the page, not the selector list: "span, p, div" gives a, b, c, d, e. A
    // span matched by several selectors in the list still appears once.
    ExpectSelections(
        html,
        {
            {"list order is not result order", "span, p, div", {"a", "b", "c", "d", "e"}},
            {"an element matched twice comes once", "span, div span, span span", {"b", "c", "e"}},
            {"child without blanks", "div>span", {"b"}},
            {"next sibling without blanks", "div+p", {"d"}},
            {"subsequent sibling", "div~*", {"d"}},
            {"descendant through levels", "div span", {"b", "c"}},
            {"no match", "table", {}},
        });
}

TEST(SelectorMatcher, CaseRulesOfHtml) {
    const std::string html =
        "<div id=Top class='Lead news' title='' lang=EN-gb>"
        "<input id=i type=TEXT><a id=l hreflang=EN href=x title=Main></a></div>";
    // Only the = operator matches an empty value; ^=, *= and ~= with '' match nothing. [type=text]
    // matches TEXT without a flag, while the s flag turns that off; :lang(en) reaches i and l
    // through Top's EN-gb.
    ExpectSelections(html, {
                               {"element names ignore case", "DIV", {"Top"}},
                               {"attribute names ignore case", "[TITLE]", {"Top", "l"}},
                               {"ids keep case", "#top", {}},
                               {"ids match exactly", "#Top", {"Top"}},
                               {"classes keep case", ".lead", {}},
                               {"classes match exactly", ".Lead.news", {"Top"}},
                               {"values keep case by default", "[title=main]", {}},
                               {"the i flag ignores case", "[title=main i]", {"l"}},
                               {"type ignores case by HTML's rule", "[type=text]", {"i"}},
                               {"the s flag keeps case", "[type=text s]", {}},
                               {"hreflang ignores case", "[hreflang|=en]", {"l"}},
                               {"empty value present", "[title='']", {"Top"}},
                               {"empty value with ^=", "[title^='']", {}},
                               {"empty value with *=", "[title*='']", {}},
                               {"empty value with ~=", "[class~='']", {}},
                               {"lang ranges ignore case", ":lang(en)", {"Top", "i", "l"}},
                           });
}

TEST(SelectorMatcher, ForeignElementsAndNamespacedAttributes) {
    const std::string html =
        "<svg id=s viewBox='0 0 1 1'><foreignObject id=f></foreignObject>"
        "<a id=sa xlink:href='#x'></a></svg><a id=h href=y></a>";
    // The SVG a carries xlink:href, which is in a namespace, so plain [href] and [|href] see only
    // h, while [*|href] sees both. :link skips sa because it is not an HTML a.
    ExpectSelections(html, {
                               {"SVG names keep their case", "foreignObject", {"f"}},
                               {"a lower-cased SVG name does not match", "foreignobject", {}},
                               {"SVG attribute names keep their case", "[viewBox]", {"s"}},
                               {"lower-cased SVG attribute", "[viewbox]", {}},
                               {"type a covers both namespaces", "a", {"sa", "h"}},
                               {"href means no namespace", "[href]", {"h"}},
                               {"any namespace", "[*|href]", {"sa", "h"}},
                               {"explicit no namespace", "[|href]", {"h"}},
                               {"elements always have a namespace", "|a", {}},
                               {"any element namespace", "*|a", {"sa", "h"}},
                               {"link needs an HTML a with href", ":link", {"h"}},
                           });
}

TEST(SelectorMatcher, TemplateContentsAreNotSearched) {
    EXPECT_EQ(SelectIds("<template id=t><a id=in href=x></a></template><a id=out href=y></a>",
                        "a, template"),
              (Ids{"t", "out"}));
    // The template counts as :empty because its p lives in the template's contents, not among its
    // children.
    EXPECT_EQ(SelectIds("<template id=t><p>x</p></template>", "template:empty"), (Ids{"t"}));
}

TEST(SelectorMatcher, EmptyIgnoresCommentsAndBlanks) {
    // A comment or white space alone leaves a p empty; text (c) or a child element (d) does not.
    EXPECT_EQ(SelectIds("<p id=a><!-- c --></p><p id=b> \n </p><p id=c>x</p><p id=d><b></b></p>",
                        "p:empty"),
              (Ids{"a", "b"}));
}

TEST(SelectorMatcher, LanguageFallsBackToTheContentLanguagePragma) {
    const std::string html =
        "<html><head><meta http-equiv=Content-Language content=' de-AT '></head><body>"
        "<p id=a></p><div lang=en><p id=b></p></div><p id=c lang=''></p></body></html>";
    ExpectSelections(html, {
                               {"the pragma's language", "p:lang(de)", {"a"}},
                               {"an ancestor's lang", "p:lang(en)", {"b"}},
                               {"lang='' means unknown", "p:lang(de-AT), p:lang(x)", {"a"}},
                           });
    EXPECT_EQ(
        SelectIds("<meta http-equiv=content-language content='de, en'><p id=a></p>", "p:lang(de)"),
        (Ids{}));
}

TEST(SelectorMatcher, EscapesInSelectors) {
    const std::string html =
        "<p id=123 class='a.b c:d'></p><p id=q data-x='say \"hi\"'></p><p "
        "id='\xC3\xA9t\xC3\xA9'></p>";
    // A hex escape ends at the following space, so "\31 23" is the digit 1 followed by 23. Hex
    // digits ignore case, so \e9 and \E9 give the same character.
    ExpectSelections(html, {
                               {"hex escape of a digit", "#\\31 23", {"123"}},
                               {"escaped punctuation", ".a\\.b.c\\:d", {"123"}},
                               {"escaped quote in a string", "[data-x=\"say \\\"hi\\\"\"]", {"q"}},
                               {"non-ASCII name", "#\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},
                               {"hex escape of non-ASCII", "#\\e9t\\E9", {"\xC3\xA9t\xC3\xA9"}},
                           });
}

TEST(SelectorMatcher, NotTakesASelectorList) {
    const std::string html = "<div id=a><p id=b class=x></p><p id=c></p><span id=d></span></div>";
    // Inside :not() each complex selector is tested against the element itself, so "div > .x"
    // excludes b, and a double :not() gives back p.
    ExpectSelections(html, {
                               {"list of compounds", "div > :not(p.x, span)", {"c"}},
                               {"complex selector inside", "p:not(div > .x)", {"c"}},
                               {"nested", "div > :not(:not(p))", {"b", "c"}},
                           });
}

TEST(SelectorMatcher, DeepPagesAndLongChainsFinish) {
    // Deep enough that recursive walks would exhaust the stack under the
    // sanitizers; the descendant chain would take forever if every choice
    // of ancestors were tried.
    constexpr int kDepth = 3000;
    // 3000 nested divs with one i as the innermost element.
    std::string html;
    for (int i = 0; i < kDepth; ++i) html += "<div>";
    html += "<i id=leaf></i>";
    EXPECT_EQ(SelectIds(html, "div div div div div div div div div div div div i"), (Ids{"leaf"}));
    // The chain has no span ancestor, so the result must be empty rather than a timeout.
    EXPECT_EQ(SelectIds(html, "span div div div div div div div div div div div div i"), (Ids{}));
    // Each div has only one child element, so "div ~ div" never holds at any depth.
    EXPECT_EQ(SelectIds(html, "body > div > div ~ div i"), (Ids{}));
}

TEST(SelectorMatcher, MatchesTestsOneElement) {
    const HtmlDocument document = HtmlDocument::Parse("<ul><li id=a></li><li id=b></li></ul>");
    const auto items = SelectorMatcher::Select(document, SelectorList::Parse("li"));
    ASSERT_EQ(items.size(), 2u);
    const SelectorList last = SelectorList::Parse("ul > li:last-child");
    // Matches tests one given element against the list without searching; the first li fails
    // :last-child.
    EXPECT_FALSE(SelectorMatcher::Matches(items[0], last));
    EXPECT_TRUE(SelectorMatcher::Matches(items[1], last));
    // The page had no html tag, yet the document element is html, because the parser supplies it.
    EXPECT_EQ(document.DocumentElement().LocalName(), "html");
}

TEST(HtmlDocument, ReadsBrokenAndHostileText) {
    // Truncated markup, NUL characters, invalid UTF-8 and character references.
    const std::string html = std::string("<p id=a title='x") + '\0' +
                             "y' data-v='&amp;&lt;&#x41;&copy'>\xFF\xFE<a id=b href='x'>\xC3<b";
    const HtmlDocument document = HtmlDocument::Parse(html);
    const auto elements = SelectorMatcher::Select(document, SelectorList::Parse("[id]"));
    ASSERT_EQ(elements.size(), 2u);
    // The NUL inside the value comes back as the replacement character U+FFFD.
    EXPECT_EQ(elements[0].Attribute("title"), "x\xEF\xBF\xBDy");
    // References are decoded, including &copy without its semicolon, which becomes ©.
    EXPECT_EQ(elements[0].Attribute("data-v"), "&<A\xC2\xA9");
    // An absent attribute gives nullopt, not an empty string.
    EXPECT_EQ(elements[0].Attribute("missing"), std::nullopt);
}

TEST(HtmlDocument, LargePagesKeepEveryElement) {
    // Enough elements to take the parse arena through many blocks,
    // read from a copy and from the caller's text.
    constexpr std::size_t kLinks = 50000;
    std::string html = "<ul>";
    for (std::size_t i = 0; i < kLinks; ++i) {
        const std::string n = std::to_string(i);
        html += "<li><a id=a" + n + " href='p" + n + ".pdf'>Page " + n + "</a></li>\n";
    }
    html += "</ul>";
    // Both parse modes read the same text; html stays alive across the loop, so the borrowed
    // document can refer to it.
    for (const bool borrowed : {false, true}) {
        const HtmlDocument document =
            borrowed ? HtmlDocument::ParseBorrowed(html) : HtmlDocument::Parse(html);
        const auto links =
            SelectorMatcher::Select(document, SelectorList::Parse("li > a[href$='.pdf']"));
        ASSERT_EQ(links.size(), kLinks) << "borrowed: " << borrowed;
        for (std::size_t i = 0; i < kLinks; ++i) {
            // ASSERT stops at the first wrong link instead of reporting up to 50000 failures;
            // matching hrefs by index also proves document order.
            ASSERT_EQ(links[i].Attribute("href"), "p" + std::to_string(i) + ".pdf") << i;
        }
    }
}

}  // namespace
}  // namespace qv::platform::selectors
