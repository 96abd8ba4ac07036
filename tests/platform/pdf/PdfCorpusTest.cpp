// Every PDF of qpdf's own test corpus goes through the merge, each in a child
// process under a CPU time limit: none may crash or hang the merge, where
// qpdf itself reads a file (qpdf --check gives 0 or 3) all its pages arrive
// unless one of them is no page dictionary (then none does), the merged
// pages carry the content qpdf's recovering reader finds in the source, and
// the output is never in a worse state than the source for qpdf --check.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfRepair.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kCorpus = "pdf/qpdf-corpus";

// qpdf's recovering reader never returns on these: the repair must give
// them up at its time limit, shortened for them alone, and the merge find no
// page.
const std::set<std::string> kHangInQpdf = {
    "fuzz/qpdf_extra/69977d.fuzz",
};
constexpr auto kRepairLimit = std::chrono::seconds(5);

// qpdf itself needs a minute or more for these (qpdf --check alone: 78 s and
// 3 s); they start first and get a longer limit.
const std::set<std::string> kSlowInQpdf = {
    "fuzz/qpdf_extra/69977a.fuzz",
    "fuzz/qpdf_extra/388571629.fuzz",
};

// A hang is told by the processor time a merge uses, which a busy machine
// (the suite runs at full parallelism) does not change: each merge's child,
// and every process it starts (the repair, qpdf --check), is stopped by the
// system when it has used this much. Under the sanitizers the slowest merge
// needs under half of its limit (the summary line shows the share).
constexpr auto kCpuLimit = std::chrono::seconds(60);
constexpr auto kSlowCpuLimit = std::chrono::seconds(240);
// Only for a child that waits without using the processor, which none should.
constexpr auto kWallLimit = std::chrono::minutes(15);

std::chrono::seconds CpuLimitFor(const std::string& file) {
    return kSlowInQpdf.count(file) != 0 ? kSlowCpuLimit : kCpuLimit;
}

// The repair's own limit is wall time, which a busy machine stretches; here a
// finite repair keeps going until the processor limit stops a runaway one.
std::chrono::milliseconds RepairLimitFor(const std::string& file) {
    return kHangInQpdf.count(file) != 0 ? kRepairLimit : kWallLimit;
}
constexpr std::size_t kWorkers = 4;

// The manifest's page count is the /Count the file claims. Where the page
// tree says otherwise, the pages qpdf finds in it (qpdf --show-pages) are
// what must arrive.
const std::map<std::string, int> kPagesFound = {
    {"qpdf/qtest/qpdf/many-nulls.pdf", 1},
    {"qpdf/qtest/qpdf/bad-direct-root.pdf", 1},
    {"qpdf/qtest/qpdf/pages-is-page.pdf", 1},
    {"fuzz/qpdf_extra/15445.fuzz", 1},
    {"fuzz/qpdf_extra/16301.fuzz", 1},
    {"fuzz/qpdf_extra/464655077.fuzz", 1},
    {"fuzz/qpdf_extra/17630a.fuzz", 31},
    {"fuzz/qpdf_extra/23599.fuzz", 11},
    {"fuzz/qpdf_extra/389339260.fuzz", 23},
    {"fuzz/qpdf_extra/440747125.fuzz", 15},
    {"fuzz/qpdf_extra/57639.fuzz", 33},
    {"fuzz/qpdf_extra/65681.fuzz", 157},
    {"fuzz/qpdf_extra/69977.fuzz", 2735},
    // Rebuilt, its page holds more elements than the merge parses (qpdf
    // takes 470 MB to read the 0.9 MB file): refused, like any such file.
    {"fuzz/qpdf_extra/388571629.fuzz", 0},
    // Its pages use object number 2147483647, so no copy of them fits in a
    // new document; qpdf's own page copy (--pages) fails alike.
    {"fuzz/qpdf_extra/68915.fuzz", 0},
};

struct Entry {
    std::string file;
    int checkRc = -1;
    int pages = -1;  // -1 when the manifest has none
};

std::vector<Entry> ReadManifest(const fs::path& path) {
    std::ifstream in(path);
    std::vector<Entry> entries;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry e;
        std::string rc, pages;
        std::getline(fields, e.file, '\t');
        std::getline(fields, rc, '\t');
        std::getline(fields, pages, '\t');
        e.checkRc = std::stoi(rc);
        e.pages = pages == "-" ? -1 : std::stoi(pages);
        entries.push_back(e);
    }
    return entries;
}

// A stream's data as qpdf decodes it, or raw where it cannot: a merge
// carries undecodable data over as it is.
std::string StreamData(QPDFObjectHandle stream) {
    try {
        auto data = stream.getStreamData(qpdf_dl_generalized);
        return "decoded " +
               std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception&) {
    }
    try {
        auto data = stream.getRawStreamData();
        return "raw " +
               std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    } catch (const std::exception&) {
        return "unreadable";
    }
}

// Each page's content streams, in order.
std::vector<std::vector<std::string>> PageContents(QPDF& pdf) {
    std::vector<std::vector<std::string>> pages;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        auto contents = page.getObjectHandle().getKey("/Contents");
        std::vector<std::string> streams;
        if (contents.isStream()) streams.push_back(StreamData(contents));
        if (contents.isArray())
            for (auto& item : contents.aitems())
                if (item.isStream()) streams.push_back(StreamData(item));
        pages.push_back(std::move(streams));
    }
    return pages;
}

// What qpdf's recovering reader finds in a source.
struct Recovered {
    bool readable = false;
    std::vector<std::vector<std::string>> contents;  // each page's content streams
    int nonDictionaryPages = 0;
};

Recovered ReadRecovered(const fs::path& source) {
    Recovered found;
    try {
        QPDF recovered;
        recovered.setSuppressWarnings(true);
        recovered.processFile(source.c_str());
        for (auto page : recovered.getAllPages())
            found.nonDictionaryPages += page.isDictionary() ? 0 : 1;
        found.contents = PageContents(recovered);
        found.readable = true;
    } catch (const std::exception&) {
    }
    return found;
}

// The first page (1-based) whose content streams differ between the output
// and the source read with recovery; 0 when none does, -1 when qpdf cannot
// read the source at all, -3 when it cannot read the output.
int FirstPageWithOtherContent(const Recovered& source, const fs::path& out) {
    if (!source.readable) return -1;
    const auto& expected = source.contents;
    std::vector<std::vector<std::string>> actual;
    try {
        QPDF merged;
        merged.setSuppressWarnings(true);
        merged.processFile(out.c_str());
        actual = PageContents(merged);
    } catch (const std::exception&) {
        return -3;
    }
    for (std::size_t i = 0; i < std::min(expected.size(), actual.size()); ++i)
        if (actual[i] != expected[i]) return static_cast<int>(i) + 1;
    return 0;  // a difference in page count is reported on its own
}

// The processor time this process has used, against its limit.
double OwnCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs in the child: merges a copy (the repair may rewrite it), reads the
// output back strictly, has qpdf --check it and compares its content with
// the source's. Never returns.
[[noreturn]] void MergeInChild(const fs::path& source, const fs::path& work,
                               std::chrono::seconds cpuLimit, std::chrono::milliseconds repairLimit,
                               bool compareContent) {
    std::freopen((work / "stderr.txt").c_str(), "w", stderr);
    // SIGXCPU at the limit; the processes this one starts inherit it.
    const auto seconds = static_cast<rlim_t>(cpuLimit.count());
    rlimit cpu{seconds, seconds + 5};
    ::setrlimit(RLIMIT_CPU, &cpu);
    PdfRepair::SetTimeLimitForTests(repairLimit);
    auto page = work / "page.pdf";
    auto out = work / "out.pdf";
    fs::copy_file(source, page);
    fs::permissions(page, fs::perms::owner_write, fs::perm_options::add);
    auto result = PdfGenerator::GenerateFromFiles({page.string()}, out.string());
    int readBack = -1;
    int readBackDictionaries = -1;
    int check = -1;
    int otherContent = -2;  // not compared
    if (result.Success()) {
        check = test::QpdfCheck(out);
        try {
            QPDF strict;
            strict.setSuppressWarnings(true);
            strict.setAttemptRecovery(false);
            strict.processFile(out.c_str());
            auto pages = strict.getAllPages();
            readBack = static_cast<int>(pages.size());
            readBackDictionaries = static_cast<int>(
                std::count_if(pages.begin(), pages.end(),
                              [](QPDFObjectHandle page) { return page.isDictionary(); }));
        } catch (const std::exception&) {
            readBack = -2;
        }
    }
    // Read also where nothing was merged: a page that is no dictionary is
    // what keeps a file qpdf reads from being merged.
    Recovered recovered;
    if (compareContent) recovered = ReadRecovered(source);
    if (compareContent && result.Success())
        otherContent = FirstPageWithOtherContent(recovered, out);
    std::ofstream(work / "result.txt")
        << result.Success() << ' ' << result.TotalPages() << ' ' << readBack << ' '
        << readBackDictionaries << ' ' << check << ' ' << otherContent << ' '
        << (recovered.readable ? recovered.nonDictionaryPages : -1) << ' ' << OwnCpuSeconds()
        << '\n';
    int code = 0;
#if defined(__SANITIZE_ADDRESS__)
    if (__lsan_do_recoverable_leak_check() != 0) code = 23;
#endif
    std::fflush(nullptr);
    ::_exit(code);
}

// Where qpdf reads a file, with recovery where needed (qpdf --check gives 0,
// 3, or 2 for errors such as undecodable streams), its content is compared;
// the files that hang or crash qpdf are left out.
bool ReadWithRecovery(const Entry& e) {
    return (e.checkRc == 0 || e.checkRc == 3 || e.checkRc == 2) && kHangInQpdf.count(e.file) == 0;
}

struct Running {
    std::size_t index;
    pid_t pid;
    Clock::time_point deadline;
};

TEST(PdfCorpusTest, EveryCorpusFileMergesWithoutCrashOrHang) {
    QV_REQUIRE_TESTDATA(std::string(kCorpus) + "/manifest.tsv");
    const fs::path corpus = test::TestDataDir() / kCorpus;
    auto entries = ReadManifest(corpus / "manifest.tsv");
    ASSERT_GT(entries.size(), 700u);
    std::stable_partition(entries.begin(), entries.end(),
                          [](const Entry& e) { return kSlowInQpdf.count(e.file) != 0; });

    test::TempDir dir;
    std::vector<std::string> failures;
    std::vector<Running> running;
    std::size_t next = 0;
    const auto started = Clock::now();
    double mostOfLimit = 0;  // the largest share of its CPU limit a merge used
    std::string slowest;
    while (next < entries.size() || !running.empty()) {
        while (running.size() < kWorkers && next < entries.size()) {
            auto work = dir / std::to_string(next);
            fs::create_directory(work);
            std::fflush(nullptr);  // else a child writes out the parent's buffered output again
            pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            const auto& file = entries[next].file;
            if (pid == 0)
                MergeInChild(corpus / file, work, CpuLimitFor(file), RepairLimitFor(file),
                             ReadWithRecovery(entries[next]));
            running.push_back({next, pid, Clock::now() + kWallLimit});
            ++next;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (auto it = running.begin(); it != running.end();) {
            const auto& file = entries[it->index].file;
            int status = 0;
            if (::waitpid(it->pid, &status, WNOHANG) == 0) {
                if (Clock::now() < it->deadline) {
                    ++it;
                    continue;
                }
                ::kill(it->pid, SIGKILL);
                ::waitpid(it->pid, &status, 0);
                failures.push_back(file + ": still waiting at its wall time limit");
            } else if (WIFSIGNALED(status) &&
                       (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
                failures.push_back(file + ": still running at its CPU time limit of " +
                                   std::to_string(CpuLimitFor(file).count()) + " s");
            } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                auto log = test::ReadFileBytes(dir / std::to_string(it->index) / "stderr.txt");
                failures.push_back(file + ": child ended with status " + std::to_string(status) +
                                   "\n" + log.substr(0, 4000));
            }
            it = running.erase(it);
        }
    }

    std::size_t checked = 0;
    std::size_t compared = 0;
    std::map<int, int> checkCounts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        std::ifstream in(dir / std::to_string(i) / "result.txt");
        int success = 0, total = -1, readBack = -1, readBackDictionaries = -1, check = -1,
            otherContent = -2, sourceNonDictionaries = -1;
        double cpu = 0;
        if (!(in >> success >> total >> readBack >> readBackDictionaries >> check >> otherContent >>
              sourceNonDictionaries >> cpu))
            continue;  // reported above
        const double ofLimit = cpu / static_cast<double>(CpuLimitFor(e.file).count());
        if (ofLimit > mostOfLimit) {
            mostOfLimit = ofLimit;
            slowest = e.file;
        }
        if (kHangInQpdf.count(e.file) != 0 && (success || total != 0))
            failures.push_back(e.file + ": " + std::to_string(total) +
                               " pages merged from a file qpdf hangs on");
        if (success && readBack != total)
            failures.push_back(e.file + ": output reads back with " + std::to_string(readBack) +
                               " pages, not " + std::to_string(total));
        if (success && readBackDictionaries != readBack)
            failures.push_back(e.file + ": output has " +
                               std::to_string(readBack - readBackDictionaries) +
                               " pages that are no dictionary");
        // The output is at least as good as the source: clean where it is
        // clean, warnings (about damage inside page content) at most where
        // it has them; damage in a source that qpdf finds errors in
        // (undecodable streams) is carried over as it is.
        bool sourceReadable = e.checkRc == 0 || e.checkRc == 3;
        if (success &&
            ((e.checkRc == 0 && check != 0) || (e.checkRc == 3 && check != 0 && check != 3)))
            failures.push_back(e.file + ": qpdf --check of the output gives " +
                               std::to_string(check) + ", of the source " +
                               std::to_string(e.checkRc));
        if (success) ++checkCounts[check];
        if (otherContent > 0)
            failures.push_back(e.file + ": page " + std::to_string(otherContent) +
                               " carries other content than the source read with recovery");
        if (otherContent == -1 && (e.checkRc == 0 || e.checkRc == 3))
            failures.push_back(e.file + ": qpdf --check reads it, the recovering reader not");
        if (otherContent == -3)
            failures.push_back(e.file + ": the output's content cannot be read");
        if (otherContent >= 0) ++compared;
        if (!sourceReadable) continue;
        auto found = kPagesFound.find(e.file);
        int expected = found != kPagesFound.end() ? found->second : e.pages;
        // A file with a page that is no dictionary is not merged at all.
        if (sourceNonDictionaries > 0) expected = 0;
        ++checked;
        if (total != expected)
            failures.push_back(e.file + ": " + std::to_string(total) + " pages merged, expected " +
                               std::to_string(expected));
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
    std::printf(
        "corpus: %zu files in %lld s (most of its CPU limit used: %.0f%%, %s), page counts checked "
        "on %zu, "
        "content on %zu; qpdf --check of the outputs: %d clean, %d with warnings, %d with "
        "errors carried over\n",
        entries.size(), static_cast<long long>(seconds), mostOfLimit * 100, slowest.c_str(),
        checked, compared, checkCounts[0], checkCounts[3], checkCounts[2]);
    EXPECT_GT(checked, 550u);
    EXPECT_GT(compared, 550u);
    for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace qv::platform
