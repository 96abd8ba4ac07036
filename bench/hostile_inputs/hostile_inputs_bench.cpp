// One hostile (or ordinary) response at the largest size allowed, through
// the program's own entry point, as a whole process, for
// bench/hostile_inputs/run, which measures each run's time and peak memory.
//
//   qv_bench_hostile_inputs families                 name, group, ordinary, what: one a line
//   qv_bench_hostile_inputs limits                   the program's size limits
//   qv_bench_hostile_inputs generate FAMILY BYTES FOLDER SHARED
//                                                    writes the input; prints "bytes wire-bytes"
//   qv_bench_hostile_inputs run FAMILY FOLDER        prints "outcome<TAB>detail"
//
// The outcome is "accepted" (with what came out), "nothing" (no error, and
// nothing came out), "refused" (with the error's message) or "out of memory"
// (an allocation failed, whatever the entry point did about it).

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <new>
#include <stop_token>
#include <string>
#include <vector>

#include "HostileInputs.h"
#include "LoopbackPublisher.h"
#include "PageFileInputs.h"
#include "base/OperationCanceledError.h"
#include "core/EffectiveConfig.h"
#include "engine/download/DownloadService.h"
#include "engine/download/UrlListBuildService.h"
#include "platform/net/WgetClient.h"
#include "platform/parsing/CssQuery.h"
#include "platform/parsing/JsonQuery.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfImage.h"

namespace {

namespace fs = std::filesystem;
using qv::bench::Entry;
using qv::bench::Family;
using qv::bench::Input;

// Only RunCssQuery resolves links against this; the downloads use the loopback publisher's address
// instead.
constexpr const char* kBase = "https://epaper.example.com/edition/2024-05-17/index.html";
// The publisher answers only kIndexPath or kJsonPath, so Task's dated targets must come out as
// those paths for this date.
constexpr qv::base::CalendarDate kDate{std::chrono::year{2024}, std::chrono::month{5},
                                       std::chrono::day{17}};
constexpr std::string_view kIndexPath = "/edition/2024-05-17/index.html";
constexpr std::string_view kJsonPath = "/api/edition.json?date=2024-05-17";

// kind is one of the four outcomes named at the top; detail is free text.
struct Outcome {
    std::string kind;
    std::string detail;
};

// Set by the new-handler. It is atomic because an allocation can fail on any thread, the
// publisher's included.
std::atomic<bool> allocationFailed{false};

// Marks the run as out of memory the first time an allocation fails, even
// when the code that asked for it swallows the exception.
void OnAllocationFailure() {
    // exchange singles out the first failure, so the message prints once; write to fd 2 needs no
    // allocation.
    if (!allocationFailed.exchange(true)) {
        constexpr std::string_view message = "qv_bench_hostile_inputs: an allocation failed\n";
        [[maybe_unused]] auto written = write(2, message.data(), message.size());
    }
    // Throwing makes operator new fail as usual; if the handler returned instead, new would try
    // again.
    throw std::bad_alloc();
}

// Reads the whole file into one string sized from its end position.
std::string ReadBody(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// A count of zero is "nothing" and any other count "accepted", with the count and its unit as the
// detail.
Outcome Counted(std::size_t count, std::string_view what) {
    if (count == 0) return {"nothing", "0 " + std::string(what)};
    return {"accepted", std::to_string(count) + " " + std::string(what)};
}

Outcome RunCssQuery(const Family& family, const fs::path& folder) {
    std::string html = ReadBody(folder / "body");
    // Only UnwrapThenCssQuery families pass the page through PreprocessHtmlForCssQuery first, so
    // its cost falls inside the measure.
    if (family.entry == Entry::UnwrapThenCssQuery)
        html = qv::engine::UrlListBuildService::PreprocessHtmlForCssQuery(std::move(html));
    const auto addresses = qv::platform::CssQuery::QueryAbsoluteHrefs(kBase, html, family.query);
    return Counted(addresses.size(), "addresses");
}

Outcome RunJsonQuery(const Family& family, const fs::path& folder) {
    const std::string json = ReadBody(folder / "body");
    std::string refusal;
    const auto values = qv::platform::JsonQuery::SelectStringsFromJson(json, family.query, refusal);
    // A non-empty refusal wins over any values that came back.
    if (!refusal.empty()) return {"refused", refusal};
    return Counted(values.size(), "values");
}

// Builds the one parse task: a rule listing count pages for Input::None, a JSON query for the two
// JSON inputs, and an HTML field query for every other input, each addressed at base.
qv::core::ParseTaskConfig Task(const Family& family, const std::string& base) {
    qv::core::ParseTaskConfig task;
    task.returnType = "fileUrls";
    switch (family.input) {
        case Input::None:
            task.mode = "rule";
            task.urlRule = base + "/files/{{yyyyMMdd}}/p{{NN}}.pdf";
            task.nnDefault = static_cast<std::int32_t>(family.count);
            break;
        case Input::JsonPageList:
        case Input::JsonAddresses:
            task.mode = "json";
            task.target = base + "/api/edition.json?date={{yyyy-MM-dd}}";
            task.jsonPath = std::string(family.query);
            // The page list gives root-relative paths, as many publishers' do.
            task.replacePattern = "^/";
            task.replaceValue = base + "/";
            break;
        default:
            task.mode = "html";
            task.target = base + "/edition/{{yyyy-MM-dd}}/index.html";
            task.fieldPattern = std::string(family.query);
            // Only commented-link pages ask for comments to be unwrapped.
            task.unwrapComments = family.input == Input::HtmlCommentedLinks;
            break;
    }
    return task;
}

// The edition's download as the session runs it, stopped once the first
// page file has been tried: what is measured is the page list's making.
Outcome RunDownload(const Family& family, const fs::path& folder) {
    const bool json = family.input == Input::JsonPageList || family.input == Input::JsonAddresses;
    std::map<std::string, qv::bench::LoopbackPublisher::File> files;
    // Input::None serves nothing: the rule lists the pages itself, and any request for them gets
    // 404.
    if (family.input != Input::None) {
        // The body is stored gzip-coded and served with Content-Encoding: gzip, so the client has
        // to inflate it.
        files[std::string(json ? kJsonPath : kIndexPath)] = {
            folder / "body.gz", json ? "application/json" : "text/html; charset=utf-8", true, {}};
    }
    qv::bench::LoopbackPublisher publisher(std::move(files));

    qv::core::ArgsConfig args;
    args.parseTasks->push_back(Task(family, publisher.Base()));
    const qv::core::EffectiveConfig cfg(qv::core::GlobalConfig{}, qv::core::NewspaperConfig{},
                                        false, false, false, "1", "1");
    std::stop_source stop;
    std::int32_t total = -1;
    // The first progress report carries the page count; recording it and asking to stop ends the
    // download at the first page file.
    auto progress = [&](const qv::core::DownloadProgress& report) {
        if (total < 0) total = report.Total;
        stop.request_stop();
    };
    try {
        const auto result = qv::engine::DownloadService::Download(
            &cfg, &args, "BENCH", kDate, (folder / "out").string(), progress, stop.get_token());
        // A refusal counts only if no page count came; once a count is seen, the run counts as
        // accepted.
        if (total <= 0 && result.Refusal()) return {"refused", *result.Refusal()};
    } catch (const qv::base::OperationCanceledError&) {
        // Stopped at the first page file, as intended.
    }
    // total stays −1 when no report came, and max turns that into 0, which gives "nothing".
    return Counted(static_cast<std::size_t>(std::max(total, 0)), "page addresses");
}

// A whole edition of page files as the session downloads it, the builder
// listing them by a rule task, with cookies on; what is measured is the
// page files' download.
Outcome RunPageFiles(const Family& family, const fs::path& folder) {
    std::map<std::string, qv::bench::LoopbackPublisher::File> files;
    // One path for each page, p001 upward; every path serves the same file, with headers made anew
    // for each response.
    for (std::int64_t n = 1; n <= family.count; ++n) {
        char path[32];
        std::snprintf(path, sizeof path, "/files/p%03lld.pdf", static_cast<long long>(n));
        files[path] = {folder / "page", "application/pdf", false,
                       [&family](std::uint64_t response) {
                           return qv::bench::PageFileHeaders(family, response);
                       }};
    }
    qv::bench::LoopbackPublisher publisher(std::move(files));

    qv::core::ArgsConfig args;
    qv::core::ParseTaskConfig task;
    task.mode = "rule";
    task.returnType = "fileUrls";
    task.urlRule = publisher.Base() + "/files/p{{NN}}.pdf";
    task.nnDefault = static_cast<std::int32_t>(family.count);
    args.parseTasks->push_back(task);
    // Pad width 3 matches the three-digit paths served.
    args.nnPadWidth = 3;
    // Cookies are loaded, so the cookie-flood family runs with them on.
    args.loadCookies = true;
    const qv::core::EffectiveConfig cfg(qv::core::GlobalConfig{}, qv::core::NewspaperConfig{},
                                        false, false, false, "1", "1");
    // Here no stop token is passed, so the whole edition downloads.
    const auto result = qv::engine::DownloadService::Download(&cfg, &args, "BENCH", kDate,
                                                              (folder / "out").string(), {});
    // The run counts as refused only if no page file was saved.
    if (result.SuccessCount() == 0 && result.Refusal()) return {"refused", *result.Refusal()};
    return {"accepted", std::to_string(result.SuccessCount()) + " of " +
                            std::to_string(result.Total()) + " page files saved"};
}

Outcome RunMerge(const fs::path& folder) {
    std::vector<std::string> pages;
    // pages.txt lists the page files to merge, one path to a line.
    std::ifstream list(folder / "pages.txt");
    for (std::string line; std::getline(list, line);) pages.push_back(line);
    const fs::path output = folder / "edition.pdf";
    const auto result = qv::platform::PdfGenerator::GenerateFromFiles(pages, output.string());
    if (!result.Success()) {
        // The first refusal's reason stands for the run; with no refusals, a failure is "nothing".
        if (!result.Refused().empty()) return {"refused", result.Refused().front().reason};
        return {"nothing", "no edition: " + std::to_string(pages.size()) + " page file(s) skipped"};
    }
    const auto mib = static_cast<double>(fs::file_size(output)) / (1 << 20);
    char detail[96];
    std::snprintf(detail, sizeof detail, "%d of %zu pages, edition %.1f MiB", result.TotalPages(),
                  pages.size(), mib);
    return {"accepted", detail};
}

Outcome Run(const Family& family, const fs::path& folder) {
    switch (family.entry) {
        case Entry::CssQuery:
        case Entry::UnwrapThenCssQuery:
            return RunCssQuery(family, folder);
        case Entry::JsonQuery:
            return RunJsonQuery(family, folder);
        case Entry::Download:
            return RunDownload(family, folder);
        case Entry::Merge:
            return RunMerge(folder);
        case Entry::PageFiles:
            return RunPageFiles(family, folder);
    }
    // Reached only for an Entry outside the cases above.
    return {"refused", "unknown entry point"};
}

// Names each entry point in the families listing.
std::string_view EntryName(Entry entry) {
    switch (entry) {
        case Entry::CssQuery:
            return "CssQuery::QueryAbsoluteHrefs";
        case Entry::UnwrapThenCssQuery:
            return "PreprocessHtmlForCssQuery+CssQuery";
        case Entry::JsonQuery:
            return "JsonQuery::SelectStringsFromJson";
        case Entry::Download:
            return "DownloadService::Download";
        case Entry::Merge:
            return "PdfGenerator::GenerateFromFiles";
        case Entry::PageFiles:
            return "DownloadService::Download (page files)";
    }
    return "";
}

int Usage() {
    std::cerr << "usage: qv_bench_hostile_inputs families | limits"
                 " | generate FAMILY BYTES FOLDER SHARED | run FAMILY FOLDER\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "families") {
        for (const auto& f : qv::bench::Families()) {
            std::cout << f.name << '\t' << f.group << '\t' << (f.ordinary ? 1 : 0) << '\t'
                      << EntryName(f.entry) << '\t' << f.what << '\n';
        }
        return 0;
    }
    if (args.size() == 1 && args[0] == "limits") {
        std::cout << "memory-body-bytes " << qv::platform::WgetClient::kMaxMemoryBodyBytes << '\n'
                  << "page-file-bytes " << qv::platform::PdfGenerator::kMaxPageFileBytes << '\n'
                  << "image-pixels " << qv::platform::PdfImage::kMaxPixels << '\n';
        return 0;
    }
    // The remaining forms name a family second, so they need at least three arguments; an unknown
    // family returns 2 before any work.
    if (args.size() < 3) return Usage();
    const Family* family = qv::bench::FindFamily(args[1]);
    if (family == nullptr) {
        std::cerr << "no family " << args[1] << '\n';
        return 2;
    }
    if (args.size() == 5 && args[0] == "generate") {
        // The two sizes printed are the input as written and as sent.
        const auto size = qv::bench::Generate(*family, std::stoull(args[2]), args[3], args[4]);
        std::cout << size.bytes << ' ' << size.wireBytes << '\n';
        return 0;
    }
    if (args.size() != 3 || args[0] != "run") return Usage();

    // Installed only for run, so allocation failures while generating are not counted.
    std::set_new_handler(OnAllocationFailure);
    Outcome outcome;
    try {
        outcome = Run(*family, args[2]);
    } catch (const std::bad_alloc&) {
        outcome = {"out of memory", "std::bad_alloc escaped"};
    } catch (const std::exception& error) {
        outcome = {"refused", error.what()};
    }
    // If an allocation failed but the run went on to another outcome, it still reports out of
    // memory and keeps that outcome in the detail.
    if (allocationFailed && outcome.kind != "out of memory")
        outcome = {"out of memory", "then " + outcome.kind + ": " + outcome.detail};
    std::cout << outcome.kind << '\t' << outcome.detail << '\n';
    // Returns 0 for every outcome; the printed line carries the result.
    return 0;
}
