/*
 * Checks CssQuery. QueryAbsoluteHrefs selects elements with a CSS selector and takes from each the
 * first non-blank value among the address-like attributes the selector names, or href when it
 * names none. It resolves that value against the base URL and returns the addresses in document
 * order. Blanks, fragment-only, javascript: and mailto: references are left out, as are repeats,
 * even in other letter case. The helpers it builds on are checked one by one, arguments are
 * checked in a fixed order before any parse, and the last group checks the bounds on the number of
 * addresses, their total bytes and the length of one reference.
 */
#include "platform/parsing/CssQuery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ArgumentError.h"
#include "platform/parsing/UriResolver.h"
#include "platform/parsing/selectors/HtmlDocument.h"
#include "platform/parsing/selectors/SelectorList.h"
#include "platform/parsing/selectors/SelectorMatcher.h"

namespace qv::platform {
namespace {

using Strings = std::vector<std::string>;

// Relative links resolve from /edition/2024/, so ../ lands in /edition/.
constexpr const char* kBase = "https://news.example.com/edition/2024/index.html";

// An edition index page with every kind of value the query meets.
constexpr const char* kPage = R"html(<!DOCTYPE html>
<html><head><title>Edition</title></head>
<body>
<a href="#top">Top</a>
<a href="page.html#sec2">Section 2</a>
<a href="../Files/Page 01.PDF">Page 1</a>
<a href="/files/page02.pdf">Page 2</a>
<a href="//CDN.Example.com:443/p03.pdf">Page 3</a>
<a href="HTTPS://Other.Example.org/p04.pdf?x=1&amp;y=2">Page 4</a>
<a href="JavaScript:void(0)">Script</a>
<a href="javascript:open()">Script</a>
<a href="mailto:desk@example.com">Mail</a>
<a href="tel:+15550100">Call</a>
<a href="   ">Blank</a>
<a title="Archive" href="  archive/ ">Archive</a>
<a name="anchor">No address</a>
<a href="/FILES/PAGE02.PDF">Page 2 again</a>
<img id="i1" src="img/a.jpg" data-src="img/lazy-a.jpg">
<img id="i2" src=" " data-src="img/lazy-b.jpg">
<img id="i3" srcset="a.jpg 1x, b.jpg 2x" href="img/href.jpg">
<img id="i4">
</body></html>)html";

// Traced from kPage: #top, both javascript: links, mailto:, the blank href and the anchor without
// href are dropped, while tel: stays. The scheme-relative link takes https and loses the default
// :443. Scheme and host are lowercased but path case is kept, &amp; becomes &, a space becomes
// %20, and the archive value is trimmed. /FILES/PAGE02.PDF is dropped as a repeat of page 2.
const Strings kAllLinks = {
    "https://news.example.com/edition/2024/page.html#sec2",
    "https://news.example.com/edition/Files/Page%2001.PDF",
    "https://news.example.com/files/page02.pdf",
    "https://cdn.example.com/p03.pdf",
    "https://other.example.org/p04.pdf?x=1&y=2",
    "tel:+15550100",
    "https://news.example.com/edition/2024/archive/",
};

TEST(CssQuery, QueryAbsoluteHrefsFollowsTheSelectorsAttributes) {
    struct Case {
        const char* name;
        const char* selector;
        Strings expected;
    };
    // img has no attribute test, so href is read, and only i3 has one. In img[src], img[data-src]
    // the first candidate is src, so i1 gives a.jpg and i2, whose src is blank, falls back to
    // lazy-b.jpg. Reversing the list gives lazy-a.jpg for i1. i3 matches neither of those
    // selectors. The case-insensitive suffix test excludes p04 because of its query string.
    const Case cases[] = {
        {"links resolved, skipped kinds left out, case duplicates once", "a[href]", kAllLinks},
        {"blanks inside the brackets", "a[ href ]", kAllLinks},
        {"upper-case attribute name reads href", "a[HREF]", kAllLinks},
        {"no attribute test reads href",
         "img",
         {"https://news.example.com/edition/2024/img/href.jpg"}},
        {"no address attribute named reads href",
         "a[title]",
         {"https://news.example.com/edition/2024/archive/"}},
        {"first non-blank candidate per element",
         "img[src], img[data-src]",
         {"https://news.example.com/edition/2024/img/a.jpg",
          "https://news.example.com/edition/2024/img/lazy-b.jpg"}},
        {"candidate order is the selector's",
         "img[data-src], img[src]",
         {"https://news.example.com/edition/2024/img/lazy-a.jpg",
          "https://news.example.com/edition/2024/img/lazy-b.jpg"}},
        {"srcset taken whole with blanks encoded",
         "img[srcset]",
         {"https://news.example.com/edition/2024/a.jpg%201x,%20b.jpg%202x"}},
        {"suffix test ignoring case",
         "a[href$='.pdf' i]",
         {"https://news.example.com/edition/Files/Page%2001.PDF",
          "https://news.example.com/files/page02.pdf", "https://cdn.example.com/p03.pdf"}},
        {"no element matches", "video[src]", {}},
        {"matches without a usable value", "a[name]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CssQuery::QueryAbsoluteHrefs(kBase, kPage, c.selector), c.expected);
    }
}

// Order traced: a blank selector is reported even with an empty base and page, and a blank base is
// reported before the page is looked at. An empty page then returns nothing before the base is
// tested for being absolute and before the selector is parsed, so a relative base or the broken
// selector a[ passes when the html is empty.
TEST(CssQuery, ArgumentsAreCheckedInOrderBeforeParsing) {
    struct Case {
        const char* name;
        std::string baseUrl;
        std::string html;
        std::string selector;
        std::string param;  // empty: no error, empty result
        std::string message;
    };
    const Case cases[] = {
        {"blank selector first", "", "", " \t", "cssSelector",
         "CSS selector must not be null or whitespace."},
        {"empty selector", kBase, kPage, "", "cssSelector",
         "CSS selector must not be null or whitespace."},
        {"blank base even for empty html", " ", "", "a", "baseUrl",
         "baseUrl must not be null or whitespace."},
        {"empty html before the absolute test", "relative/page.html", "", "a", "", ""},
        {"relative base", "relative/page.html", "<a href=x>", "a", "baseUrl",
         "baseUrl must be an absolute URL."},
        {"empty html before the selector is read", kBase, "", "a[", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty param marks the cases that must return an empty list without throwing.
        if (c.param.empty()) {
            EXPECT_TRUE(CssQuery::QueryAbsoluteHrefs(c.baseUrl, c.html, c.selector).empty());
            continue;
        }
        try {
            CssQuery::QueryAbsoluteHrefs(c.baseUrl, c.html, c.selector);
            ADD_FAILURE() << "no error";
        } catch (const base::ArgumentError& error) {
            EXPECT_EQ(error.ParamName(), c.param);
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(CssQuery, BlankPageAndUnreadableSelector) {
    // A whitespace-only page gives an empty list.
    EXPECT_TRUE(CssQuery::QueryAbsoluteHrefs(kBase, "  \n ", "a[href]").empty());
    // An unclosed bracket throws SelectorSyntaxError carrying the selector as given, and a
    // pseudo-element such as ::before is refused the same way.
    try {
        CssQuery::QueryAbsoluteHrefs(kBase, kPage, "a[href");
        ADD_FAILURE() << "no error";
    } catch (const SelectorSyntaxError& error) {
        EXPECT_EQ(error.Selector(), "a[href");
    }
    EXPECT_THROW(CssQuery::QueryAbsoluteHrefs(kBase, kPage, "a::before"), SelectorSyntaxError);
}

TEST(CssQuery, AddressesOnOtherHostsAndCharacterReferences) {
    const std::string html =
        "<a href='http://Mirror.Example.net:80/a/../b.pdf'>m</a>"
        "<a href='p.pdf?a=1&amp;b=&#50;&lt;'>q</a>"
        "<a href='http://'>no host</a>";
    EXPECT_EQ(
        CssQuery::QueryAbsoluteHrefs("http://site.example/x/", html, "a"),
        (Strings{"http://mirror.example.net/b.pdf", "http://site.example/x/p.pdf?a=1&b=2%3C"}));
}

// Names are taken as written from each bracket in order, with repeats and letter case kept. A
// namespace prefix yields the prefix, xlink, while *| yields nothing. Brackets inside a quoted
// value are scanned too, giving x. An unclosed bracket holding only blanks, [ ], and an operator
// with no name before it give nothing, and a leading U+3000 is trimmed.
TEST(CssQuery, ExtractAttributeNamesScansEveryBracket) {
    struct Case {
        const char* selector;
        Strings expected;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {}},
        {"a[href]", {"href"}},
        {"a[ href ]", {"href"}},
        {"a[href$='.pdf']", {"href"}},
        {"[HREF]", {"HREF"}},
        {"[xlink|href]", {"xlink"}},
        {"[*|href]", {}},
        {"img[src], img[data-src][src]", {"src", "data-src", "src"}},
        {"a[title='[x]']", {"title", "x"}},
        {"a[href] [  ", {"href"}},
        {"a[href][ ", {"href"}},
        {"a[\u3000data-url~=x]", {"data-url"}},
        {"a[ ]", {}},
        {"a[^=x]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(CssQuery::ExtractAttributeNames(c.selector), c.expected);
    }
}

// Only address-like names stay, once each ignoring case, in the spelling and order in which they
// first appear: [HREF][href] keeps HREF, title and id are dropped while poster stays, and the
// xlink from [xlink|href] is not address-like.
TEST(CssQuery, CandidateListKeepsAddressAttributesOnceInFirstSpelling) {
    struct Case {
        const char* selector;
        Strings expected;
    };
    const Case cases[] = {
        {"img[src], img[data-src]", {"src", "data-src"}},
        {"[HREF][href]", {"HREF"}},
        {"img[data-src][src][DATA-SRC]", {"data-src", "src"}},
        {"a[title]", {}},
        {"[xlink|href]", {}},
        {"a[title][poster][id]", {"poster"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(CssQuery::BuildAttributeCandidateList(c.selector), c.expected);
    }
}

// Names are trimmed and compared without regard to case; data-srcset is not on the list, and empty
// or blank names give false.
TEST(CssQuery, IsUrlLikeAttributeTrimsAndIgnoresCase) {
    EXPECT_TRUE(CssQuery::IsUrlLikeAttribute("href"));
    EXPECT_TRUE(CssQuery::IsUrlLikeAttribute(" Data-Src "));
    EXPECT_TRUE(CssQuery::IsUrlLikeAttribute("FORMACTION"));
    EXPECT_FALSE(CssQuery::IsUrlLikeAttribute("title"));
    EXPECT_FALSE(CssQuery::IsUrlLikeAttribute("data-srcset"));
    EXPECT_FALSE(CssQuery::IsUrlLikeAttribute(""));
    EXPECT_FALSE(CssQuery::IsUrlLikeAttribute("  "));
}

TEST(CssQuery, GetFirstAttributeValueReadsByTheDomRule) {
    using namespace selectors;
    // The [id] selector matches the three img elements and the SVG a, in document order.
    const auto document = HtmlDocument::Parse(
        "<img id=a src='  a.jpg  ' data-src=b.jpg><img id=b src='' data-src=' b.jpg'><img id=c>"
        "<svg><a id=d xlink:href='x.svg'></a></svg>");
    const auto images = SelectorMatcher::Select(document, SelectorList::Parse("[id]"));
    ASSERT_EQ(images.size(), 4u);
    const Strings both = {"src", "data-src"};
    // Values are trimmed, so '  a.jpg  ' gives a.jpg. In the second image the empty src is skipped
    // for data-src, trimmed to b.jpg. The third has neither attribute and gives nullopt, and on an
    // HTML element SRC finds src.
    EXPECT_EQ(CssQuery::GetFirstAttributeValue(images[0], both), "a.jpg");
    EXPECT_EQ(CssQuery::GetFirstAttributeValue(images[1], both), "b.jpg");
    EXPECT_EQ(CssQuery::GetFirstAttributeValue(images[2], both), std::nullopt);
    EXPECT_EQ(CssQuery::GetFirstAttributeValue(images[0], Strings{"SRC"}), "a.jpg");
    // On SVG elements the qualified name is matched as written.
    EXPECT_EQ(CssQuery::GetFirstAttributeValue(images[3], Strings{"href"}), std::nullopt);
    EXPECT_EQ(CssQuery::GetFirstAttributeValue(images[3], Strings{"xlink:href"}), "x.svg");
}

}  // namespace
}  // namespace qv::platform

namespace qv::platform {
namespace {

// A page of links to "p0.pdf" ... under one folder, each once, and extra
// markup after them.
std::string LinkPage(std::size_t count, const std::string& extra = "") {
    // The hrefs p0.pdf and on resolve in the base's folder; extra goes after the links, still
    // inside body.
    std::string page = "<!DOCTYPE html><html><body>";
    for (std::size_t i = 0; i < count; ++i) page += "<a href=p" + std::to_string(i) + ".pdf>x</a>";
    return page + extra + "</body></html>";
}

// At the bound a page gives every address (a repeat, in other letter
// case, is no new address); one more refuses the page and says why.
TEST(CssQueryLimits, AddressesOfOnePageAreBounded) {
    // The extra P0.PDF differs from p0.pdf only in case, so n links give exactly n values, in
    // order; n+1 distinct links throw LinkListLimitError.
    const std::size_t n = CssQuery::kMaxAddresses;
    const std::string base = "https://e.example/ed/";
    const auto values =
        CssQuery::QueryAbsoluteHrefs(base + "index.html", LinkPage(n, "<a href=P0.PDF>"), "a");
    ASSERT_EQ(values.size(), n);
    EXPECT_EQ(values.front(), base + "p0.pdf");
    EXPECT_EQ(values.back(), base + "p" + std::to_string(n - 1) + ".pdf");

    try {
        CssQuery::QueryAbsoluteHrefs(base + "index.html", LinkPage(n + 1), "a");
        ADD_FAILURE() << "no error";
    } catch (const LinkListLimitError& e) {
        EXPECT_STREQ(e.what(), "The page gives more than 200000 addresses.");
    }
}

// Links under a base of 100 KB, each a different page, whose addresses
// together make exactly total bytes (the last one's name fills the rest).
std::string PageOfAddressBytes(const std::string& folder, std::size_t total) {
    // Each address is folder plus name, because the base is folder/index.html. Links are added
    // while the rest is at least twice one address plus 32 bytes. The last name, "last" and x's
    // and ".pdf", is rest minus the folder's size long, so its address fills the rest exactly. The
    // previous step left at least one address plus 32 bytes, so the count of x's is never negative
    // once total is well above one address.
    std::string page;
    std::size_t bytes = 0;
    for (std::size_t i = 0;; ++i) {
        std::string name = "p" + std::to_string(i) + ".pdf";
        const std::size_t rest = total - bytes;
        if (rest < 2 * (folder.size() + name.size() + 16)) {
            name = "last" + std::string(rest - folder.size() - 8, 'x') + ".pdf";
            return page + "<a href=" + name + ">x</a>";
        }
        page += "<a href=" + name + ">x</a>";
        bytes += folder.size() + name.size();
    }
}

// A few hundred links under a base of 100 KB make 32 MiB of addresses:
// exactly kMaxAddressBytes are given whole, one byte more refuses the page.
TEST(CssQueryLimits, BytesOfAddressesAreBounded) {
    const std::size_t bound = CssQuery::kMaxAddressBytes;
    const std::string folder = "https://e.example/" + std::string(100 * 1024, 'd') + "/";
    // Tries the bound itself and one byte past it with the same builder.
    for (const std::size_t total : {bound, bound + 1}) {
        SCOPED_TRACE("addresses of " + std::to_string(total) + " bytes (kMaxAddressBytes " +
                     std::to_string(bound) + ")");
        try {
            const auto values = CssQuery::QueryAbsoluteHrefs(
                folder + "index.html", PageOfAddressBytes(folder, total), "a");
            // Reached only without a throw, so total must be within the bound.
            EXPECT_LE(total, bound) << "no error past kMaxAddressBytes";
            std::size_t bytes = 0;
            for (const auto& value : values) bytes += value.size();
            // The byte sum of all addresses equals total, so none was cut short or dropped.
            EXPECT_EQ(bytes, total);
            EXPECT_EQ(values.front(), folder + "p0.pdf");
        } catch (const LinkListLimitError& e) {
            // Reached only on a throw, which the bound itself must not cause.
            EXPECT_GT(total, bound) << "refused at kMaxAddressBytes";
            EXPECT_STREQ(e.what(), "The page gives more than 33554432 bytes of addresses.");
        }
    }
}

// A reference longer than any address (kMaxReferenceBytes, 1 MiB) is passed
// over like one that does not read; one of exactly 1 MiB is taken, and the
// page's other links stay.
TEST(CssQueryLimits, OverlongReferenceIsPassedOver) {
    // The first reference is 1 MiB plus one byte and is skipped. The second is exactly 1 MiB and
    // kept, although its resolved address, with the base in front, is longer than 1 MiB.
    const std::string longPath(std::size_t{1} << 20, 'a');
    const std::string page = "<a href=\"" + longPath + "b\">too long</a><a href=\"" + longPath +
                             "\">longest</a><a href=p.pdf>p</a>";
    EXPECT_EQ(CssQuery::QueryAbsoluteHrefs("https://e.example/", page, "a"),
              (Strings{"https://e.example/" + longPath, "https://e.example/p.pdf"}))
        << "a reference of exactly kMaxReferenceBytes (1 MiB) is taken, one byte more is not";
}

// A real index page of twenty thousand links passes whole.
TEST(CssQueryLimits, RealSizeIndexPagePasses) {
    // All 20,000 links match the suffix selector and come back in order.
    const auto values =
        CssQuery::QueryAbsoluteHrefs("https://e.example/ed/", LinkPage(20000), "a[href$=\".pdf\"]");
    ASSERT_EQ(values.size(), 20000u);
    EXPECT_EQ(values[0], "https://e.example/ed/p0.pdf");
    EXPECT_EQ(values[19999], "https://e.example/ed/p19999.pdf");
}

}  // namespace
}  // namespace qv::platform
