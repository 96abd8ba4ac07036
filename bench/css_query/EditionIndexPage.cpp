#include "EditionIndexPage.h"

#include "base/Text.h"

namespace qv::bench {

namespace {

constexpr int kTeasersPerPage = 40;

std::string Padded(long long value, int width) {
    return qv::base::FormatInteger(value, width);
}

// The address of the i-th teaser: every form the query meets (relative,
// root-relative, scheme-relative, absolute in capitals with the default
// port, dot segments, a character reference, repeats), half of them PDFs.
std::string Href(int i) {
    const std::string n = Padded(i, 5);
    switch (i % 8) {
        case 0:
            return "pages/p" + n + ".pdf";
        case 1:
            return "/archive/2024/05/17/article-" + n + ".html";
        case 2:
            return "//cdn.example.com/edition/2024-05-17/Page " + n + ".pdf";
        case 3:
            return "article.html?id=" + n + "&amp;ref=index#comments";
        case 4:  // the same page as four links ago
            return "HTTPS://EPAPER.Example.COM:443/edition/2024-05-17/pages/p" + Padded(i - 4, 5) +
                   ".pdf";
        case 5:
            return "../2024-05-16/./supplements/../supplement-" + n + ".pdf";
        case 6:
            return "https://partner.example.org/ad/" + n;
        default:
            return "/files/Q&amp;A-" + n + ".pdf";
    }
}

}  // namespace

// An edition index as newspapers publish them, in markup that both gumbo
// and libxml2's HTML parser read without an error: head scripts, navigation
// in nested lists, pages of teasers in lists with comments between them,
// and a script at the end.
std::string MakeEditionIndexPage(std::size_t bytes, int links) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
        "<title>Daily edition 2024-05-17</title>\n"
        "<link rel=\"stylesheet\" href=\"/css/site.css\">\n"
        "<script src=\"/js/edition.js\"></script>\n"
        "<script>var edition = {date: '2024-05-17', pages: 48};\n"
        "if (edition.pages > 0 && window.print) { document.title += ' ' + edition.date; }"
        "</script>\n</head>\n<body>\n<!-- masthead and navigation -->\n"
        "<div class=\"header\" id=\"top\"><div class=\"nav\"><ul class=\"sections\">\n";
    for (int i = 0; i < 20; ++i) {
        const std::string s = Padded(i, 2);
        page += "<li class=\"nav-item\"><a href=\"/section/" + s + "/\">Section " + s +
                "</a><ul class=\"sub\">";
        for (int j = 0; j < 4; ++j) {
            const std::string t = std::to_string(j);
            page += "<li><a href=\"/section/" + s + "/" + t + "/\">Topic " + t + "</a></li>";
        }
        page += "</ul></li>\n";
    }
    page += "</ul></div></div>\n<div class=\"main\" id=\"content\">\n";
    const std::size_t perLink = bytes / static_cast<std::size_t>(links);
    for (int i = 0; i < links; ++i) {
        if (i % kTeasersPerPage == 0) {
            const std::string p = Padded(i / kTeasersPerPage + 1, 3);
            if (i > 0) page += "</ul></div>\n";
            page += "<!-- page " + p + " -->\n<div class=\"page\" id=\"page-" + p + "\"><h2>Page " +
                    p + "</h2><ul class=\"teasers\">\n";
        }
        const std::size_t start = page.size();
        const std::string n = Padded(i, 5);
        page += "<li class=\"teaser col-" + std::to_string(i % 4) + "\" id=\"t" + n +
                "\"><h3 class=\"title\"><a href=\"" + Href(i) + "\" title=\"Story " + n +
                "\">Story " + n +
                " &mdash; headline</a></h3><div class=\"figure\"><img src=\"img/" + n +
                ".jpg\" alt=\"\" width=\"320\" height=\"200\"></div><p class=\"lead\">";
        do {
            page += "Lorem ipsum dolor sit amet, consectetur adipiscing elit &amp; more. ";
        } while (page.size() - start + 40 < perLink);
        page += "</p></li>\n";
    }
    if (links > 0) page += "</ul></div>\n";
    page +=
        "</div>\n<!-- footer -->\n<div class=\"footer\"><p>&copy; 2024 Example Daily</p></div>\n"
        "<script>window.dataLayer = window.dataLayer || []; dataLayer.push({page: 'index'});"
        "</script>\n</body></html>\n";
    return page;
}

}  // namespace qv::bench
