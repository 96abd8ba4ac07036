// One edition download with DownloadService as a whole process, for
// bench/edition_download/run: an html task reads the page list from the
// edition's index page, a rule task turns it into the page file addresses.
//
// Usage: qv_bench_edition_download <base-url> <pages> <out-folder>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/EffectiveConfig.h"
#include "engine/download/DownloadService.h"

namespace {

constexpr qv::base::CalendarDate kDate{std::chrono::year{2024}, std::chrono::month{1},
                                       std::chrono::day{5}};

qv::core::ArgsConfig EditionArgs(const std::string& base) {
    qv::core::ArgsConfig args;
    qv::core::ParseTaskConfig pages;
    pages.mode = "html";
    pages.target = base + "/edition/{{yyyy-MM-dd}}/index.html";
    pages.fieldPattern = "a.page[href]";
    pages.returnType = "pageUrls";
    qv::core::ParseTaskConfig files;
    files.mode = "rule";
    files.target = "pageUrls";
    files.urlRule = base + "/files/{{yyyyMMdd}}/page{{NN}}.pdf";
    files.returnType = "fileUrls";
    args.parseTasks->push_back(pages);
    args.parseTasks->push_back(files);
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <base-url> <pages> <out-folder>\n", argv[0]);
        return 64;
    }
    const int pages = std::atoi(argv[2]);
    qv::core::GlobalConfig global;
    qv::core::NewspaperConfig newspaper;
    const qv::core::EffectiveConfig cfg(global, newspaper, false, false, false, "1", "1");
    const auto args = EditionArgs(argv[1]);
    const auto result = qv::engine::DownloadService::Download(&cfg, &args, "BENCH", kDate, argv[3]);
    if (result.SuccessCount() != pages) {
        std::fprintf(stderr, "saved %d of %d page files\n", result.SuccessCount(), pages);
        return 1;
    }
    return 0;
}
