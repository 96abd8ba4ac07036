/*
 * Tests the page-file download of one edition: argument checks, file names, fetching from a local
 * test site, progress reports, pauses, cancellation, header and cookie merging, and the bounds on
 * responses and edition size. PageFiles builds the map of paths to bodies that a TestSite serves,
 * and FileList turns it into a rule parse task whose {{NN}} runs over the positions. The Download
 * helper wraps an Edition's global config and args and calls DownloadService::Download, optionally
 * feeding each progress report to a Recorder. The Recorder keeps every report and a snapshot of
 * the shared failed-position list as it stood at that report, because the list keeps growing after
 * the report is made.
 */
#include "engine/download/DownloadService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "base/ArgumentError.h"
#include "base/OperationCanceledError.h"
#include "base/TextFile.h"
#include "engine/download/TestSite.h"
#include "support/HostileBodies.h"
#include "support/TempDir.h"

// Tasks are written with designated initializers; the keys left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::engine {
namespace {

using namespace std::chrono;
using core::ParseTaskConfig;
namespace fs = std::filesystem;

// Every expected file name embeds this date as 20240105, as in ABC_20240105001.pdf.
constexpr base::CalendarDate kDate{year{2024}, month{1}, day{5}};

// "/f/01.pdf" ... with a body naming the page.
std::map<std::string, std::string> PageFiles(int count) {
    // Keys are the paths the site serves and the bodies name the page, so a saved file shows which
    // address it came from.
    std::map<std::string, std::string> pages;
    for (int i = 1; i <= count; ++i) {
        // Padding is added only below 10, so 7 gives "07" and 999 stays "999"; that is why page
        // 999 reads "%PDF page 999".
        auto nn = (i < 10 ? "0" : "") + std::to_string(i);
        pages["/f/" + nn + ".pdf"] = "%PDF page " + nn;
    }
    return pages;
}

// One rule task listing count page files; positions in blanks come out empty.
ParseTaskConfig FileList(const test::TestSite& site, int count,
                         const std::string& blankPattern = "") {
    // The replace pattern is set only when blankPattern is non-empty; an address it matches is
    // replaced by the empty string, which leaves that position without an address but still
    // counted in Total.
    return {.mode = "rule",
            .returnType = "fileUrls",
            .target = site.Expand("@S/f/{{NN}}.pdf"),
            .replacePattern = blankPattern.empty() ? std::nullopt : std::optional(blankPattern),
            .replaceValue = "",
            .nnDefault = count};
}

// The lock keeps the two vectors in step, so failedAtReport[i] always belongs to reports[i]; a
// null FailedIndexs is recorded as an empty list.
struct Recorder {
    std::mutex mutex;
    std::vector<core::DownloadProgress> reports;
    std::vector<std::vector<std::int32_t>> failedAtReport;

    DownloadService::ProgressSink Sink() {
        return [this](const core::DownloadProgress& p) {
            std::lock_guard lock(mutex);
            reports.push_back(p);
            failedAtReport.push_back(p.FailedIndexs ? p.FailedIndexs->Snapshot()
                                                    : std::vector<std::int32_t>{});
        };
    }
};

// A default edition: default global config and args, with the product code "ABC".
struct Edition {
    core::GlobalConfig global;
    core::ArgsConfig args;
    std::string code = "ABC";
};

// The effective config is built fresh from e.global for each call and lives only for it; without a
// recorder an empty ProgressSink is passed.
core::DownloadResult Download(const Edition& e, const fs::path& folder,
                              Recorder* recorder = nullptr, std::stop_token ct = {}) {
    auto cfg = test::MakeEffectiveConfig(e.global);
    return DownloadService::Download(&cfg, &e.args, e.code, kDate, folder.string(),
                                     recorder ? recorder->Sink() : DownloadService::ProgressSink(),
                                     ct);
}

std::string Read(const fs::path& path) {
    return base::ReadAllBytes(path);
}

// The cases are ordered so each one makes exactly one more argument valid: cfg is checked before
// args, args before the code, the code before the folder. Blank values count as missing, and no
// case may create the folder.
TEST(DownloadServiceArguments, CheckedInOrderBeforeAnythingHappens) {
    test::TempDir dir;
    const auto folder = dir.Path() / "ABC";
    auto cfg = test::MakeEffectiveConfig();
    auto args = test::MakeArgs({});
    struct Case {
        const core::EffectiveConfig* cfg;
        const core::ArgsConfig* args;
        std::optional<std::string> code;
        std::optional<std::string> folder;
        const char* param;
        const char* message;
    };
    // A null message means only the parameter name is checked for that case.
    const Case cases[] = {
        {nullptr, nullptr, std::nullopt, std::nullopt, "cfg", nullptr},
        {&cfg, nullptr, std::nullopt, std::nullopt, "argsConfig", nullptr},
        {&cfg, &args, std::nullopt, folder.string(), "prodCodeUpper", "prodCodeUpper is required."},
        {&cfg, &args, " \t", folder.string(), "prodCodeUpper", "prodCodeUpper is required."},
        {&cfg, &args, "ABC", std::nullopt, "prodCodeTempPath", "prodCodeTempPath is required."},
        {&cfg, &args, "ABC", "  ", "prodCodeTempPath", "prodCodeTempPath is required."},
    };
    for (const auto& c : cases) {
        try {
            DownloadService::Download(c.cfg, c.args, c.code, kDate, c.folder);
            // Reached only when Download returned without throwing.
            ADD_FAILURE() << c.param;
        } catch (const base::ArgumentError& e) {
            EXPECT_EQ(e.ParamName(), c.param);
            if (c.message) {
                EXPECT_STREQ(e.what(), c.message);
            }
        }
    }
    // The folder is made only after every argument has passed, so none of the refused calls may
    // leave it behind.
    EXPECT_FALSE(fs::exists(folder));
}

// A file type or product code that could point outside the working folder is refused before any
// request is made or any folder created. The message quotes the value as used: the code
// upper-cased, the file type cut at an embedded NUL.
TEST(DownloadServiceArguments, NamesThatWouldLeaveTheWorkingFolderAreRefused) {
    test::TempDir dir;
    test::TestSite site(PageFiles(1));
    struct Case {
        std::string code;
        std::string fileType;
        const char* param;
        std::string shown;
    };
    const Case cases[] = {
        {"ABC", "pdf/../../escape", "argsConfig", "pdf/../../escape"},
        {"ABC", "a/b", "argsConfig", "a/b"},
        {"ABC", "..\\..\\x", "argsConfig", "..\\..\\x"},
        {"ABC", std::string("pdf\0.sh", 7), "argsConfig", "pdf"},
        {"../abc", "pdf", "prodCodeUpper", "../ABC"},
        {"a/b", "pdf", "prodCodeUpper", "A/B"},
    };
    for (const auto& c : cases) {
        Edition e;
        e.code = c.code;
        e.args = test::MakeArgs({FileList(site, 1)});
        e.args.downloadTasks->fileType = c.fileType;
        const auto folder = dir.Path() / "work" / "ABC";
        try {
            Download(e, folder);
            ADD_FAILURE() << c.shown;
        } catch (const base::ArgumentError& err) {
            EXPECT_EQ(err.ParamName(), c.param);
            // Searching for the opening quote followed by the value checks that the value is
            // quoted in the message.
            EXPECT_NE(std::string(err.what()).find("\"" + c.shown), std::string::npos)
                << err.what();
        }
        // Not even the parent "work" folder may exist after a refusal.
        EXPECT_FALSE(fs::exists(dir.Path() / "work")) << c.shown;
    }
    EXPECT_TRUE(site.Targets().empty());
}

TEST(DownloadServiceNames, PageFileNames) {
    struct Case {
        std::int32_t position;
        const char* fileType;
        const char* expected;
    };
    // Position is padded to at least three digits (1000 keeps all four), and a dot is always put
    // before the file type, so ".png" ends in "..png".
    const Case cases[] = {{1, "pdf", "ABC_20240105001.pdf"},
                          {3, "pdf", "ABC_20240105003.pdf"},
                          {999, "jpg", "ABC_20240105999.jpg"},
                          {1000, "pdf", "ABC_202401051000.pdf"},
                          {1, ".png", "ABC_20240105001..png"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DownloadService::PageFileName("ABC", kDate, c.position, c.fileType), c.expected);
    }
}

TEST(DownloadServiceNames, FileTypeAndCodeAsTheyAreUsed) {
    struct Case {
        const char* code;
        std::optional<std::string> fileType;
        bool withDownloadTasks;
        const char* expected;
    };
    // The code is trimmed and upper-cased, while the file type is used exactly as given; a blank
    // or missing file type, or no download task at all, falls back to pdf.
    const Case cases[] = {
        {" abc ", "jpg", true, "ABC_20240105001.jpg"},
        {"abc", "  ", true, "ABC_20240105001.pdf"},
        {"abc", std::nullopt, true, "ABC_20240105001.pdf"},
        {"abc", std::nullopt, false, "ABC_20240105001.pdf"},
        {"abc", ".png", true, "ABC_20240105001..png"},
        {"abc", "JPG ", true, "ABC_20240105001.JPG "},  // neither trimmed nor lower-cased
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::TestSite site(PageFiles(1));
        Edition e;
        e.code = c.code;
        e.args = test::MakeArgs({FileList(site, 1)});
        if (c.withDownloadTasks) {
            e.args.downloadTasks->fileType = c.fileType;
        } else {
            e.args.downloadTasks.reset();
        }
        // Each case writes one page into its own fresh folder so its expected name is the only
        // file.
        auto result = Download(e, dir.Path());
        ASSERT_EQ(result.Files().size(), 1u) << c.expected;
        EXPECT_EQ(result.Files()[0], (dir.Path() / c.expected).string());
        EXPECT_EQ(Read(dir.Path() / c.expected), "%PDF page 01");
    }
}

TEST(DownloadServiceFetch, ThreePagesWithABlankSecondAddress) {
    test::TempDir dir;
    test::TestSite site(PageFiles(3));
    Edition e;
    e.code = " abc ";
    // The pattern empties the second address only; returnType "FileUrls" checks that the list name
    // is matched without regard to letter case.
    e.args = test::MakeArgs({FileList(site, 3, "^.*/02\\.pdf$")});
    e.args.parseTasks->at(0)->returnType = "FileUrls";  // same list, other letter case
    Recorder recorder;
    const auto folder = dir.Path() / "work" / "ABC";  // created with its parents

    auto result = Download(e, folder, &recorder);

    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/f/01.pdf", "/f/03.pdf"}));
    // The blank position is never fetched and gives no report, yet it still counts in Total.
    ASSERT_EQ(recorder.reports.size(), 2u) << "no report for the blank address";
    const auto first = recorder.reports[0];
    const auto last = recorder.reports[1];
    // Index counts the files saved so far, as the other test shows too (0 after a first failure, 1
    // after the first success).
    EXPECT_EQ(first.Index, 1);
    EXPECT_EQ(last.Index, 2);
    for (const auto& r : recorder.reports) {
        EXPECT_EQ(r.Total, 3);
        EXPECT_EQ(r.Success, true);
        EXPECT_EQ(r.StatusCode, 200);
        EXPECT_TRUE(!r.Error || r.Error->empty());
        EXPECT_EQ(r.FailedIndexs, first.FailedIndexs) << "one shared list";
    }
    EXPECT_EQ(first.TargetFile, (folder / "ABC_20240105001.pdf").string());
    EXPECT_EQ(last.TargetFile, (folder / "ABC_20240105003.pdf").string());
    // At the first report nothing had failed; the blank position 2 joined the list silently, so it
    // shows only at the report for position 3.
    EXPECT_EQ(recorder.failedAtReport, (std::vector<std::vector<std::int32_t>>{{}, {2}}));
    // Kept from the first report, the list shows every failure once the download is over.
    EXPECT_EQ(first.FailedIndexs->Snapshot(), (std::vector<std::int32_t>{2}));

    EXPECT_EQ(result.Total(), 3);
    EXPECT_EQ(result.SuccessCount(), 2);
    EXPECT_EQ(result.Files(),
              (std::vector<std::string>{(folder / "ABC_20240105001.pdf").string(),
                                        (folder / "ABC_20240105003.pdf").string()}));
    EXPECT_EQ(Read(folder / "ABC_20240105003.pdf"), "%PDF page 03");
    EXPECT_FALSE(fs::exists(folder / "ABC_20240105002.pdf"));
}

TEST(DownloadServiceFetch, PartialEditionReportsFailingPositions) {
    test::TempDir dir;
    auto pages = PageFiles(4);
    pages.erase("/f/01.pdf");  // 404
    // Page 1 is left out of the site so it answers 404, and page 3 always answers 500 with a text
    // body.
    test::TestSite site(pages, {{"/f/03.pdf", [](const httplib::Request&, httplib::Response& res) {
                                     res.status = 500;
                                     res.set_content("boom", "text/plain");
                                 }}});
    Edition e;
    // With retries at 2 the failing 500 page is requested twice in all, as the expected targets
    // show.
    e.global.retries = 2;
    e.args = test::MakeArgs({FileList(site, 4)});
    Recorder recorder;

    auto result = Download(e, dir.Path(), &recorder);

    struct Expected {
        std::int32_t index;
        bool success;
        std::int32_t status;
        const char* error;
        std::vector<std::int32_t> failed;
    };
    // Each failed position appears in the list from its own report onward; Index stays at the
    // saved count, so a failure repeats the previous value.
    const Expected expected[] = {
        {0, false, 404, "HTTP status 404 (NotFound)", {1}},
        {1, true, 200, "", {1}},
        {1, false, 500, "HTTP status 500 (InternalServerError)", {1, 3}},
        {2, true, 200, "", {1, 3}},
    };
    ASSERT_EQ(recorder.reports.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& r = recorder.reports[i];
        const auto& x = expected[i];
        EXPECT_EQ(r.Index, x.index) << i;
        EXPECT_EQ(r.Total, 4);
        EXPECT_EQ(r.Success, x.success) << i;
        EXPECT_EQ(r.StatusCode, x.status) << i;
        EXPECT_EQ(r.Error.value_or(""), x.error) << i;
        EXPECT_EQ(recorder.failedAtReport[i], x.failed) << i;
    }
    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/f/01.pdf", "/f/02.pdf", "/f/03.pdf",
                                                        "/f/03.pdf", "/f/04.pdf"}))
        << "a 5xx is retried, a 404 is not";
    EXPECT_EQ(result.SuccessCount(), 2);
    EXPECT_EQ(result.Total(), 4);
    // Only the saved pages are left in the folder; failed positions leave no file behind.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.Path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"ABC_20240105002.pdf", "ABC_20240105004.pdf"}));
}

// A page file refused by a bound of the client (its codings' growth, its
// rate) is missing like any other, and the edition's result says which page
// and why; the first reason stands for the others.
TEST(DownloadServiceFetch, PageFilesRefusedByABoundSayWhy) {
    // Each bomb answers with SetZeroBody under the given Content-Encoding list and a length of 1
    // << 30 bytes, 1 GiB.
    auto bomb = [](const char* codings) {
        return [codings](const httplib::Request&, httplib::Response& res) {
            qv::test::SetZeroBody(res, codings, std::uint64_t{1} << 30);
        };
    };
    // One byte every 100 ms: less than 1 KiB in a time limit of 1 second.
    auto drip = [](const httplib::Request&, httplib::Response& res) {
        // Each chunk waits 100 ms and writes one byte, so about 10 bytes arrive in the 1 second
        // limit, far under 1 KiB.
        res.set_chunked_content_provider("application/pdf",
                                         [](std::size_t, httplib::DataSink& sink) {
                                             std::this_thread::sleep_for(milliseconds(100));
                                             return sink.write(" ", 1);
                                         });
    };
    struct Case {
        const char* bound;
        test::TestSite::Handler page2;
        std::int32_t timeoutSeconds;
        std::string error;  // of page 2, the last of its attempts
        std::string refusal;
    };
    const std::string stacked =
        "The response body grows more than 100-fold when decoded (Content-Encoding: gzip, gzip, "
        "gzip).";
    const std::string slow = "The response body arrived too slowly: less than 1 KiB in 1 second";
    // The stacked-coding refusal stops page 2 at attempt 1 of 3 while the slow body is tried all
    // three times. In both cases page 3 is a single-gzip bomb, so two pages are refused and the
    // result names page 2 with one more.
    const Case cases[] = {
        {"kMaxDecodedBytesPerWireByte", bomb("gzip, gzip, gzip"), 30,
         "Unexpected error: " + stacked + " (attempt 1/3).", stacked},
        {"kMinBodyBytesPerTimeLimit", drip, 1, slow + " (attempt 3/3).", slow + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bound);
        test::TempDir dir;
        test::TestSite site(PageFiles(3), {{"/f/02.pdf", c.page2}, {"/f/03.pdf", bomb("gzip")}});
        Edition e;
        // The 30 second limit gives the bomb room; 1 second makes the drip fall short of the 1 KiB
        // rate.
        e.global.timeoutSeconds = c.timeoutSeconds;
        e.args = test::MakeArgs({FileList(site, 3)});
        Recorder recorder;

        auto result = Download(e, dir.Path(), &recorder);

        EXPECT_EQ(result.Files(),
                  std::vector<std::string>{(dir.Path() / "ABC_20240105001.pdf").string()});
        ASSERT_EQ(recorder.reports.size(), 3u);
        EXPECT_EQ(recorder.reports[1].Error, c.error);
        // By the last report both refused positions, 2 and 3, are in the failed list.
        EXPECT_EQ(recorder.failedAtReport[2], (std::vector<std::int32_t>{2, 3}));
        EXPECT_EQ(result.Refusal(),
                  "Page 2 was not saved: " + c.refusal + " (1 more was refused.)");
    }
}

// A pause follows every waitEvery-th position but never the last one, and none happens when either
// value is zero or negative. Positions keep counting across a blank address, yet no pause follows
// the blank position itself.
TEST(DownloadServicePause, AfterEveryWaitEveryPositionButTheLast) {
    struct Case {
        const char* name;
        int files;
        std::int32_t waitEvery;
        std::int32_t waitSeconds;
        std::string blank;                        // pattern that empties addresses
        std::vector<std::pair<int, int>> pauses;  // (after position, seconds)
    };
    const Case cases[] = {
        {"10 files, every 4", 10, 4, 5, "", {{4, 5}, {8, 5}}},
        {"8 files, every 4: none after the last", 8, 4, 5, "", {{4, 5}}},
        {"every file", 3, 1, 2, "", {{1, 2}, {2, 2}}},
        {"waitEvery 0", 3, 0, 5, "", {}},
        {"waitSeconds 0", 3, 1, 0, "", {}},
        {"negative values", 3, -1, -1, "", {}},
        {"blank fourth address: no pause after it", 10, 4, 5, "^.*/04\\.pdf$", {{8, 5}}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::TestSite site(PageFiles(c.files));
        core::GlobalConfig global;
        global.waitEvery = c.waitEvery;
        global.waitSeconds = c.waitSeconds;
        auto cfg = test::MakeEffectiveConfig(global);
        auto args = test::MakeArgs({FileList(site, c.files, c.blank)});
        Recorder recorder;
        std::vector<std::pair<int, int>> pauses;
        // The pause observed instead of slept: where it falls and how long it is.
        auto wait = [&](seconds duration, std::stop_token) {
            const auto& target = *recorder.reports.back().TargetFile;
            int position = std::stoi(target.substr(target.size() - 7, 3));
            pauses.emplace_back(position, static_cast<int>(duration.count()));
        };
        // The empty stop token means the download is never cancelled here; the injected wait
        // records instead of sleeping.
        DownloadService::Download(&cfg, &args, "ABC", kDate, dir.Path().string(), recorder.Sink(),
                                  {}, wait);
        EXPECT_EQ(pauses, c.pauses) << c.name;
    }
}

TEST(DownloadServicePause, WaitEndsEarlyWhenCancelled) {
    std::stop_source source;
    // The jthread requests stop after 50 ms and is joined when it leaves scope.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(50ms);
        source.request_stop();
    });
    const auto start = steady_clock::now();
    // A 30 s wait must end with OperationCanceledError long before its time once stop is
    // requested.
    EXPECT_THROW(DownloadService::WaitCancellable(30s, source.get_token()),
                 base::OperationCanceledError);
    EXPECT_LT(steady_clock::now() - start, 10s);

    const auto quick = steady_clock::now();
    // A zero wait returns at once, even with a token that can never stop.
    DownloadService::WaitCancellable(0s, {});
    EXPECT_LT(steady_clock::now() - quick, 1s);
}

// The sink requests stop at the first report, so the real 30 s pause after page 1 is cut short and
// Download throws. Page 1 stays saved and no later page is requested.
TEST(DownloadServiceFetch, CancellationKeepsWhatWasSaved) {
    test::TempDir dir;
    test::TestSite site(PageFiles(3));
    Edition e;
    e.global.waitEvery = 1;
    e.global.waitSeconds = 30;  // the real pause, cut short by the stop
    e.args = test::MakeArgs({FileList(site, 3)});
    std::stop_source source;
    int reports = 0;
    auto cfg = test::MakeEffectiveConfig(e.global);
    const auto start = steady_clock::now();
    EXPECT_THROW(DownloadService::Download(
                     &cfg, &e.args, "ABC", kDate, dir.Path().string(),
                     [&](const core::DownloadProgress&) {
                         ++reports;
                         source.request_stop();
                     },
                     source.get_token()),
                 base::OperationCanceledError);
    EXPECT_LT(steady_clock::now() - start, 10s);
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/f/01.pdf"}));
    EXPECT_TRUE(fs::exists(dir.Path() / "ABC_20240105001.pdf"));
}

// Download-task headers override the global ones by name without regard to case, so "user-agent"
// replaces the global User-Agent value. The parse task's X-Parse goes only with the page fetch,
// and without a download task the page file carries only the global headers.
TEST(DownloadServiceFetch, PageFileHeadersMergeOverTheGlobalOnes) {
    struct Case {
        const char* name;
        std::optional<base::HeaderMap> taskHeaders;
        bool withDownloadTasks;
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"download task wins",
         base::HeaderMap{{"user-agent", "D"}, {"X-Task", "2"}},
         true,
         {{"User-Agent", "D"}, {"X-Global", "1"}, {"X-Task", "2"}, {"X-Parse", ""}}},
        {"no download task",
         std::nullopt,
         false,
         {{"User-Agent", "G"}, {"X-Global", "1"}, {"X-Task", ""}, {"X-Parse", ""}}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::TestSite site(std::map<std::string, std::string>{
            {"/index.html", R"(<a href="f/01.pdf">1</a>)"}, {"/f/01.pdf", "%PDF"}});
        Edition e;
        e.global.requestHeaders = base::HeaderMap{{"User-Agent", "G"}, {"X-Global", "1"}};
        e.args = test::MakeArgs({{.mode = "html",
                                  .returnType = "fileUrls",
                                  .target = site.Expand("@S/index.html"),
                                  .requestHeaders = base::HeaderMap{{"X-Parse", "3"}}}});
        if (c.withDownloadTasks) {
            e.args.downloadTasks->requestHeaders = c.taskHeaders;
        } else {
            e.args.downloadTasks.reset();
        }
        auto result = Download(e, dir.Path());
        ASSERT_EQ(result.SuccessCount(), 1) << c.name;
        auto hits = site.Hits();
        ASSERT_EQ(hits.size(), 2u);
        // Hit 0 is the index page fetch, hit 1 the page file fetch.
        EXPECT_EQ(hits[0].headers.find("X-Parse")->second, "3") << "the page fetch has its own";
        const auto& file = hits[1];
        EXPECT_EQ(file.method, "GET");
        EXPECT_TRUE(file.body.empty());
        for (const auto& [name, value] : c.expected) {
            auto it = file.headers.find(name);
            // A header that is absent is compared as the empty string.
            EXPECT_EQ(it == file.headers.end() ? "" : it->second, value) << c.name << ": " << name;
        }
    }
}

TEST(DownloadServiceFetch, SameAddressTwiceAndExistingFilesReplaced) {
    test::TempDir dir;
    test::TestSite site(PageFiles(1));
    Edition e;
    // Two tasks each yield the same one address, and the combined list has two positions.
    const ParseTaskConfig once{.mode = "rule",
                               .returnType = "fileUrls",
                               .target = site.Expand("@S/f/01.pdf"),
                               .nnDefault = 1};
    e.args = test::MakeArgs({once, once});
    dir.Write("ABC_20240105001.pdf", "old page");
    dir.Write("unrelated.txt", "kept");

    // Each position gets its own file even for the same address; the existing 001 file is replaced
    // and the unrelated file is left alone.
    auto result = Download(e, dir.Path());

    EXPECT_EQ(site.Targets(), (std::vector<std::string>{"/f/01.pdf", "/f/01.pdf"}));
    EXPECT_EQ(result.SuccessCount(), 2);
    EXPECT_EQ(Read(dir.Path() / "ABC_20240105001.pdf"), "%PDF page 01");
    EXPECT_EQ(Read(dir.Path() / "ABC_20240105002.pdf"), "%PDF page 01");
    EXPECT_EQ(Read(dir.Path() / "unrelated.txt"), "kept");
}

// A cookie set by the page fetch goes with the page file only when loading cookies is on. The args
// value wins when set and the global value applies only when args leave it unset.
TEST(DownloadServiceFetch, CookiesFromPageFetchesGoWithPageFiles) {
    struct Case {
        std::optional<bool> argsLoadCookies;
        bool globalLoadCookies;
        const char* expectedCookie;
    };
    const Case cases[] = {{true, false, "sid=abc"},
                          {std::nullopt, true, "sid=abc"},
                          {false, true, ""},
                          {std::nullopt, false, ""}};
    for (const auto& c : cases) {
        test::TempDir dir;
        test::TestSite site({{"/f/01.pdf", "%PDF"}},
                            {{"/index.html", [](const httplib::Request&, httplib::Response& res) {
                                  res.set_header("Set-Cookie", "sid=abc; Path=/");
                                  res.set_content(R"(<a href="f/01.pdf">1</a>)", "text/html");
                              }}});
        Edition e;
        e.global.loadCookies = c.globalLoadCookies;
        e.args = test::MakeArgs(
            {{.mode = "html", .returnType = "fileUrls", .target = site.Expand("@S/index.html")}});
        e.args.loadCookies = c.argsLoadCookies;
        ASSERT_EQ(Download(e, dir.Path()).SuccessCount(), 1);
        auto hits = site.Hits();
        ASSERT_EQ(hits.size(), 2u);
        auto cookie = hits[1].headers.find("Cookie");
        // value_or(-1) prints -1 for an unset args value.
        EXPECT_EQ(cookie == hits[1].headers.end() ? "" : cookie->second, c.expectedCookie)
            << c.argsLoadCookies.value_or(-1) << "/" << c.globalLoadCookies;
    }
}

// Each case ends with no page addresses, which gives exactly one report equal to a default
// DownloadProgress with Success false. The folder is still created and no page file is requested;
// only the over-long list gives a Refusal.
TEST(DownloadServiceFetch, NoAddressesGiveOneEmptyReport) {
    struct Case {
        const char* name;
        std::vector<ParseTaskConfig> tasks;
    };
    const Case cases[] = {
        {"no tasks", {}},
        {"no list named fileUrls",
         {{.mode = "rule", .returnType = "other", .target = "x", .nnDefault = 2}}},
        {"fileUrls left empty",
         {{.mode = "html", .returnType = "fileUrls", .target = "@S/missing"}}},
        {"more page addresses than an edition may have",
         {{.mode = "rule",
           .returnType = "fileUrls",
           .target = "@S/f/{{NN}}.pdf",
           .nnDefault = 1000}}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        test::TestSite site(PageFiles(1));
        Edition e;
        e.args = test::MakeArgs(c.tasks);
        // The cases hold "@S" placeholders, which only this loop's site can expand.
        for (auto& t : *e.args.parseTasks) t->target = site.Expand(*t->target);
        Recorder recorder;
        auto result = Download(e, dir.Path() / "ABC", &recorder);
        ASSERT_EQ(recorder.reports.size(), 1u) << c.name;
        core::DownloadProgress empty;
        empty.Success = false;
        EXPECT_EQ(recorder.reports[0], empty) << c.name;
        EXPECT_TRUE(result.Files().empty());
        EXPECT_EQ(result.Total(), 0);
        EXPECT_EQ(result.SuccessCount(), 0);
        // The folder is created before the address list is known to be empty.
        EXPECT_TRUE(fs::is_directory(dir.Path() / "ABC")) << "the folder is made first";
        for (const auto& target : site.Targets()) EXPECT_FALSE(target.starts_with("/f/")) << c.name;
        EXPECT_EQ(result.Refusal(),
                  c.tasks.size() == 1 && c.tasks[0].nnDefault == 1000
                      ? std::optional<std::string>(
                            "The edition lists 1000 page addresses, more than 999; none was "
                            "fetched.")
                      : std::nullopt)
            << c.name;
    }
}

// An edition of exactly kMaxEditionPages page files is fetched whole; one
// page file more and nothing is fetched, with the reason.
TEST(DownloadServiceFetch, EditionPageBound) {
    // At the bound, 999 files are saved ending in ABC_20240105999.pdf; the refusal message shows
    // the bound as 999.
    constexpr int kBound = static_cast<int>(DownloadService::kMaxEditionPages);
    struct Case {
        const char* name;
        int pages;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {"kMaxEditionPages: at the bound", kBound, std::nullopt},
        {"kMaxEditionPages: one page file past the bound", kBound + 1,
         "The edition lists 1000 page addresses, more than 999; none was fetched."},
    };
    // One site with bound plus one pages serves both cases, since each case asks only for its own
    // count.
    test::TestSite site(PageFiles(kBound + 1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Edition e;
        e.args = test::MakeArgs({FileList(site, c.pages)});
        const auto result = Download(e, dir.Path());
        EXPECT_EQ(result.Refusal(), c.refusal);
        if (c.refusal) {
            EXPECT_EQ(result.Total(), 0);
            EXPECT_TRUE(result.Files().empty());
            // A refused edition must leave the folder empty: not one page file is fetched.
            EXPECT_TRUE(fs::is_empty(dir.Path())) << "a page file was fetched past the bound";
            continue;
        }
        EXPECT_EQ(result.Total(), kBound);
        EXPECT_EQ(result.SuccessCount(), kBound);
        ASSERT_EQ(result.Files().size(), static_cast<std::size_t>(kBound));
        EXPECT_EQ(result.Files().back(), (dir.Path() / "ABC_20240105999.pdf").string());
        EXPECT_EQ(Read(dir.Path() / "ABC_20240105999.pdf"), "%PDF page 999");
    }
}

// "(" is not a valid regular expression, so building the address list throws ArgumentError before
// any report is made or any request is sent.
TEST(DownloadServiceFetch, BuilderErrorsEndTheDownloadWithoutReports) {
    test::TempDir dir;
    test::TestSite site(PageFiles(1));
    Edition e;
    e.args = test::MakeArgs({FileList(site, 1, "(")});
    Recorder recorder;
    EXPECT_THROW(Download(e, dir.Path(), &recorder), base::ArgumentError);
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_TRUE(site.Targets().empty());
}

}  // namespace
}  // namespace qv::engine
