/*
 * Builds HTML pages of common layouts, each carrying page links, grown to a requested size. Page
 * starts from a fixed head and, for some shapes, a fixed preamble. It then hands Fill a closing
 * tail and a generator that, given index i, sets s to the i-th repeating unit. The shapes differ
 * in how links are nested and in which tags are left unclosed.
 */
#include "HtmlShapes.h"

#include <cstdint>
#include <string_view>

#include "BodyFill.h"

namespace qv::bench {

namespace {

constexpr std::string_view kHead =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Edition</title></head><body>\n";

// Appends rather than replaces, so it can extend either the page itself or a unit being built; n
// is the page number in both the href and the label.
void PageLink(std::string& s, std::uint64_t n) {
    s += "<a href=\"/edition/2024-05-17/p";
    s += std::to_string(n);
    s += ".pdf\">Page ";
    s += std::to_string(n);
    s += "</a>";
}

}  // namespace

std::string HtmlShapes::Page(Shape shape, std::size_t bytes) {
    std::string text(kHead);
    // Reserving the target size up front spares repeated growth while the body is filled.
    text.reserve(bytes);
    switch (shape) {
        case Shape::SloppyTeasers:
            text += "<nav class=\"pages\">\n";
            for (int n = 1; n <= 48; ++n) {
                PageLink(text, static_cast<std::uint64_t>(n));
                text += '\n';
            }
            text += "</nav>\n";
            // The teaser div is never closed, so each unit leaves one more div open.
            Fill(text, bytes, "</body></html>\n", [](std::uint64_t i, std::string& s) {
                const std::string n = std::to_string(i);
                s = "<div class=\"teaser\"><a href=\"/article/" + n + ".html\"><img src=\"/img/" +
                    n + ".jpg\" alt=\"\"></a><span class=\"title\">Headline " + n +
                    "</span> <span>A line of teaser text.</span>\n";
            });
            break;
        case Shape::UnclosedFonts:
            Fill(text, bytes, "</body></html>\n", [](std::uint64_t i, std::string& s) {
                // The font element stays open while the p closes; i + 1 makes unit 0 link page 1.
                s = "<p><font face=\"Verdana\" size=\"2\">";
                PageLink(s, i + 1);
                s += " Section news</p>\n";
            });
            break;
        case Shape::ArchiveTable:
            // The header cells are left unclosed, while every data row closes its cells.
            text += "<table class=\"archive\">\n<tr><th>Date<th>Edition<th>Pages<th>Size<th>Text\n";
            Fill(text, bytes, "</table></body></html>\n", [](std::uint64_t i, std::string& s) {
                const std::string n = std::to_string(i + 1);
                s = "<tr><td class=\"date\">2024-05-17</td><td>";
                PageLink(s, i + 1);
                s += "</td><td>48</td><td>12.4 MB</td><td><a href=\"/text/" + n +
                     ".html\">text</a></td></tr>\n";
            });
            break;
        case Shape::ArchiveMenu:
            text += "<ul class=\"archive\">\n";
            Fill(text, bytes, "</ul></body></html>\n", [](std::uint64_t i, std::string& s) {
                // A year of twelve months of 28 days, each day a list of pages.
                const std::uint64_t day = i / 4, page = i % 4;
                // The unit is built from appended pieces, so the previous unit's text is cleared
                // first.
                s.clear();
                if (day % (12 * 28) == 0 && page == 0) {
                    // Years are numbered from 2000 and change every 336 days.
                    s += "<li>" + std::to_string(2000 + day / (12 * 28)) + "<ul>\n";
                }
                if (day % 28 == 0 && page == 0) {
                    s += "<li>Month " + std::to_string(day / 28 % 12 + 1) + "<ul>\n";
                }
                if (page == 0) s += "<li>Day " + std::to_string(day % 28 + 1) + "<ul>";
                s += "<li>";
                PageLink(s, i + 1);
                s += "</li>";
                if (page == 3) {
                    s += "</ul></li>\n";
                    if (day % 28 == 27) s += "</ul></li>\n";
                    if (day % (12 * 28) == 12 * 28 - 1) s += "</ul></li>\n";
                }
            });
            break;
        case Shape::ScriptState: {
            text += "<header><nav>";
            for (int n = 1; n <= 48; ++n) PageLink(text, static_cast<std::uint64_t>(n));
            text += "</nav></header>\n<script>window.__STATE__ = {\"articles\":[";
            // Each story object ends in a comma; the tail's empty object closes the array so the
            // trailing comma stays valid.
            Fill(text, bytes, "{}]};</script></body></html>\n",
                 [](std::uint64_t i, std::string& s) {
                     const std::string n = std::to_string(i);
                     // The anchor inside the JSON string sits in script text, which HTML parsers
                     // read as raw text, not as elements.
                     s = "{\"id\":" + n + ",\"title\":\"Story " + n +
                         "\",\"html\":\"<p>Text of the story <a href='/a/" + n +
                         "'>more</a></p>\",\"tags\":[\"news\",\"local\"]},";
                 });
            break;
        }
        case Shape::ImageMaps:
            Fill(text, bytes, "</body></html>\n", [](std::uint64_t i, std::string& s) {
                // Twenty-four areas per page: i = 25 is page 2, article 1. Article 0 opens the
                // page's block and article 23 closes its map and div.
                const std::uint64_t page = i / 24 + 1, article = i % 24;
                s.clear();
                if (article == 0) {
                    s += "<div class=\"page\">";
                    PageLink(s, page);
                    s += "<img src=\"/edition/2024-05-17/t" + std::to_string(page) +
                         ".jpg\" usemap=\"#m" + std::to_string(page) + "\"><map name=\"m" +
                         std::to_string(page) + "\">\n";
                }
                s += "<area shape=\"poly\" coords=\"120,340,860,340,860,1210,120,1210\" "
                     "href=\"/article/" +
                     std::to_string(i) + ".html\" alt=\"Story " + std::to_string(i) + "\">\n";
                if (article == 23) s += "</map></div>\n";
            });
            break;
        case Shape::TextView:
            Fill(text, bytes, "</body></html>\n", [](std::uint64_t i, std::string& s) {
                // Each article is four paragraphs of six copies of a 57-byte sentence, about 1.4
                // KB of text before its single page link.
                s = "<article><h2>Story " + std::to_string(i) + "</h2>";
                for (int p = 0; p < 4; ++p) {
                    s += "<p>";
                    for (int w = 0; w < 6; ++w) {
                        s += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
                    }
                    s += "</p>";
                }
                PageLink(s, i + 1);
                s += "</article>\n";
            });
            break;
    }
    return text;
}

}  // namespace qv::bench
