// Our gumbo keeps less in its tree than the release it comes from, but must
// build the same tree: the release (0.10.1, as Debian's libgumbo1 ships it)
// is loaded at run time beside ours, both parse the same pages, and their
// trees are compared node for node.
#include <dlfcn.h>
#include <error.h>
#include <gtest/gtest.h>
#include <gumbo.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HtmlShapes.h"
#include "platform/parsing/selectors/GeneratedPages.h"

namespace qv::platform::selectors {
namespace {

// The release's tree as its own gumbo.h lays it out.
namespace release {

// These mirror the release's structures field for field and in order, since the release's node and
// attribute pointers are read through these types; the enums, GumboVector and, in Outline,
// GumboError come from our gumbo.h.
struct StringPiece {
    const char* data;
    std::size_t length;
};
struct SourcePosition {
    unsigned int line;
    unsigned int column;
    unsigned int offset;
};
struct Attribute {
    GumboAttributeNamespaceEnum attr_namespace;
    const char* name;
    StringPiece original_name;
    const char* value;
    StringPiece original_value;
    SourcePosition name_start;
    SourcePosition name_end;
    SourcePosition value_start;
    SourcePosition value_end;
};
struct Document {
    GumboVector children;
    bool has_doctype;
    const char* name;
    const char* public_identifier;
    const char* system_identifier;
    GumboQuirksModeEnum doc_type_quirks_mode;
};
struct Text {
    const char* text;
    StringPiece original_text;
    SourcePosition start_pos;
};
struct Element {
    GumboVector children;
    GumboTag tag;
    GumboNamespaceEnum tag_namespace;
    StringPiece original_tag;
    StringPiece original_end_tag;
    SourcePosition start_pos;
    SourcePosition end_pos;
    GumboVector attributes;
};
// Which member of v holds data depends on type: document for the document node, element for
// elements and templates, and text for the four text kinds, which is how Outline reads them.
struct Node {
    GumboNodeType type;
    Node* parent;
    std::size_t index_within_parent;
    GumboParseFlags parse_flags;
    union {
        Document document;
        Element element;
        Text text;
    } v;
};
struct Output {
    Node* document;
    Node* root;
    GumboVector errors;
};
// A layout that drifts from the release's sizes stops the build here instead of misreading its
// nodes at run time.
static_assert(sizeof(Node) == 128 && sizeof(Attribute) == 104);

}  // namespace release

// The release library, loaded once; its own calls stay inside it, as the
// test program exports none of gumbo's names.
struct ReleaseGumbo {
    using Parse = release::Output* (*)(const GumboOptions*, const char*, std::size_t);
    using Destroy = void (*)(const GumboOptions*, release::Output*);
    // Both stay null when loading fails, and failure then holds dlerror's message; an empty
    // failure means both functions were found.
    Parse parse = nullptr;
    Destroy destroy = nullptr;
    std::string failure;

    // The static local is built once, on first use, so dlopen and dlsym run at most once per
    // process. The handle is never closed, which keeps the two function pointers valid for every
    // later test. RTLD_NOW resolves the library's symbols at load time, so an unresolvable library
    // fails here rather than inside a parse.
    static const ReleaseGumbo& Get() {
        static const ReleaseGumbo library = [] {
            ReleaseGumbo loaded;
            void* handle = dlopen("libgumbo.so.1", RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr) {
                loaded.failure = dlerror();
                return loaded;
            }
            loaded.parse = reinterpret_cast<Parse>(dlsym(handle, "gumbo_parse_with_options"));
            loaded.destroy = reinterpret_cast<Destroy>(dlsym(handle, "gumbo_destroy_output"));
            if (loaded.parse == nullptr || loaded.destroy == nullptr) loaded.failure = dlerror();
            return loaded;
        }();
        return library;
    }
};

// The text is quoted so that a null pointer and an empty string differ: null gives (null), and an
// empty string gives two quote marks.
std::string Text(const char* text) {
    return text == nullptr ? "(null)" : "\"" + std::string(text) + "\"";
}

// Everything of the tree that a reader of ours may see: each node's kind
// and parse flags, each element's namespace, tag, original tag text and
// attributes in order, each text's kind and text, the document's doctype
// and quirks mode, each node's parent and index in it; and the parse
// errors' kinds and positions. Walked with a stack of its own.
template <typename Node, typename Attribute, typename Output>
std::string Outline(const Output* output, std::string_view html) {
    // Outline is templated on the node and attribute types because both trees use the same field
    // names at different offsets; the errors and child vectors are read through our GumboError and
    // GumboVector for both.
    std::string out;
    // A position in the page is printed as its byte offset from the page's start, or - when null,
    // so both outlines show the same number for the same spot.
    const auto offset = [&html](const char* at) {
        return at == nullptr ? std::string("-") : std::to_string(at - html.data());
    };
    for (unsigned int i = 0; i < output->errors.length; ++i) {
        const auto* error = static_cast<const GumboError*>(output->errors.data[i]);
        out += "error " + std::to_string(error->type) + " at " +
               std::to_string(error->position.line) + ":" + std::to_string(error->position.column) +
               " " + std::to_string(error->position.offset) + " " + offset(error->original_text) +
               "\n";
    }
    // Each entry carries its depth for the indentation. Children are pushed last first: for
    // children A, B, C the stack holds C, B, A, and A is popped next, which gives document order.
    std::vector<std::pair<const Node*, int>> stack{{output->document, 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        out += std::string(static_cast<std::size_t>(depth), ' ');
        // Parse flags record how the parser came to create a node, so a node inserted by one
        // parser and written in the page for the other gives different lines.
        out += std::to_string(node->type) + " flags " + std::to_string(node->parse_flags) + " ";
        const GumboVector* children = nullptr;
        switch (node->type) {
            case GUMBO_NODE_DOCUMENT: {
                const auto& document = node->v.document;
                out += "#document doctype " + std::to_string(document.has_doctype) + " " +
                       Text(document.name) + " " + Text(document.public_identifier) + " " +
                       Text(document.system_identifier) + " quirks " +
                       std::to_string(document.doc_type_quirks_mode);
                children = &document.children;
                break;
            }
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                const auto& element = node->v.element;
                out += "<" + std::to_string(element.tag_namespace) + ":" +
                       gumbo_normalized_tagname(element.tag) + " [" +
                       std::string(element.original_tag.data, element.original_tag.length) + "]";
                for (unsigned int i = 0; i < element.attributes.length; ++i) {
                    const auto* attribute =
                        static_cast<const Attribute*>(element.attributes.data[i]);
                    out += " " + std::to_string(attribute->attr_namespace) + ":" + attribute->name +
                           "=" + Text(attribute->value);
                }
                out += ">";
                children = &element.children;
                break;
            }
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_COMMENT:
            case GUMBO_NODE_WHITESPACE:
                // Text, CDATA, comment and white-space nodes all keep their text in v.text and
                // have no children, so children stays null for them.
                out += Text(node->v.text.text);
                break;
        }
        out += '\n';
        if (children == nullptr) continue;
        for (unsigned int i = children->length; i > 0; --i) {
            const auto* child = static_cast<const Node*>(children->data[i - 1]);
            // The back links of each child are checked too. A child whose parent or index
            // disagrees adds a line, so the outlines differ unless both trees have the same slip.
            if (child->parent != node || child->index_within_parent != i - 1) {
                out += "misplaced child " + std::to_string(i - 1) + "\n";
            }
            stack.emplace_back(child, depth + 1);
        }
    }
    return out;
}

// Both outlines of a page, ours parsed with malloc's blocks so that the
// sanitizer sees every read of a node.
std::pair<std::string, std::string> Outlines(std::string_view html) {
    // The release's tree is outlined and destroyed before ours is parsed, and each output is freed
    // by its own library's destroy function.
    const ReleaseGumbo& library = ReleaseGumbo::Get();
    release::Output* theirs = library.parse(&kGumboDefaultOptions, html.data(), html.size());
    std::string releaseOutline = Outline<release::Node, release::Attribute>(theirs, html);
    library.destroy(&kGumboDefaultOptions, theirs);
    GumboOutput* ours = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::string ourOutline = Outline<GumboNode, GumboAttribute>(ours, html);
    gumbo_destroy_output(&kGumboDefaultOptions, ours);
    // Ours comes first, matching the order in which ExpectSameTree unpacks and compares them.
    return {std::move(ourOutline), std::move(releaseOutline)};
}

class GumboReleaseTree : public ::testing::Test {
  protected:
    // GTEST_SKIP in SetUp skips the test body, so on a system without the release the three tests
    // report skipped, not failed.
    void SetUp() override {
        if (!ReleaseGumbo::Get().failure.empty()) {
            GTEST_SKIP() << "gumbo's release library (Debian package libgumbo1) cannot be loaded: "
                         << ReleaseGumbo::Get().failure;
        }
    }

    static void ExpectSameTree(const std::string& name, std::string_view html) {
        const auto [ours, release] = Outlines(html);
        // Only the first 2000 characters of the page go into the message, so a failing 256 KiB
        // page does not flood the log; substr takes fewer characters when the page is shorter.
        EXPECT_EQ(ours, release) << name << "\n  page: " << html.substr(0, 2000);
    }
};

// Pages that reach each place where the tree lost a field: attributes made
// by the parser or copied (isindex, clones of formatting elements, html and
// body merged), end tags of body and html, text flushed everywhere (foster
// parenting, head, after body), comments, CDATA, foreign and unknown
// elements; and the errors a page's markup raises.
TEST_F(GumboReleaseTree, TrickyPagesGiveTheReleasesTree) {
    // The NUL case is built with an explicit length of 19, which is the whole literal without its
    // terminator, so the embedded NULs stay in the page.
    const std::pair<const char*, std::string> cases[] = {
        {"doctypes and quirks",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><p>x<table>y"},
        {"a limited-quirks doctype",
         "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Frameset//EN\" \"x\"><p>a"},
        {"no doctype", "<p>quirks<table><tr><td>x</table>"},
        {"attributes of every quoting", "<a href='x y' title=\"a > b\" data-x=plain b>t</a>"},
        {"duplicate attributes", "<p a=1 a=2 A=3 b>x</p><br c=1 c>"},
        {"html and body attributes merged",
         "<html a=1><body b=2><p>x<html a=9 c=3><body b=9 d=4></body>"},
        {"formatting elements cloned with their attributes",
         "<p><b class=x id=y><i lang=z>one</p>two<p>three</b>four</i>"},
        {"the adoption agency",
         "<a href=1><div>x</a>y</div><b><p>z</b>w<table><a href=2>q</a></table>"},
        {"isindex", "<isindex prompt='words' action=/find name=n x=y>"},
        {"end tags of body and html", "<body>x</body> y </html> z <!-- c --></body></html>"},
        {"frameset", "<frameset a=1><frame src=p1.html></frameset></html> <noframes>x"},
        {"text fostered out of tables",
         "<table>  <tr> words <td>cell</td></tr> more </table><table>&Tab;x</table>"},
        {"white space in head and table", "<html><head>  \n <meta name=a> x</head>"},
        {"comments everywhere",
         "<!--a--><html><!--b--><head><!--c--></head><!--d--><body><!--e--></body><!--f-->"
         "</html><!--g-->"},
        {"cdata and foreign content",
         "<svg viewBox='0 0 1 1'><![CDATA[ a<b ]]><clipPath><foreignObject><p>x</p>"
         "</foreignObject></clipPath><a xlink:href='#x' xml:lang=en xmlns:xlink=y>l</a></svg>"
         "<math definitionURL=u><mi>x</mi><annotation-xml encoding='text/html'><p>y</p>"},
        {"unknown and custom elements", "<foo-bar a=1>x</foo-bar><Widget>y</WIDGET><image src=i>"},
        {"templates", "<template><tr><td a=1>x</td></tr></template><template><col></template>"},
        {"select and tables", "<select><option>a<optgroup><option>b</select><table><select>x"},
        {"raw text", "<title>a<b></title><style>p{}</style><script>if(a<b)</script><xmp><p></xmp>"},
        {"character references", "<p title='&amp;&notit;&#65'>&amp &ampx &notin; &#X41; &#0;</p>"},
        {"carriage returns in tags", "<a\r\nhref='x'\r\n>t</a\r\n><p\rclass=y\r>z"},
        {"NUL and invalid bytes", std::string("<p a='\0'>a\0b \xFF\xFE</p>", 19)},
        {"plaintext", "<p>a<plaintext>b <p> c"},
        {"a tag the page ends in", "<p>words</p><a href=x"},
    };
    // EXPECT_EQ keeps going after a mismatch, so every case is checked and each failure names its
    // case.
    for (const auto& [name, html] : cases) ExpectSameTree(name, html);
}

// Pages made of random pieces of markup.
TEST_F(GumboReleaseTree, GeneratedPagesGiveTheReleasesTree) {
    const char* const pieces[] = {
        "<p>",
        "</p>",
        "<b class=x>",
        "</b>",
        "<i id=1 lang=en>",
        "</i>",
        "<a href=y>",
        "</a>",
        "<table>",
        "</table>",
        "<tr>",
        "<td a=1>",
        "</td>",
        "<div>",
        "</div>",
        "<ul><li>",
        "<li>",
        "<br>",
        " ",
        "\n",
        "words",
        "x",
        "&amp;",
        "&notit;",
        "<!-- c -->",
        "<title>",
        "</title>",
        "<script>",
        "</script>",
        "<head>",
        "</head>",
        "<body c=2>",
        "</body>",
        "<html d=3>",
        "</html>",
        "<!DOCTYPE html>",
        "<template>",
        "</template>",
        "<frameset>",
        "<select>",
        "<option>",
        "<svg>",
        "</svg>",
        "<math>",
        "<foreignObject>",
        "<![CDATA[ x ]]>",
        "<isindex>",
        "<form>",
        "</form>",
        "<caption>",
        "<h1>",
        "<nobr>",
        "<font size=2>",
        "<p a=1 a=2>",
        "<foo-bar>",
        "\r\n",
        "<col>",
        "<colgroup>",
        "<button>",
        "</button>",
    };
    // A fixed seed gives the same 4000 pages on each run, and each failure names its page number,
    // so that page can be rebuilt by drawing that many pages.
    GeneratedPages pages(0x9E3779B97F4A7C15ULL);
    for (int page = 0; page < 4000; ++page) {
        // Each page has 1 to 32 pieces: Next draws a count of 1 + Draw() % 32 and then draws once
        // per piece.
        const std::string html = pages.Next(pieces, 32);
        ExpectSameTree("generated page " + std::to_string(page), html);
        // The loop stops at the first page that fails, so one difference does not fill the log
        // with near-duplicates; later pages go unchecked in that run.
        if (HasFailure()) break;
    }
}

// The index page shapes the program must read, each of 256 KiB.
TEST_F(GumboReleaseTree, RealPageShapesGiveTheReleasesTree) {
    using Shape = bench::HtmlShapes::Shape;
    const std::pair<const char*, Shape> shapes[] = {
        {"sloppy teasers", Shape::SloppyTeasers}, {"unclosed fonts", Shape::UnclosedFonts},
        {"archive table", Shape::ArchiveTable},   {"archive menu", Shape::ArchiveMenu},
        {"script state", Shape::ScriptState},     {"image maps", Shape::ImageMaps},
        {"text view", Shape::TextView},
    };
    for (const auto& [name, shape] : shapes) {
        // Each of the seven shapes is built at 256 * 1024 = 262144, so all of them are compared at
        // the same size.
        ExpectSameTree(name, bench::HtmlShapes::Page(shape, 256 * 1024));
    }
}

}  // namespace
}  // namespace qv::platform::selectors
