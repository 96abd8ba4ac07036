// Benchmark of the HTML link query: the PDF links of a large edition page,
// selected with a[href$=".pdf"] and resolved, against xmllint's HTML parser
// and XPath on the same page. Both run as processes, timed the same way.
//
//   qv_bench_css_query generate FILE [BYTES] [LINKS]
//   qv_bench_css_query query FILE        (prints the addresses)
//   qv_bench_css_query compare FILE      (runs both, reports)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "base/Text.h"
#include "base/TextFile.h"
#include "platform/parsing/CssQuery.h"

extern char** environ;

namespace {

constexpr const char* kBase = "https://epaper.example.com/edition/2024-05-17/index.html";
constexpr const char* kSelector = "a[href$=\".pdf\"]";
constexpr const char* kXPath = "//a[substring(@href, string-length(@href) - 3) = '.pdf']/@href";
constexpr int kRounds = 7;

using Clock = std::chrono::steady_clock;

std::string Padded(long long value, int width) {
    return qv::base::FormatInteger(value, width);
}

// An edition index: navigation, article teasers with text and images, and
// page links of every form the query meets (relative, root-relative,
// scheme-relative, absolute, repeated), a quarter of them PDFs.
std::string MakePage(std::size_t bytes, int links) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<title>Daily edition</title><link rel=\"stylesheet\" href=\"/css/site.css\">"
        "<script>var edition = {date: '2024-05-17', pages: 48};</script></head>\n<body>\n"
        "<header class=\"site\"><nav><ul>";
    for (int i = 0; i < 20; ++i) {
        page += "<li class=\"nav-item\"><a href=\"/section/" + Padded(i, 2) + "/\">Section " +
                Padded(i, 2) + "</a></li>";
    }
    page += "</ul></nav></header>\n<main id=\"content\">\n";
    const std::size_t perLink = bytes / static_cast<std::size_t>(links);
    for (int i = 0; i < links; ++i) {
        const std::size_t start = page.size();
        const std::string n = Padded(i, 5);
        std::string href;
        switch (i % 8) {
            case 0:
                href = "pages/p" + n + ".pdf";
                break;
            case 1:
                href = "/archive/2024/05/17/article-" + n + ".html";
                break;
            case 2:
                href = "//cdn.example.com/edition/2024-05-17/Page " + n + ".pdf";
                break;
            case 3:
                href = "article.html?id=" + n + "&amp;ref=index#comments";
                break;
            case 4:
                href = "HTTPS://EPAPER.Example.COM:443/edition/2024-05-17/pages/p" +
                       Padded(i - 4, 5) + ".pdf";  // the same page as four links ago
                break;
            case 5:
                href = "../2024-05-16/supplement-" + n + ".pdf?download=1";
                break;
            case 6:
                href = "https://partner.example.org/ad/" + n;
                break;
            default:
                href = "#teaser-" + n;
                break;
        }
        page += "<article class=\"teaser col-" + std::to_string(i % 4) + "\" id=\"t" + n +
                "\"><h2 class=\"title\"><a href=\"" + href + "\" title=\"Story " + n + "\">Story " +
                n + " &mdash; headline</a></h2><figure><img src=\"img/" + n +
                ".jpg\" alt=\"\" width=\"320\" height=\"200\"></figure><p class=\"lead\">";
        while (page.size() - start + 40 < perLink) {
            page += "Lorem ipsum dolor sit amet, consectetur adipiscing elit &amp; more. ";
        }
        page += "</p></article>\n";
    }
    page += "</main>\n<footer><p>&copy; 2024 Example Daily</p></footer>\n</body></html>\n";
    return page;
}

// Wall time of one run of a command, its output thrown away.
double RunSeconds(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double MedianRun(const std::vector<std::string>& command) {
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        const double t = RunSeconds(command);
        if (t < 0) return -1;
        times.push_back(t);
    }
    return Median(times);
}

std::string Ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%8.1f ms", seconds * 1000);
    return text;
}

int Query(const std::string& file) {
    const std::string html = qv::base::ReadAllText(file);
    for (const std::string& address :
         qv::platform::CssQuery::QueryAbsoluteHrefs(kBase, html, kSelector)) {
        std::fputs(address.c_str(), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}

int Compare(const std::string& self, const std::string& file) {
    const std::string html = qv::base::ReadAllText(file);
    std::vector<double> inProcess;
    std::size_t count = 0;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        count = qv::platform::CssQuery::QueryAbsoluteHrefs(kBase, html, kSelector).size();
        inProcess.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double ours = MedianRun({self, "query", file});
    const double xmllint = MedianRun({"xmllint", "--html", "--xpath", kXPath, file});
    std::cout << "HTML link query benchmark: " << html.size() / 1000 << " kB page, selector "
              << kSelector << ", " << count << " distinct absolute addresses\n"
              << "median of " << kRounds << " runs, wall time of a whole process:\n"
              << "  CssQuery (parse, select, resolve)  " << Ms(ours) << "\n"
              << "  xmllint --html --xpath (no resolve) " << Ms(xmllint) << "\n"
              << "  CssQuery inside the process        " << Ms(Median(inProcess)) << "\n";
    if (ours < 0 || xmllint < 0) {
        std::cout << "a run failed\n";
        return 1;
    }
    std::cout << (ours < xmllint ? "target met: faster than xmllint\n"
                                 : "target missed: slower than xmllint\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() >= 2 && args[0] == "generate") {
            const std::size_t bytes = args.size() > 2 ? std::stoull(args[2]) : 5'000'000;
            const int links = args.size() > 3 ? std::stoi(args[3]) : 20'000;
            qv::base::WriteAllText(args[1], MakePage(bytes, links));
            return 0;
        }
        if (args.size() == 2 && args[0] == "query") return Query(args[1]);
        if (args.size() == 2 && args[0] == "compare") return Compare(argv[0], args[1]);
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: qv_bench_css_query generate FILE [BYTES] [LINKS] | query FILE | compare "
                 "FILE\n";
    return 2;
}
