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

#include "EditionIndexPage.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "platform/parsing/CssQuery.h"

namespace {

constexpr const char* kBase = "https://epaper.example.com/edition/2024-05-17/index.html";
constexpr const char* kSelector = "a[href$=\".pdf\"]";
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
            qv::base::WriteAllText(args[1], qv::bench::MakeEditionIndexPage(bytes, links));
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
