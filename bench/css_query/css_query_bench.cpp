// The HTML link query as a whole process, for bench/css_query/run: the PDF
// links of an edition page, selected with a[href$=".pdf"] and resolved.
//
//   qv_bench_css_query generate FILE [BYTES] [LINKS]   writes the page
//   qv_bench_css_query errors FILE     fails when gumbo reports parse errors
//   qv_bench_css_query query FILE      prints the addresses, one a line

#include <gumbo.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/TextFile.h"
#include "platform/parsing/CssQuery.h"

namespace {

constexpr const char* kBase = "https://epaper.example.com/edition/2024-05-17/index.html";
constexpr const char* kSelector = "a[href$=\".pdf\"]";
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

// An edition index as newspapers publish them, in markup that both gumbo
// and libxml2's HTML parser read without an error: head scripts, navigation
// in nested lists, pages of teasers in lists with comments between them,
// and a script at the end.
std::string MakePage(std::size_t bytes, int links) {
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

int Errors(const std::string& file) {
    const std::string html = qv::base::ReadAllText(file);
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    // gumbo's error records are not public API: their count is.
    const unsigned int count = output->errors.length;
    if (count > 0) std::fprintf(stderr, "gumbo: %u parse errors in %s\n", count, file.c_str());
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return count == 0 ? 0 : 1;
}

int Query(const std::string& file) {
    const std::string html = qv::base::ReadAllText(file);
    for (const std::string& address :
         qv::platform::CssQuery::QueryAbsoluteHrefs(kBase, html, kSelector)) {
        std::fwrite(address.data(), 1, address.size(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() >= 2 && args[0] == "generate") {
            const std::size_t bytes = args.size() > 2 ? std::stoull(args[2]) : 8'000'000;
            const int links = args.size() > 3 ? std::stoi(args[3]) : 20'000;
            qv::base::WriteAllText(args[1], MakePage(bytes, links));
            return 0;
        }
        if (args.size() == 2 && args[0] == "errors") return Errors(args[1]);
        if (args.size() == 2 && args[0] == "query") return Query(args[1]);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: qv_bench_css_query generate FILE [BYTES] [LINKS] | errors FILE | query "
                 "FILE\n";
    return 2;
}
