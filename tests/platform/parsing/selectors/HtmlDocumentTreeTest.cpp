/*
 * Checks that the HTML parser still builds, for every page here, the same tree as the unchanged
 * parser release. Each page's outline from TreeOutline is hashed with Digest and compared with a
 * stored 64-bit value. The first test runs hand-written pages that target one scope or
 * formatting-element rule each. The second test draws pages from GeneratedPages, which is built
 * once and shared by every set and group. It hashes the outlines of 250 pages together as one
 * group, so a single stored value covers a whole group.
 */
#include "platform/parsing/selectors/HtmlDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/parsing/selectors/GeneratedPages.h"
#include "platform/parsing/selectors/TreeOutline.h"

namespace qv::platform::selectors {
namespace {

// The parser is gumbo 0.10.1 with changes that make its searches of the
// stack of open elements and of the list of active formatting elements
// cheaper. The digests below are of the outlines (parse flags included) that
// the unchanged release builds for each page: the changes must keep every
// tree as it was.
std::uint64_t Digest(const std::string& text) {
    // Every outline is hashed as raw bytes, starting from this fixed basis. Unsigned arithmetic
    // wraps modulo 2^64, so the multiply below never overflows into undefined behaviour.
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const char c : text) {
        // The cast to unsigned char makes a byte such as 0xE9 XOR in as 233. As a signed char it
        // would be sign-extended and flip the hash's high bits.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// Builds the page in plain appends, without reserving space, which is cheap at the sizes here. For
// example, Repeat("<b><div></b>", 40) gives 40 copies of a 12-character tag run, 480 characters. A
// count of zero gives an empty string.
std::string Repeat(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i) result += text;
    return result;
}

// One hand-written page. The name is printed only when its digest does not match. The digest is
// that of the release parser's outline for the page.
struct Case {
    const char* name;
    std::string html;
    std::uint64_t digest;
};

// Used for every hand-written case. The digest must come from an outline built with the same
// second argument as the generated pages use. An outline built any other way hashes differently
// for every page.
void ExpectReleaseTree(const char* name, const std::string& html, std::uint64_t digest) {
    const std::string outline = TreeOutline(html, true);
    // EXPECT rather than ASSERT, so one mismatch does not stop the later cases from being checked
    // and reported.
    EXPECT_EQ(Digest(outline), digest)
        << name << "\n  page: " << html.substr(0, 2000) << "\n  tree: " << outline.substr(0, 4000);
}

// A failing case means the changed parser built a different tree. Its own outline cannot serve as
// the new digest, because each value must stay that of the release tree. The repeated pages go
// many levels deep, which exercises searches far down the stack and the formatting list.
TEST(HtmlDocumentTree, ScopesAndFormattingElementsBuildTheReleaseTree) {
    // Each scope asked for an element that is open, open outside the scope,
    // or not open at all; formatting elements reopened, moved by the
    // adoption agency, dropped by the three-of-a-kind rule.
    const std::vector<Case> cases = {
        {"p closed by blocks, in and out of button scope",
         "<p>a<div>b<p>c<button><p>d<div>e</button>f<p>g", 1511843066510505939ULL},
        {"end tags of elements not open", "</p></li></dd></h1></div></form></table></select>x",
         13328768886625686519ULL},
        {"list items in and out of list scope",
         "<ul><li>a<ol><li>b</li>c<li>d</ol></li><li>e</ul><li>f</li><dl><dt>g<dd>h<dt>i</dl>",
         8133024882465350690ULL},
        {"table scope", "<table><tr><td>a<table><td>b</table>c</td><td>d</tr></table><td>e</tr>",
         17527451116620327925ULL},
        {"captions and sections",
         "<table><caption>a<td>b</caption><thead><tr><th>c<tbody><tr><td>d</tbody></table>",
         14892887010594415681ULL},
        {"select scope", "<select><option>a<optgroup><option>b</optgroup></option></select>c",
         16416123123693388901ULL},
        {"select in a table", "<table><tr><td><select><option>a<tr><td>b</select>c</table>",
         9021070674017780042ULL},
        {"headings", "<h1>a<h2>b</h1>c<h3>d<div><h4>e</h3>f</div>g</h4>", 18112851243307879258ULL},
        {"ruby", "<ruby>a<rb>b<rt>c<rtc>d<rp>e<rt>f</ruby>g<rt>h", 13402256302618232538ULL},
        {"formatting reopened across paragraphs", "<p><b><i>a</p>b<p>c</i>d</b>e<p>f",
         8175599545540282298ULL},
        {"adoption agency", "<b>a<div>b<i>c</b>d<p>e</i>f</div>g</b>h", 4421854125121313982ULL},
        {"adoption agency over many blocks",
         "<a href=1><b><i><u><div><p><span><div>x</a>y</b>z</i>w</u>", 16204280190496707444ULL},
        {"adoption agency with more than three formatting elements between",
         "<b><div><i><s><u><em><strong><div>x</b>y", 10361898131693369944ULL},
        {"a in a", "<a href=1>a<a href=2>b<div><a href=3>c</div>d</a>e", 4326349091195796872ULL},
        {"nobr in nobr", "<nobr>a<nobr>b<div><nobr>c</div>d</nobr>e", 9655310498427285115ULL},
        {"three of a kind", "<p><b><b><b><b>x</p><p>y<b class=c><b class=c>z",
         11188216595800110132ULL},
        {"markers stop reconstruction",
         "<b>a<table><td><i>b</td><td>c</table>d<object><u>e</object>f", 11070080152582311606ULL},
        {"form pointer and form end tag", "<form><div><form>a</div></form>b<form>c",
         8726367961704517168ULL},
        {"template scopes", "<template><p>a<li>b<template><td>c</template>d</template>e",
         15444772737593709416ULL},
        {"head elements after the head", "<head></head><link><meta><script></script><p>x",
         491652479402476247ULL},
        {"body and html in body", "<p>a<body class=b><html lang=x><div>c</body>d</html>e",
         662799652822546082ULL},
        {"applet, marquee and object bound scopes",
         "<p>a<applet><p>b</applet>c<marquee><li>d</marquee><object><h1>e</object>f",
         9864792237562095040ULL},
        {"foreign content bounds scopes",
         "<p>a<svg><foreignObject><p>b</foreignObject><desc><div>c</desc></svg>d"
         "<math><mi><p>e</mi><mtext><li>f</math>g",
         6200728139960553469ULL},
        {"breaking out of foreign content", "<svg><g><b>x</b><font size=2>y</svg><p>z",
         6746742616188925001ULL},
        {"frameset after elements", "<span><span></span><frameset><frame></frameset>",
         958228186679857625ULL},
        {"unknown elements", "<x-a><p>a</x-a>b<x-b><x-a>c</x-b>d</x-a>e", 11916618609199767060ULL},
        {"deep unclosed paragraphs of fonts",
         Repeat("<p><font face=Verdana size=2><a href=x>Page</a> news</p>\n", 40),
         9517715249462229401ULL},
        {"deep teasers that leave their div open",
         Repeat("<div class=teaser><a href=a><img src=i></a><span>t</span> <span>x</span>\n", 40),
         6064700125041897145ULL},
        {"insertion mode found again past a foreign element of a row's name",
         "<div><svg><tr><desc><select><option>a</select>b</desc></svg>c", 5583151262807655229ULL},
        {"tables in divs left open",
         Repeat("<div><table><tr><td>a</td></tr></table><span>b</span>\n", 40),
         479761690743976425ULL},
        {"selects in divs left open",
         Repeat("<div><select><option>a</option></select><span>b</span>\n", 40),
         811281082169278489ULL},
        {"list items and definitions in divs left open", Repeat("<div><li>a</li><dd>b<dt>c\n", 20),
         11222122722723882377ULL},
        {"list items and definitions beside foreign ones",
         "<ul><li>a<svg><li>b</svg><li>c</ul><dl><dd>a<math><mi><dd>b</mi></math><dt>c",
         11278663465018363214ULL},
        {"a table in a table",
         "<div><table><tr><td>a<table><tr><td>b</table></table><table><table>c",
         14249723809228694942ULL},
        {"a select ended by an input and by a row",
         "<table><tr><td><select><option>a<input>b<select><tr>c</table>", 2074649621915841774ULL},
        {"templates find the mode again",
         "<div><template><tr><td>a</template><select><template><option>b</template></select>c",
         17797094544126369609ULL},
        {"tables after the body's end", "<body><table></table></body></html><table></table>x",
         18096438970918679066ULL},
        {"text and elements fostered out of tables in divs left open",
         Repeat("<div><table> <tr><td>a</td></tr>x<b>y</b><p>z</table>\n", 30),
         11072478705409529353ULL},
        {"fostered out of a table in a template, and in a template in a table",
         "<template><table>x<b>y</b></table></template><table><tr><template>u<i>v</template>w"
         "</table>",
         16301868990409379306ULL},
        {"tables left open in cells, with links", Repeat("<table><tr><td><a href=x>a</a> b\n", 30),
         17927775761230679181ULL},
        {"links left open in teasers", Repeat("<div><a href=x><span>h</span> t\n", 30),
         9726994848592953596ULL},
        {"bold around each block, closed inside it", Repeat("<b><div></b>", 40),
         8850008504259053833ULL},
        {"stray formatting end tags in spans left open",
         Repeat("<span><a href=x>h</a> t</b></em>", 20), 8154467329987492001ULL},
        {"formatting elements moved across markers",
         "<a href=1><b><object><a href=2><i><td>x</a></object></b>y</a><b><table><td><b>z</b>"
         "</table></b>",
         15830117951883659856ULL},
        {"formatting elements found far from the list's end",
         "<b><i><u><s><em><p>a<table><td><strong>b</td></table></s>c</i>d</b>e",
         16745523637952179599ULL},
    };
    // The cases are independent and share no parser state, so their order does not affect any
    // digest.
    for (const Case& c : cases) ExpectReleaseTree(c.name, c.html, c.digest);
}

// Pages made of random pieces of markup, each group's outlines digested
// together.
TEST(HtmlDocumentTree, GeneratedPagesBuildTheReleaseTree) {
    // One family of generated pages: the markup pieces the generator picks from, and the expected
    // digest of each group.
    struct PieceSet {
        const char* name;
        std::vector<const char*> pieces;
        // The number of digests sets the number of groups. With eight in each set below, each set
        // parses 2000 pages.
        std::vector<std::uint64_t> digests;  // one a group of 250 pages
    };
    // Each piece list mixes start tags, end tags, text and spaces. A page can then open, close and
    // misnest the elements its set is named for, in orders no hand-written case lists.
    const std::vector<PieceSet> sets = {
        {"scopes and formatting elements",
         {"<p>",        "</p>",     "<div>",      "</div>",      "<b>",        "</b>",
          "<i>",        "</i>",     "<font>",     "</font>",     "<a href=x>", "</a>",
          "<nobr>",     "</nobr>",  "<ul>",       "</ul>",       "<ol>",       "<li>",
          "</li>",      "<dl>",     "<dd>",       "<dt>",        "</dd>",      "<button>",
          "</button>",  "<table>",  "</table>",   "<tr>",        "</tr>",      "<td>",
          "</td>",      "<th>",     "<caption>",  "</caption>",  "<tbody>",    "<select>",
          "</select>",  "<option>", "<optgroup>", "</option>",   "<h1>",       "</h2>",
          "<form>",     "</form>",  "<template>", "</template>", "<svg>",      "</svg>",
          "<math>",     "<mi>",     "</mi>",      "<applet>",    "</applet>",  "<object>",
          "<ruby>",     "<rt>",     "<span>",     "</span>",     "<x-y>",      "</x-y>",
          "<br>",       "</br>",    "<img>",      "<hr>",        "text",       " ",
          "<head>",     "<body>",   "</body>",    "<html>",      "<title>",    "</title>",
          "<frameset>", "<pre>",    "<address>",  "<marquee>",   "<u>",        "</u>"},
         {5136978482625726935ULL, 7108590111983362747ULL, 4101084031124007372ULL,
          11139468353910901960ULL, 15568729514070575664ULL, 9423980635284215037ULL,
          3525570246022116668ULL, 10286393199696446041ULL}},
        {"insertion modes found again, foreign elements of table names",
         {"<table>",
          "</table>",
          "<tr>",
          "</tr>",
          "<td>",
          "</td>",
          "<th>",
          "<tbody>",
          "<thead>",
          "</tbody>",
          "<caption>",
          "</caption>",
          "<colgroup>",
          "<col>",
          "<select>",
          "</select>",
          "<option>",
          "<optgroup>",
          "<input>",
          "<textarea>",
          "</textarea>",
          "<template>",
          "</template>",
          "<svg>",
          "</svg>",
          "<math>",
          "<mi>",
          "<desc>",
          "<foreignObject>",
          "<li>",
          "</li>",
          "<dd>",
          "<dt>",
          "<ul>",
          "<div>",
          "</div>",
          "<head>",
          "</head>",
          "<body>",
          "</body>",
          "<html>",
          "</html>",
          "<frameset>",
          "<p>",
          "<b>",
          "text",
          " ",
          "<span>"},
         {15052695585479732256ULL, 2995318064272463409ULL, 11202734333403615640ULL,
          4730679428267979259ULL, 1266537476110937043ULL, 17075236326513927653ULL,
          3641621051582203999ULL, 12777810404767310201ULL}},
        {"formatting elements, markers and fostered content",
         {"<table>", "</table>",   "<tr>",        "<td>",   "</td>",  "<caption>",
          "<b>",     "</b>",       "<i>",         "</i>",   "<em>",   "</em>",
          "<u>",     "</u>",       "<a href=x>",  "</a>",   "<nobr>", "<font size=1>",
          "</font>", "<object>",   "</object>",   "<div>",  "</div>", "<p>",
          "</p>",    "<template>", "</template>", "<span>", "text",   " ",
          "<li>",    "<button>"},
         {9284191419366777892ULL, 1057980892839242862ULL, 9627010955373573100ULL,
          11947833470889421867ULL, 18299166826754468092ULL, 16492712076873565022ULL,
          12008023635493585845ULL, 7995000081260091958ULL}},
    };
    // Every group's pages come from this one object, called in turn. The pages a group gets can
    // therefore depend on all the Next calls before it. Inserting a set, reordering sets, or
    // changing a set's digest count or the page count may change the pages of every later group
    // and break their digests.
    GeneratedPages pages(0x9E3779B97F4A7C15ULL);
    for (const PieceSet& set : sets) {
        // Groups are visited in the order of the stored digests. The value at index group must be
        // the digest of the group-th block of 250 pages drawn for this set.
        for (std::size_t group = 0; group < set.digests.size(); ++group) {
            // The outlines are joined with no separator and hashed once. A mismatch therefore
            // names only the group, not the page within it.
            std::string outlines;
            for (int page = 0; page < 250; ++page) {
                // Every page is drawn with the same piece list and the same second argument. Only
                // the generator's progress makes one page differ from the next.
                outlines += TreeOutline(pages.Next(set.pieces, 60), true);
            }
            // The message gives the set's name and the group's index, which is enough to locate
            // the 250 pages again by replaying the same sequence of Next calls.
            EXPECT_EQ(Digest(outlines), set.digests[group])
                << set.name << ": group " << group << " of 250 pages";
        }
    }
}

}  // namespace
}  // namespace qv::platform::selectors
