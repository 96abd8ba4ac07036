/*
 * Checks HtmlDocument::Parse, which keeps of each text only the part that can still change the
 * tree, against a parse that keeps every character. Outline renders a tree with text contents left
 * out, so the two trees can match even though their texts differ, while Texts shows exactly which
 * characters HtmlDocument kept. One test pins those kept texts page by page, and one pins the
 * decoding of quoted attribute values. Two more compare outlines against FullParse, for
 * hand-written pages and for generated ones.
 */
#include "platform/parsing/selectors/HtmlDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/parsing/selectors/GeneratedPages.h"
#include "platform/parsing/selectors/GumboTree.h"
#include "platform/parsing/selectors/ParseHeap.h"

namespace qv::platform::selectors {
namespace {

// Child nodes as a walk of the whole tree sees them: a template's contents
// too.
const GumboVector* AllChildren(const GumboNode* node) {
    // Templates are read straight from the element's children vector. Every other node goes to
    // GumboTree::Children, and the callers take a null result as a node with nothing below it.
    if (node->type == GUMBO_NODE_TEMPLATE) return &node->v.element.children;
    return GumboTree::Children(node);
}

// Returns true for the five characters HTML counts as white space, and for an empty string, which
// has no other characters.
bool IsBlank(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\f' && *c != '\r') return false;
    }
    return true;
}

// The tree as our code reads it: the document's quirks mode, each element's
// namespace, name, the tag as written and its attributes in order, each
// text's kind and whether it is white space only (what :empty asks); the
// text itself left out. Walked with a stack of its own.
std::string Outline(const GumboNode* document) {
    std::string out;
    std::vector<std::pair<const GumboNode*, int>> stack{{document, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        out += std::string(static_cast<std::size_t>(depth), ' ');
        switch (node->type) {
            case GUMBO_NODE_DOCUMENT:
                out += "#document quirks=" + std::to_string(node->v.document.doc_type_quirks_mode);
                break;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const GumboElement& element = node->v.element;
                out += "<" + std::to_string(element.tag_namespace) + ":" +
                       gumbo_normalized_tagname(element.tag) + " as '" +
                       std::string(element.original_tag.data, element.original_tag.length) + "'";
                for (unsigned int i = 0; i < element.attributes.length; ++i) {
                    const auto* attribute =
                        static_cast<GumboAttribute*>(element.attributes.data[i]);
                    out += " " + std::to_string(attribute->attr_namespace) + ":" + attribute->name +
                           "=\"" + attribute->value + "\"";
                }
                out += ">";
                break;
            }
            case GUMBO_NODE_WHITESPACE:
                out += "#white-space";
                break;
            case GUMBO_NODE_TEXT:
                out += IsBlank(node->v.text.text) ? "#text blank" : "#text";
                break;
            case GUMBO_NODE_CDATA:
                out += IsBlank(node->v.text.text) ? "#cdata blank" : "#cdata";
                break;
            case GUMBO_NODE_COMMENT:
                out += "#comment";
                break;
        }
        out += '\n';
        // Children are pushed last first so that the first child is popped next, which keeps the
        // lines in document order.
        const GumboVector* children = AllChildren(node);
        if (children == nullptr) continue;
        for (unsigned int i = children->length; i > 0; --i) {
            stack.emplace_back(GumboTree::Child(*children, i - 1), depth + 1);
        }
    }
    return out;
}

// The texts of the tree in document order, "|" between them.
std::string Texts(const GumboNode* document) {
    std::string out;
    std::vector<const GumboNode*> stack{document};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
            node->type == GUMBO_NODE_CDATA) {
            // The separator goes before every piece but the first, so a page with one text has no
            // |.
            if (!out.empty()) out += '|';
            out += node->v.text.text;
        }
        const GumboVector* children = AllChildren(node);
        if (children == nullptr) continue;
        for (unsigned int i = children->length; i > 0; --i) {
            stack.push_back(GumboTree::Child(*children, i - 1));
        }
    }
    return out;
}

// The parser with every character of the text kept, as it parses for
// other callers; its tree is freed with the heap, as HtmlDocument frees its
// own.
class FullParse {
  public:
    // The default options are copied with only the allocator, deallocator and userdata changed, so
    // the heap receives every block of the tree. Userdata points at heap_, which is constructed
    // before this body runs.
    explicit FullParse(const std::string& html) {
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &ParseHeap::Allocate;
        options.deallocator = &ParseHeap::Release;
        options.userdata = &heap_;
        output_ = gumbo_parse_with_options(&options, html.data(), html.size());
    }

    const GumboNode* DocumentNode() const { return output_->document; }

  private:
    // The heap owns every block of the tree, so the nodes DocumentNode returns are valid only
    // while this FullParse lives.
    ParseHeap heap_;
    GumboOutput* output_ = nullptr;
};

// Both parses run on the same page. On a mismatch the message also lists what HtmlDocument kept of
// each text, which the outlines leave out.
void ExpectTreeOfFullParse(const std::string& name, const std::string& html) {
    const HtmlDocument document = HtmlDocument::Parse(html);
    const FullParse full(html);
    EXPECT_EQ(Outline(document.DocumentNode()), Outline(full.DocumentNode()))
        << name << "\n  page: " << html << "\n  texts read: " << Texts(document.DocumentNode());
}

// What the parser keeps of each text shows that it skips the rest of a run
// once the run can no longer change the tree, and where it does not.
TEST(HtmlDocument, KeepsOfEachTextOnlyWhatCanStillChangeTheTree) {
    // texts is the expected result of Texts on HtmlDocument's tree: the pieces of kept text joined
    // by |.
    struct Case {
        const char* name;
        std::string html;
        const char* texts;
    };
    // The expected strings trace the skipping. In AT&amp;T and &#65;BC only A is kept, and the
    // references after it are skipped with the run. In the CR case a is kept, then CR LF and the
    // lone CR each read as one line feed. The NUL page is built with its length, 12, so the NUL
    // stays inside the string.
    const Case cases[] = {
        {"in body, up to the first letter", "<p>Lorem ipsum dolor</p>", "L"},
        {"white space before it kept", "<p> \n\t Lorem ipsum</p>", " \n\t L"},
        {"character references in the run skipped with it", "<p>AT&amp;T and &#65;BC</p>", "A"},
        {"a character reference that begins the run read", "<p>&amp;T and &lt;</p>", "&"},
        {"a reference to white space read before the run", "<p>&#32;&Tab;x &amp; y</p>", " \tx"},
        {"a reference in a title skipped", "<title>a &amp; b</title>", "a"},
        {"each tag read", "<p>one <b>two</b> three</p>", "o|t| t"},
        {"a NUL read and dropped", std::string("<p>ab\0cd</p>", 12), "ac"},
        {"CR LF read as one line feed", "<p>ab\r\ncd\ref</p>", "a\n\n"},
        {"text before any tag", "Some text<p>x</p>", "S|x"},
        {"in a cell", "<table><tr><td>Cell text</td></tr></table>", "C"},
        {"in a caption", "<table><caption>Caption text</caption></table>", "C"},
        {"in a template", "<template>Template text</template>", "T"},
        {"in a title and a textarea", "<title>Daily news</title><textarea>\nSome text</textarea>",
         "D|S"},
        {"in a script and a style", "<script>var a = 1;</script><style>p { x }</style>", "v|p"},
        {"after plaintext, where < is text", "<plaintext>Plain text <p>", "P<"},
        {"in a table, whole", "<table>Fostered text<tr><td>x</td></tr></table>", "Fostered text|x"},
        {"in a select, whole", "<select><option>First option</select>", "First option"},
        {"in foreign content, whole", "<svg><text>Vector text</text></svg>", "Vector text"},
        {"in CDATA, whole", "<svg><![CDATA[Data text]]></svg>", "Data text"},
        {"in a script's escape, whole", "<script><!-- a b --></script>", "<!-- a b -->"},
    };
    // Each page is also compared with the full parse, so a page whose kept text is right but whose
    // tree differs still fails.
    for (const Case& c : cases) {
        const HtmlDocument document = HtmlDocument::Parse(c.html);
        EXPECT_EQ(Texts(document.DocumentNode()), c.texts) << c.name;
        ExpectTreeOfFullParse(c.name, c.html);
    }
}

// The value of the attribute v of the page's first p element.
std::string ValueOfFirstP(const HtmlDocument& document) {
    std::vector<const GumboNode*> stack{document.DocumentNode()};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        // IsElement is checked first, so IsHtml is asked only of elements.
        if (GumboTree::IsElement(node) && GumboTree::IsHtml(node, GUMBO_TAG_P)) {
            const char* value = GumboTree::AttributeValue(node, "v");
            return value != nullptr ? value : "(none)";
        }
        const GumboVector* children = AllChildren(node);
        if (children == nullptr) continue;
        for (unsigned int i = children->length; i > 0; --i) {
            stack.push_back(GumboTree::Child(*children, i - 1));
        }
    }
    return "(no p)";
}

// Quoted attribute values are read a run of plain characters at a time;
// each character that ends such a run is read as the standard says.
TEST(HtmlDocument, ReadsQuotedAttributeValuesCharacterByCharacter) {
    struct Case {
        const char* name;
        std::string html;
        std::string value;
    };
    // NUL bytes, bytes that are not valid UTF-8 and control characters are expected as EF BF BD,
    // the UTF-8 form of U+FFFD. The literals are split after each hex escape because a following
    // hex letter such as b would otherwise be read into the escape.
    const Case cases[] = {
        {"plain", "<p v=\"a b/c?d=e#f\">", "a b/c?d=e#f"},
        {"plain in single quotes", "<p v='a b/c?d=e#f'>", "a b/c?d=e#f"},
        {"empty", "<p v=\"\">", ""},
        {"the other quote", "<p v=\"it's\"><p v='say \"hi\"'>", "it's"},
        {"the other quote, single", "<p v='say \"hi\"'>", "say \"hi\""},
        {"character references", "<p v=\"x&amp;y&lt;z &#65;&#x42; &notit; &not=\">",
         "x&y<z AB &notit; &not="},
        {"character references, single", "<p v='a&amp;b&gt'>", "a&b>"},
        {"tab, line feed, CR LF and CR", "<p v=\"a\tb\nc\r\nd\re\">", "a\tb\nc\nd\ne"},
        {"NUL", std::string("<p v=\"a\0b\">", 12),
         "a\xEF\xBF\xBD"
         "b"},
        {"beyond ASCII", "<p v='\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80'>",
         "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"invalid UTF-8",
         "<p v=\"a\xFF"
         "b\xE2<\">",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD<"},
        {"control characters",
         "<p v=\"a\x01"
         "b\x7F"
         "c\x1F\">",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"
         "c\xEF\xBF\xBD"},
        {"a value the page ends in", "<p v=\"abc", "(no p)"},
        {"> and < inside", "<p v=\"a>b<c\">", "a>b<c"},
    };
    // Only the value is checked here; the tree of these pages is not compared with a full parse.
    for (const Case& c : cases) {
        const HtmlDocument document = HtmlDocument::Parse(c.html);
        EXPECT_EQ(ValueOfFirstP(document), c.value) << c.name;
    }
}

// Pages whose tree hangs on where a text is, whether it is white space, and
// on how the tokenizer reads tags, comments and raw text.
TEST(HtmlDocument, BuildsTheTreeOfAFullParseForTrickyPages) {
    // Each page is chosen so that the tree depends on a text: where it falls, whether it is white
    // space, or where raw text and comments end. The NUL page carries its length, 42, so every
    // embedded NUL stays in the string.
    const std::pair<const char*, std::string> cases[] = {
        {"text before the doctype makes quirks", "words <!DOCTYPE html><p>text<table>x"},
        {"text in the head closes it", "<html><head>  <title>t</title> words <meta name=a>"},
        {"white space in the head stays there", "<html><head>   \n <meta name=a></head>"},
        {"text in head noscript", "<head><noscript> words <meta name=a></noscript>x"},
        {"text after the head", "<head></head> words <link rel=a>"},
        {"text in a table is fostered",
         "<table>  <tr> words <td>cell text</td></tr> more </table>"},
        {"white space in a table stays", "<table>  \n <tr><td>x</td></tr></table>"},
        {"table text of references", "<table>&#32;&#x20;<tr>&#32;x<td>y</table>"},
        {"column groups", "<table><colgroup> <col> words <col></colgroup></table>"},
        {"table body and row", "<table><tbody> words <tr> more words <td>x y</td></tr></table>"},
        {"cell and caption", "<table><caption>a b<td>c d</td></table><p>e f"},
        {"select in a table", "<table><tr><td><select><option>a b</select>c d</td></tr></table>"},
        {"a table inside a formatting element", "<b><table><i>words</i><tr><td>x</table>y z"},
        {"text after the body", "<body>x</body> words </html> more words"},
        {"white space after the body", "<body>x</body> \n </html> \n"},
        {"text after the body before a comment", "<p>a b</body>\n c d<!-- e --><p>f"},
        {"a line feed after pre",
         "<pre>\nwords</pre><textarea>\n</textarea><listing>\n</listing><pre>\n\nx y</pre>"},
        {"CR LF after pre", "<pre>\r\nwords</pre><textarea>\r\nx y</textarea><pre>\rz</pre>"},
        {"empty and non-empty",
         "<p> </p><p>x</p><p>&#32;</p><p>&nbsp;</p><p><!-- c --></p><p>&#32;x y</p>"},
        {"formatting elements reopened", "<p><b><i>some words</p> reopened words <p>x</b>y</i>"},
        {"formatting elements reopened after a run", "<b><p>a b</b>c d<i>e f</p>g h<p>i j</i>k l"},
        {"frameset after text", "<div>some words</div><frameset><frame></frameset>"},
        {"frameset after white space", "<body> &#32;\n<frameset><frame></frameset>"},
        {"frameset after a title", "<body><title>some words</title><frameset></frameset>"},
        {"frameset", "<frameset> words <frame> </frameset> more <noframes>x y</noframes>"},
        {"after frameset", "<frameset></frameset> a b </html> c d"},
        {"quotes and > in attribute values", "<a title='x > y' b=\"p ' q\" c=d>link words</a>"},
        {"self-closing and slashes", "<br/><img src=a.png/ alt=x/>words<a/b/c>more</a>"},
        {"end tags with attributes", "<p>one</p class=\"x > y\">two words"},
        {"comment endings", "<!--> words <!---> words <!-- a --!> words <!-- -- --> words"},
        {"unfinished comment", "<p>words <!-- never ends words"},
        {"bogus comments", "<? words > words </3 words> words </> words <!x words> words"},
        {"< in text", "<p>a < b <3 c <=d</p>e <"},
        {"raw text with tags inside", "<title><b>not bold</b></title><style>p > a { x }</style>"},
        {"raw text end tags",
         "<textarea>a b</textareax>c d</textarea >text</textarea>words <title>a </t b</title>"},
        {"a raw text that never ends", "<xmp>some words <p>no end"},
        {"script with < and </", "<script>if (a < b) x = '</p>'; y</script><p>words</p>"},
        {"script with escapes", "<script><!--<script></script>words</script>--></script>words"},
        {"script escape after text", "<script>var x; <!-- y --> z</script>a b"},
        {"noscript parsed as markup", "<noscript><p>some words</p></noscript><p>x</p>"},
        {"iframe, noembed, noframes",
         "<iframe><p>a b</iframe><noembed>c d</noembed><noframes>e</noframes>"},
        {"svg and math",
         "<svg><title>t u</title><script>a<b>c</script></svg><math><mi>x y</mi></math>"},
        {"integration points",
         "<svg><foreignObject>a b<p>c d</p></foreignObject><desc>e f</desc></svg>"
         "<math><annotation-xml encoding='text/html'>g h<p>i j</p></annotation-xml></math>"},
        {"text breaking out of foreign content", "<svg>a b<p>c d</p>e f</svg>g h"},
        {"cdata", "<svg><![CDATA[ words <p> ]]></svg><![CDATA[ x ]]>words"},
        {"blank cdata", "<svg><![CDATA[   ]]></svg><math><mi><![CDATA[\t]]></mi></math>"},
        {"select", "<select><title>x</title><option>words<textarea>y</textarea>"},
        {"plaintext", "<plaintext>words <p>not a tag"},
        {"template", "<template><tr><td>words</td></tr></template><p>x</p>"},
        {"template text", "<template>a b<td>c d</td>e f</template>"},
        {"character references", "<p>&amp &ampx &notin; &#X41;bc &#65 &#x; &;words</p>"},
        {"references of two code points", "<p>a&NotEqualTilde;b c&nvlt;d e</p>"},
        {"references to white space", "<table>&Tab;&NewLine;<tr><td>x</table><p>&Tab;</p>"},
        {"NULs", std::string("<p>a\0b c\0</p>\0<table>\0x<tr><td>\0 y</table>", 42)},
        {"CR and CR LF", "<p>a\rb\r\nc\n\rd</p>\r\n<table>\r\n<tr>\r<td>e\r\nf</table>"},
        {"bytes beyond ASCII", "<p>\xC3\xA9words \xFF\xFEx y\xE2<b>z \xF0\x9F\x98\x80</b></p>"},
        {"tabs and form feeds", "<p>\ta\tb\fc</p><pre>\t\fx</pre>"},
        {"isindex", "<isindex prompt='some words'>"},
        {"a tag the markup ends in", "<p>words</p><a href=x"},
        {"text that ends the page", "<p>some words"},
    };
    // Each case runs both parses, and EXPECT_EQ continues after a mismatch, so every case is
    // reported.
    for (const auto& [name, html] : cases) ExpectTreeOfFullParse(name, html);
}

// Pages made of random pieces of markup and text.
TEST(HtmlDocument, BuildsTheTreeOfAFullParseForGeneratedPages) {
    // A std::string array, unlike an array of char pointers, lets the NUL piece keep its length of
    // 1. Pieces such as lone quotes, < and --> leave tags, attribute values and comments open
    // across the pieces that follow.
    const std::string pieces[] = {
        "<p>",
        "</p>",
        "<b>",
        "</b>",
        "<i>",
        "</i>",
        "<table>",
        "</table>",
        "<tr>",
        "<td>",
        "</td>",
        "<caption>",
        "<tbody>",
        "<colgroup>",
        "<div class=x>",
        "</div>",
        "<a href='x y'>",
        "</a>",
        "<ul><li>",
        "<li>",
        "<br>",
        "<pre>",
        "<listing>",
        " ",
        "\n",
        "\t",
        "\r\n",
        "\r",
        std::string("\0", 1),
        "words",
        "two words",
        "x",
        "\xC3\xA9t\xC3\xA9",
        "&amp;",
        "&notit;",
        "&#65;",
        "&#32;",
        "&Tab;",
        "<",
        ">",
        "<!-- c -->",
        "<!--",
        "-->",
        "--!>",
        "<title>",
        "</title>",
        "<script>",
        "</script>",
        "<style>",
        "</style>",
        "<textarea>",
        "</textarea>",
        "<xmp>",
        "<noscript>",
        "<head>",
        "</head>",
        "<body>",
        "</body>",
        "<html>",
        "</html>",
        "<!DOCTYPE html>",
        "'",
        "\"",
        "<a title=\"",
        "=",
        "/",
        "<template>",
        "</template>",
        "<frameset>",
        "</frameset>",
        "<select>",
        "<option>",
        "</select>",
        "<svg>",
        "</svg>",
        "<math><mi>",
        "</math>",
        "<foreignObject>",
        // No "<![CDATA[": gumbo's own assertion fails on a CDATA section in
        // foreign content inside a table, with or without skipping.
        "]]>",
        "<h1>",
        "<form>",
    };
    // A fixed seed makes the 4000 pages the same on each run, so a failing page number can be
    // rebuilt.
    GeneratedPages pages(0x2545F4914F6CDD1DULL);
    for (int page = 0; page < 4000; ++page) {
        // Pages 0 to 2999 have 1 to 24 pieces, and the last 1000 have up to 200, giving longer
        // pages.
        const std::string html = pages.Next(pieces, page < 3000 ? 24 : 200);
        ExpectTreeOfFullParse("generated page " + std::to_string(page), html);
        // The loop stops at the first failing page, leaving the remaining pages of the run
        // unchecked.
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace qv::platform::selectors
