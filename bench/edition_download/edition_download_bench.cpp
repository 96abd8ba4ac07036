// Downloads a generated edition from a loopback web server with
// DownloadService (an html task for the page list, a rule task for the file
// addresses) and the same files with the curl command line, round after
// round, and reports the median times, their ratio and the peak memory.
//
// Usage: qv_bench_edition_download <base-url> <pages> <work-folder> <rounds> [curl]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Text.h"
#include "core/EffectiveConfig.h"
#include "engine/download/DownloadService.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr qv::base::CalendarDate kDate{std::chrono::year{2024}, std::chrono::month{1},
                                       std::chrono::day{5}};

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Fail(const std::string& message) {
    std::fprintf(stderr, "edition_download: %s\n", message.c_str());
    std::exit(1);
}

std::uintmax_t FolderBytes(const fs::path& folder, std::size_t& files) {
    std::uintmax_t bytes = 0;
    files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        bytes += entry.file_size();
        ++files;
    }
    return bytes;
}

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

double RunOurs(const qv::core::EffectiveConfig& cfg, const qv::core::ArgsConfig& args,
               const fs::path& folder, int pages) {
    fs::remove_all(folder);
    const auto start = Clock::now();
    auto result =
        qv::engine::DownloadService::Download(&cfg, &args, "BENCH", kDate, folder.string());
    const auto elapsed = Seconds(Clock::now() - start);
    if (result.SuccessCount() != pages) {
        Fail("saved " + std::to_string(result.SuccessCount()) + " of " + std::to_string(pages));
    }
    return elapsed;
}

double RunCurl(const std::string& curl, const std::string& base, const fs::path& folder, int pages,
               long& curlMaxRssKiB) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    std::vector<std::string> argv{curl, "-sS", "--fail"};
    for (int i = 1; i <= pages; ++i) {
        auto nn = qv::base::FormatInteger(i, 2);
        argv.push_back("-o");
        argv.push_back(
            (folder / ("BENCH_20240105" + qv::base::FormatInteger(i, 3) + ".pdf")).string());
        argv.push_back(base + "/files/20240105/page" + nn + ".pdf");
    }
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    const auto start = Clock::now();
    pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        execv(raw[0], raw.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) Fail("wait4 failed");
    const auto elapsed = Seconds(Clock::now() - start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("curl failed");
    curlMaxRssKiB = std::max(curlMaxRssKiB, usage.ru_maxrss);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) Fail("usage: <base-url> <pages> <work-folder> <rounds> [curl]");
    const std::string base = argv[1];
    const int pages = std::atoi(argv[2]);
    const fs::path work = argv[3];
    const int rounds = std::max(1, std::atoi(argv[4]));
    const std::string curl = argc > 5 ? argv[5] : "/usr/bin/curl";

    qv::core::GlobalConfig global;
    qv::core::NewspaperConfig newspaper;
    const qv::core::EffectiveConfig cfg(global, newspaper, false, false, false, "1", "1");
    const auto args = EditionArgs(base);

    std::vector<double> ours;
    std::vector<double> theirs;
    long curlMaxRss = 0;
    for (int r = 0; r < rounds; ++r) {
        // Alternate who goes first so neither always meets a warm cache.
        if (r % 2 == 0) {
            ours.push_back(RunOurs(cfg, args, work / "ours", pages));
            theirs.push_back(RunCurl(curl, base, work / "curl", pages, curlMaxRss));
        } else {
            theirs.push_back(RunCurl(curl, base, work / "curl", pages, curlMaxRss));
            ours.push_back(RunOurs(cfg, args, work / "ours", pages));
        }
    }

    std::size_t oursFiles = 0;
    std::size_t curlFiles = 0;
    const auto oursBytes = FolderBytes(work / "ours", oursFiles);
    const auto curlBytes = FolderBytes(work / "curl", curlFiles);
    if (oursBytes != curlBytes || oursFiles != curlFiles) Fail("the two downloads differ");

    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const double oursMedian = Median(ours);
    const double curlMedian = Median(theirs);
    std::printf("edition: %d page files, %.1f MiB in all, %d rounds\n", pages,
                static_cast<double>(oursBytes) / (1024.0 * 1024.0), rounds);
    std::printf("DownloadService  median %.3f s (min %.3f, max %.3f)\n", oursMedian,
                *std::min_element(ours.begin(), ours.end()),
                *std::max_element(ours.begin(), ours.end()));
    std::printf("curl             median %.3f s (min %.3f, max %.3f)\n", curlMedian,
                *std::min_element(theirs.begin(), theirs.end()),
                *std::max_element(theirs.begin(), theirs.end()));
    std::printf("time ratio       %.3f (target <= 1.1)\n", oursMedian / curlMedian);
    std::printf("peak RSS         %.1f MiB (target < 32 MiB); curl %.1f MiB\n",
                static_cast<double>(self.ru_maxrss) / 1024.0,
                static_cast<double>(curlMaxRss) / 1024.0);
    return 0;
}
