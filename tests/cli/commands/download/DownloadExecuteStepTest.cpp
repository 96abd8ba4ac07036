#include "cli/commands/download/DownloadExecuteStep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include "base/ArgumentError.h"
#include "base/TextFile.h"
#include "cli/commands/download/KeptPageFiles.h"
#include "cli/commands/download/PipeConsole.h"
#include "cli/commands/download/StandInOpener.h"
#include "cli/commands/download/StepScreen.h"
#include "cli/commands/download/TestConfig.h"
#include "cli/commands/download/TestPdf.h"
#include "cli/commands/download/TestPublisher.h"
#include "cli/ui/CurrentMenuItem.h"
#include "core/AppConfig.h"
#include "core/AppException.h"
#include "engine/download/DownloadLogService.h"
#include "platform/log/Logging.h"
#include "platform/pdf/PdfGenerator.h"
#include "support/ReadOnlyFolder.h"
#include "support/ScratchProgramEnvironment.h"
#include "support/TempDir.h"

// Settings and editions are written with designated initializers; the members
// left out keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qv::cli {
namespace {

namespace fs = std::filesystem;
using core::AppConfig;
using core::MenuItem;
using test::CountOf;
using test::TestPublisher;

// Start of the line printed when stepping back finds no edition; tests append the first and last
// dates searched.
constexpr std::string_view kNoFilesPrefix = "[FAIL] [DOWNLOAD] No files found from ";
// Printed when the log already holds 30 successes written today, whatever edition dates those
// lines name.
const std::string kCapMessage =
    "You\u2019ve reached today\u2019s 30-download limit for this newspaper. Please try again "
    "tomorrow.\n";
constexpr std::string_view kMenuTitle = "Select a date for [ TD ]";
constexpr std::string_view kDatePrompt = "Enter(t/p/n/q)";

class DownloadStep : public ::testing::Test {
  protected:
    void SetUp() override {
        // Taken once per SetUp, so every Day(back) in a test counts back from the same date.
        today_ = base::Today();
        // Every test starts as on a fresh machine: no editions, no log, no
        // working folders, no launchers.
        fs::remove_all(AppConfig::DownloadDir());
        // Removing AppTempDir also removes the TD working folder that WorkingFiles lists.
        fs::remove_all(AppConfig::AppTempDir());
        fs::create_directories(AppConfig::DownloadDir());
        fs::create_directories(AppConfig::CacheDir());
        // fs::remove of a missing launcher just returns false, so both names are tried on every
        // system.
        for (const auto& launcher : Launchers()) fs::remove(launcher);
        AppConfig::SetLaunchCode(std::nullopt);
    }

    // back counts days before today: Day(0) is today and Day(1) yesterday.
    base::CalendarDate Day(int back) const { return base::AddDays(today_, -back); }

    void Publish(const std::vector<TestPublisher::Edition>& editions) {
        // Call before Install, which copies this publisher's listing template into the settings.
        publisher_ = std::make_unique<TestPublisher>(editions);
    }
    void Install(test::TestNewspaper newspaper) {
        // Tests that only need settings get a publisher with no editions, so every date they reach
        // lists empty.
        if (!publisher_) Publish({});
        newspaper.listingTemplate = publisher_->ListingTemplate();
        test::InstallConfig(newspaper);
    }

    // One session of TD with the answers given; the screen it left.
    std::string RunStep(const std::string& input) {
        test::PipeConsole console(input);
        DownloadContext context(test::kCode);
        // Continue lets the step run its session; tests later expect it at Quit.
        CurrentMenuItem = MenuItem::Continue;
        try {
            DownloadExecuteStep::Run(&context);
        } catch (...) {
            // On a throw, the screen is saved in screen_ before rethrowing, so a test expecting
            // the exception can still look at what was shown.
            screen_ = console.Finish();
            throw;
        }
        return console.Finish();
    }

    std::string OutputPath(base::CalendarDate date) const {
        // Edition file: TD_, the date as FormatYyyyMmDd writes it, then .pdf, inside the download
        // folder.
        return (fs::path(AppConfig::DownloadDir()) / ("TD_" + base::FormatYyyyMmDd(date) + ".pdf"))
            .string();
    }
    std::string WorkingFolder() const {
        return (fs::path(AppConfig::AppTempDir()) / "TD").string();
    }
    // The launch shortcut this system gets: a desktop entry, or a .lnk on Windows.
    static std::vector<fs::path> Launchers() {
        // Both names are returned on every system; LauncherWritten counts either one as written.
        const auto dir = qv::test::ScratchProgramEnvironment::ProgramDir();
        return {dir / "TD.desktop", dir / "TD.lnk"};
    }
    static bool LauncherWritten() {
        const auto launchers = Launchers();
        return std::any_of(launchers.begin(), launchers.end(),
                           [](const fs::path& p) { return fs::exists(p); });
    }

    // An edition PDF of pages pages, as an earlier run left it.
    void MakeExistingEdition(base::CalendarDate date, int pages) {
        // One-page PDFs are written to a scratch folder and merged into the output path; their
        // text comes from the same PageText the publisher uses, so existing and downloaded
        // editions compare alike.
        qv::test::TempDir dir;
        std::vector<std::string> files;
        for (int p = 1; p <= pages; ++p) {
            files.push_back(dir.Write("p" + std::to_string(p) + ".pdf",
                                      test::OnePagePdf(TestPublisher::PageText(date, p)))
                                .string());
        }
        // Asserted so a failed merge stops the test before it checks an edition that does not
        // exist.
        ASSERT_TRUE(platform::PdfGenerator::GenerateFromFiles(files, OutputPath(date)).Success());
    }

    static void LogSuccesses(int count, base::CalendarDate edition) {
        for (int i = 0; i < count; ++i) {
            // Every line is written now, so all of them count toward today's cap whatever edition
            // date they carry.
            platform::Logging::AppendDownloadLog("TD", "SUCCESS", edition,
                                                 engine::DownloadLogService::LogPath());
        }
    }
    static std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::ifstream in(engine::DownloadLogService::LogPath());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> WorkingFiles() const {
        std::vector<std::string> names;
        std::error_code ec;
        // The error_code form gives no entries, instead of throwing, when the working folder is
        // missing.
        for (const auto& e : fs::directory_iterator(WorkingFolder(), ec)) {
            names.push_back(e.path().filename().string());
        }
        // Sorted so tests can compare with a fixed, ordered list.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Inclusive range of days back: Dates(2, 4) gives the dates two, three and four days ago, in
    // that order.
    std::vector<std::string> Dates(int from, int to) const {
        std::vector<std::string> dates;
        for (int back = from; back <= to; ++back) dates.push_back(base::FormatYyyyMmDd(Day(back)));
        return dates;
    }
    std::string EmptyDate(int back) const {
        // What the screen shows for a date with no pages: a live line at 0 of 0, then the Skipped
        // final line.
        return test::LiveLine(Day(back), 0, 0) +
               test::FinalLine(Day(back), 0, 0, "Skipped", "No pages found");
    }
    std::string PagesText(base::CalendarDate date, std::initializer_list<int> pages) const {
        std::string text;
        // One line per page in the order given, the form the merged PDF's text is compared in.
        for (int p : pages) text += TestPublisher::PageText(date, p) + "\n";
        return text;
    }

    base::CalendarDate today_;
    test::StandInOpener opener_;  // never the desktop's own opener
    std::unique_ptr<TestPublisher> publisher_;
    std::string screen_;  // of a run that threw
};

TEST_F(DownloadStep, PartialEditionMergedWithItsMissingPagesListed) {
    // Pages 3 and 7 are not served, so of 8 pages 6 arrive and the edition is Partial.
    Publish({{.date = Day(0), .pages = 8, .missing = {3, 7}}});
    Install({.autoDownload = true, .autoOpen = true});

    const auto screen = RunStep("q\n");

    const auto out = OutputPath(Day(0));
    // Live lines in the order of the reports, the final line after the last
    // of them, then the check line over "Checking pages...".
    const std::string expected =
        test::StatusHeading("TD") + test::LiveLine(Day(0), 1, 8) + test::LiveLine(Day(0), 2, 8) +
        test::LiveLine(Day(0), 2, 8) + test::LiveLine(Day(0), 3, 8) + test::LiveLine(Day(0), 4, 8) +
        test::LiveLine(Day(0), 5, 8) + test::LiveLine(Day(0), 5, 8) + test::LiveLine(Day(0), 6, 8) +
        test::FinalLine(Day(0), 6, 8, "Partial", "2 pages missing") +
        "\n    Checking pages...\r    Checking pages  [WARN]  Missing pages: 3, 7\n"
        "    Processing files... Please wait...\n\n" +
        test::DownloadedMessage(Day(0), out) + "\n";
    // Eight live lines for eight pages, the count staying at 2 and at 5 around the missing pages 3
    // and 7 and ending at 6 of 8.
    const auto at = screen.find(expected);
    ASSERT_NE(at, std::string::npos) << screen;
    // With autoDownload on, today's edition is fetched before the date menu first appears.
    EXPECT_GT(screen.find(kMenuTitle), at)
        << "AutoDownload: the first prompt comes after today's result";

    // 6 pages: the 8 published minus the 2 missing.
    EXPECT_EQ(test::QpdfPageCount(out), 6);
    EXPECT_EQ(test::PdfText(out), PagesText(Day(0), {1, 2, 4, 5, 6, 8}));
    EXPECT_TRUE(WorkingFiles().empty()) << "page files deleted after the merge";

    const auto log = LogLines();
    ASSERT_EQ(log.size(), 1u);
    // The log line starts with today's date, when it was written, and ends with the edition date,
    // fields separated by tabs.
    EXPECT_TRUE(log[0].starts_with(base::FormatIsoDate(today_) + " ")) << log[0];
    EXPECT_TRUE(log[0].ends_with("\tSUCCESS\tTD\t" + base::FormatIsoDate(Day(0)))) << log[0];

    // autoOpen is on: the opener gets exactly one call, with the merged file as its only argument.
    const auto calls = opener_.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argc, 1);
    EXPECT_EQ(calls[0].argument, out);
    EXPECT_EQ(CurrentMenuItem, MenuItem::Quit);
}

TEST_F(DownloadStep, ExistingEditionShownAndOpenedWithoutDownload) {
    Publish({{.date = Day(0), .pages = 3}});
    // A 12-page file from an earlier run against 3 published pages: the counts shown come from the
    // file, not the publisher.
    MakeExistingEdition(Day(0), 12);
    Install({.autoDownload = true, .autoOpen = true});

    const auto screen = RunStep("q\n");

    const auto out = OutputPath(Day(0));
    const std::string expected = test::StatusHeading("TD") +
                                 test::FinalLine(Day(0), 12, 12, "Success", "All completed") +
                                 "\n" + test::ExistingFileMessage(Day(0), out) + "\n";
    EXPECT_NE(screen.find(expected), std::string::npos) << screen;
    // Nothing requested and nothing logged: an existing edition costs no download.
    EXPECT_TRUE(publisher_->ListingRequests().empty());
    EXPECT_EQ(publisher_->PageRequests(), 0u);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_EQ(test::QpdfPageCount(out), 12);

    const auto calls = opener_.WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].argument, out);
}

TEST_F(DownloadStep, ThirtySuccessesTodayStopDownloadsButNotExistingFiles) {
    LogSuccesses(30, Day(3));  // what counts is the day of writing
    Publish({{.date = Day(0), .pages = 2}});
    MakeExistingEdition(Day(1), 2);
    Install({.autoDownload = true});

    // p asks for Day(1), which already exists and is shown even though the cap is reached.
    const auto screen = RunStep("p\nq\n");

    // No status line, no step back: the cap message, then the prompt.
    const auto capped = screen.find(test::StatusHeading("TD") + "\n" + kCapMessage + "\n");
    ASSERT_NE(capped, std::string::npos) << screen;
    EXPECT_GT(screen.find(kMenuTitle), capped);
    const std::string existing = test::StatusHeading("TD") +
                                 test::FinalLine(Day(1), 2, 2, "Success", "All completed") + "\n" +
                                 test::ExistingFileMessage(Day(1), OutputPath(Day(1)));
    EXPECT_GT(screen.find(existing), capped) << screen;

    // Capped: today's listing is never requested, no file is written, and the log keeps only the
    // 30 lines given.
    EXPECT_TRUE(publisher_->ListingRequests().empty());
    EXPECT_FALSE(fs::exists(OutputPath(Day(0))));
    EXPECT_EQ(LogLines().size(), 30u);
}

TEST_F(DownloadStep, TwentyNineSuccessesTodayAllowOneMoreDownload) {
    // 29 successes written today, one short of the cap of 30.
    LogSuccesses(29, Day(0));
    Publish({{.date = Day(0), .pages = 5}, {.date = Day(1), .pages = 5}});
    Install({.autoDownload = true});

    // Today's download is the 30th success, so the p that follows meets the cap and Day(1) is
    // never requested.
    const auto screen = RunStep("p\nq\n");

    const auto downloaded = screen.find(test::DownloadedMessage(Day(0), OutputPath(Day(0))));
    ASSERT_NE(downloaded, std::string::npos) << screen;
    EXPECT_GT(screen.find(test::StatusHeading("TD") + "\n" + kCapMessage), downloaded) << screen;
    EXPECT_EQ(publisher_->ListingRequests(), Dates(0, 0));
    EXPECT_EQ(test::QpdfPageCount(OutputPath(Day(0))), 5);
    EXPECT_FALSE(fs::exists(OutputPath(Day(1))));
    // The 29 given plus the one new success.
    EXPECT_EQ(LogLines().size(), 30u);
}

TEST_F(DownloadStep, EmptyDatesStepBackDownToMinDate) {
    // No editions and maxPreviousDays 10: today and the 10 days before are each listed and found
    // empty, 11 requests in all.
    Install({.autoDownload = true, .maxPreviousDays = 10});

    // No answers at all: the step never prompts while stepping back, and ends asking for a key.
    const auto screen = RunStep("");

    EXPECT_EQ(publisher_->ListingRequests(), Dates(0, 10));
    std::string expected = test::StatusHeading("TD");
    for (int back = 0; back <= 10; ++back) expected += EmptyDate(back);
    expected += "\n" + std::string(kNoFilesPrefix) + base::FormatIsoDate(Day(0)) + " back to " +
                base::FormatIsoDate(Day(10)) + ".\nPress any key to exit...";
    EXPECT_TRUE(screen.ends_with(expected)) << screen;
    EXPECT_EQ(CountOf(screen, kDatePrompt), 0u) << "no prompt while stepping back";
    EXPECT_EQ(CurrentMenuItem, MenuItem::Quit);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(DownloadStep, ThirtyEmptyDatesEndTheSearch) {
    Install({});  // the argument set is valid from 2000-01-01: MinDate is far away

    // Starting two days back, the search stops after 30 empty dates, Day(2) through Day(31),
    // because MinDate is too far away to end it first.
    const auto screen = RunStep(base::FormatIsoDate(Day(2)) + "\n");

    EXPECT_EQ(publisher_->ListingRequests(), Dates(2, 31));
    std::string expected = test::StatusHeading("TD");
    for (int back = 2; back <= 31; ++back) expected += EmptyDate(back);
    expected += "\n" + std::string(kNoFilesPrefix) + base::FormatIsoDate(Day(2)) + " back to " +
                base::FormatIsoDate(Day(31)) + ".\nPress any key to exit...";
    EXPECT_TRUE(screen.ends_with(expected)) << screen;
    EXPECT_EQ(CurrentMenuItem, MenuItem::Quit);
}

TEST_F(DownloadStep, NewSearchAfterAnExistingFileStartsAtTheEnteredDate) {
    // Today exists, so the first heading shows it; the answer then starts a new search at Day(3),
    // which runs to the 5-day limit.
    MakeExistingEdition(Day(0), 1);
    Install({.autoDownload = true, .maxPreviousDays = 5});

    const auto screen = RunStep(base::FormatYyyyMmDd(Day(3)) + "\n");

    EXPECT_EQ(publisher_->ListingRequests(), Dates(3, 5));
    // Two headings: one for today's existing file and one for the new search.
    EXPECT_EQ(CountOf(screen, test::StatusHeading("TD")), 2u) << screen;
    const std::string search = test::StatusHeading("TD") + EmptyDate(3) + EmptyDate(4) +
                               EmptyDate(5) + "\n" + std::string(kNoFilesPrefix) +
                               base::FormatIsoDate(Day(3)) + " back to " +
                               base::FormatIsoDate(Day(5)) + ".\n";
    EXPECT_NE(screen.find(search), std::string::npos) << screen;
}

TEST_F(DownloadStep, PageFileTheMergeSkipsIsListedAsMissing) {
    // Page 2 is served as garbage bytes: the download counts 4 of 4, but the merge leaves it out,
    // so the check lists it missing and the PDF has 3 pages.
    Publish({{.date = Day(0), .pages = 4, .garbage = {2}}});
    Install({.autoDownload = true});

    const auto screen = RunStep("q\n");

    const std::string expected = test::FinalLine(Day(0), 4, 4, "Success", "All completed") +
                                 "\n    Checking pages...\r    Checking pages  [WARN]  Missing "
                                 "pages: 2\n    Processing files... Please wait...\n";
    EXPECT_NE(screen.find(expected), std::string::npos) << screen;
    EXPECT_EQ(test::QpdfPageCount(OutputPath(Day(0))), 3);
    EXPECT_EQ(test::PdfText(OutputPath(Day(0))), PagesText(Day(0), {1, 3, 4}));
    EXPECT_TRUE(WorkingFiles().empty());
}

TEST_F(DownloadStep, PageFileTheMergeRefusesSaysWhyUnderTheMissingPages) {
    // Page 2 is a PDF the merge refuses for its page count; the reason is printed under the
    // missing pages line.
    Publish({{.date = Day(0), .pages = 3, .tooLong = {2}}});
    Install({.autoDownload = true});

    const auto screen = RunStep("q\n");

    const std::string expected =
        "\r    Checking pages  [WARN]  Missing pages: 2\n"
        "    Page 2 not merged: PDF with more than 10000 pages.\n"
        "    Processing files... Please wait...\n";
    EXPECT_NE(screen.find(expected), std::string::npos) << screen;
    EXPECT_EQ(test::PdfText(OutputPath(Day(0))), PagesText(Day(0), {1, 3}));
}

TEST_F(DownloadStep, CompleteEditionChecksOk) {
    // All 7 pages arrive and merge, so the check line ends in [OK] with no missing list.
    Publish({{.date = Day(0), .pages = 7}});
    Install({.autoDownload = true});

    const auto screen = RunStep("q\n");

    const std::string expected = test::FinalLine(Day(0), 7, 7, "Success", "All completed") +
                                 "\n    Checking pages...\r    Checking pages  [OK]\n";
    EXPECT_NE(screen.find(expected), std::string::npos) << screen;
    EXPECT_EQ(test::PdfText(OutputPath(Day(0))), PagesText(Day(0), {1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(DownloadStep, PagesThatCannotBeMergedAreKeptAndReported) {
    // Every page of both editions is garbage, so nothing can be merged.
    Publish({{.date = Day(0), .pages = 3, .garbage = {1, 2, 3}},
             {.date = Day(1), .pages = 2, .garbage = {1, 2}}});
    // autoDownload is off, so t asks for today; autoOpen is on, yet the opener must not be called
    // because no PDF is made.
    Install({.autoOpen = true});
    // Where the pages of the edition back days ago are kept: beside the editions, in TD_, the
    // date, then _pages.
    const auto kept = [&](int back) {
        return fs::path(AppConfig::DownloadDir()) /
               ("TD_" + base::FormatYyyyMmDd(Day(back)) + "_pages");
    };

    // Today's edition, then p: the working folder is emptied for yesterday's.
    const auto screen = RunStep("t\np\nq\n");

    const std::string expected =
        test::FinalLine(Day(0), 3, 3, "Success", "All completed") +
        "\n    Checking pages...\r    Checking pages  [WARN]  Missing pages: 1, 2, 3\n"
        "[FAIL] [DOWNLOAD] The pages could not be merged into a PDF; the page files are kept in " +
        kept(0).string() + ".\n\n";
    const auto at = screen.find(expected);
    ASSERT_NE(at, std::string::npos) << screen;
    EXPECT_NE(screen.find("the page files are kept in " + kept(1).string() + ".\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("successfully downloaded"), std::string::npos) << screen;
    // Neither the success message nor the processing line appears when nothing could be merged.
    EXPECT_EQ(screen.find("Processing files"), std::string::npos) << screen;
    EXPECT_FALSE(fs::exists(OutputPath(Day(0))));
    // The download itself succeeded: logged and counted.
    EXPECT_EQ(LogLines().size(), 2u);
    // Waits 300 ms and expects no opener call in that time.
    EXPECT_TRUE(opener_.WaitForCalls(1, std::chrono::milliseconds(300)).empty());

    RunStep("q\n");  // a new session empties the working folder again
    EXPECT_TRUE(WorkingFiles().empty());
    for (int back : {0, 1}) {
        const auto day = base::FormatYyyyMmDd(Day(back));
        // Day(0) had 3 pages and Day(1) 2, hence 3 - back; each kept file is TD_, the date, a
        // three-digit page number and .pdf, so page 1 gives 001.
        for (int p = 1; p <= 3 - back; ++p) {
            const auto name = "TD_" + day + "00" + std::to_string(p) + ".pdf";
            SCOPED_TRACE(name);
            EXPECT_EQ(base::ReadAllBytes(kept(back) / name), TestPublisher::GarbageBytes(p));
        }
        // No extra files: each kept folder holds exactly the pages of its edition.
        EXPECT_EQ(std::distance(fs::directory_iterator(kept(back)), fs::directory_iterator()),
                  3 - back);
    }
}

TEST_F(DownloadStep, PagesThatCannotBeKeptEitherAreReportedWhereTheyAre) {
    Publish({{.date = Day(0), .pages = 2, .garbage = {1, 2}}});
    Install({.autoDownload = true});
    std::string screen;
    {
        // The download folder is read-only only inside this scope, so keeping the pages there
        // fails, and it is writable again before the checks.
        qv::test::ReadOnlyFolder readOnly(AppConfig::DownloadDir());
        if (!readOnly.Active())
            GTEST_SKIP() << "cannot make a folder read-only here (Windows has no folder "
                            "permission a test can take away; the next test stands in for it "
                            "with every folder name taken)";
        screen = RunStep("q\n");
    }
    const std::string prefix =
        "[FAIL] [DOWNLOAD] The pages could not be merged into a PDF, and the page files could "
        "not be kept (";
    // The reason inside the parentheses depends on the system, so only the text around it is
    // matched, the suffix searched after the prefix.
    const std::string suffix = "); they stay in " + WorkingFolder() + " until the next download.\n";
    const auto at = screen.find(prefix);
    ASSERT_NE(at, std::string::npos) << screen;
    EXPECT_NE(screen.find(suffix, at), std::string::npos) << screen;
    const auto day = base::FormatYyyyMmDd(Day(0));
    // Both page files stay in the working folder, unchanged.
    EXPECT_EQ(WorkingFiles(),
              (std::vector<std::string>{"TD_" + day + "001.pdf", "TD_" + day + "002.pdf"}));
    EXPECT_EQ(base::ReadAllBytes(fs::path(WorkingFolder()) / ("TD_" + day + "002.pdf")),
              TestPublisher::GarbageBytes(2));
}

// The same where every folder name the page files could be kept in is taken
// by a file: a stand-in for the read-only folder that every system keeps.
TEST_F(DownloadStep, PagesWithoutAFolderToBeKeptInAreReportedWhereTheyAre) {
    Publish({{.date = Day(0), .pages = 2, .garbage = {1, 2}}});
    Install({.autoDownload = true});
    const auto day = base::FormatYyyyMmDd(Day(0));
    const fs::path downloads = AppConfig::DownloadDir();
    fs::create_directories(downloads);
    const std::string base = "TD_" + day + "_pages";
    // Every candidate name, the base then base_2 up to the limit, is taken by an empty file, so no
    // kept folder can be created.
    for (int n = 1; n <= KeptPageFiles::kMaxFoldersPerEdition; ++n)
        std::ofstream(downloads / (n == 1 ? base : base + "_" + std::to_string(n)));
    const std::string screen = RunStep("q\n");
    // Here the reason is known: the folder cannot be made because a file already has its name.
    EXPECT_NE(screen.find("[FAIL] [DOWNLOAD] The pages could not be merged into a PDF, and the "
                          "page files could not be kept (" +
                          std::make_error_code(std::errc::file_exists).message() +
                          "); they stay in " + WorkingFolder() + " until the next download.\n"),
              std::string::npos)
        << screen;
    EXPECT_EQ(WorkingFiles(),
              (std::vector<std::string>{"TD_" + day + "001.pdf", "TD_" + day + "002.pdf"}));
    EXPECT_EQ(base::ReadAllBytes(fs::path(WorkingFolder()) / ("TD_" + day + "002.pdf")),
              TestPublisher::GarbageBytes(2));
}

TEST_F(DownloadStep, DateMenuOnlyOnTheFirstPromptOfASession) {
    struct Case {
        bool autoDownload;
        std::string input;
        std::size_t prompts;
    };
    const Case cases[] = {
        {true, "p\nq\n", 2},      // today without a prompt; the menu after its result
        {false, "t\np\nq\n", 3},  // the menu before the first date only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autoDownload ? "AutoDownload on" : "AutoDownload off");
        // SetUp again so the second case starts without the first one's files, log or launch code.
        SetUp();
        Publish({{.date = Day(0), .pages = 1}, {.date = Day(1), .pages = 1}});
        Install({.autoDownload = c.autoDownload});

        const auto screen = RunStep(c.input);

        EXPECT_EQ(CountOf(screen, kDatePrompt), c.prompts) << screen;
        // The date menu appears once per session, however many date prompts follow.
        EXPECT_EQ(CountOf(screen, kMenuTitle), 1u) << screen;
        const auto firstHeading = screen.find(test::StatusHeading("TD"));
        const auto today = screen.find(test::DownloadedMessage(Day(0), OutputPath(Day(0))));
        ASSERT_NE(today, std::string::npos) << screen;
        if (c.autoDownload) {
            EXPECT_LT(firstHeading, screen.find(kDatePrompt)) << "no prompt before today";
            EXPECT_GT(screen.find(kMenuTitle), today);
        } else {
            EXPECT_LT(screen.find(kMenuTitle), firstHeading);
        }
        EXPECT_NE(screen.find(test::DownloadedMessage(Day(1), OutputPath(Day(1)))),
                  std::string::npos);
    }
}

TEST_F(DownloadStep, ShortcutOnlyWithoutLaunchCode) {
    struct Case {
        const char* name;
        bool autoCreateShortcut;
        std::optional<std::string> launchCode;
        bool written;
    };
    const Case cases[] = {
        {"switch on, started without a code", true, std::nullopt, true},
        {"switch on, started with a code", true, "TD", false},
        {"switch off", false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Install({.autoCreateShortcut = c.autoCreateShortcut});
        // Set after Install; SetUp had cleared any earlier code and removed the launchers.
        AppConfig::SetLaunchCode(c.launchCode);

        RunStep("q\n");

        EXPECT_EQ(LauncherWritten(), c.written);
        EXPECT_EQ(CurrentMenuItem, MenuItem::Quit);
    }
    // Cleared so the launch code set by the last case does not carry into later tests.
    AppConfig::SetLaunchCode(std::nullopt);
}

TEST_F(DownloadStep, DateWithoutValidArgumentSetIsAConfigurationError) {
    // maxPreviousDays reaches further back than the only argument set.
    Install({.autoDownload = false,
             .maxPreviousDays = 10,
             .argsVersion = base::FormatYyyyMmDd(Day(5))});
    // Day(7) lies before the only argument set, valid from Day(5), so Run throws
    // ConfigCorruptException before requesting anything.
    EXPECT_THROW(RunStep(base::FormatIsoDate(Day(7)) + "\n"), core::ConfigCorruptException);
    EXPECT_TRUE(publisher_->ListingRequests().empty());
}

TEST_F(DownloadStep, ArgumentErrors) {
    Install({});
    try {
        // A null context is refused with the parameter name downloadContext.
        DownloadExecuteStep::Run(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "downloadContext");
    }
    DownloadContext context(test::kCode);
    // A blank product code is refused with the same parameter name and its own message.
    context.ProductCode = " ";
    try {
        DownloadExecuteStep::Run(&context);
        ADD_FAILURE() << "no error";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "downloadContext");
        EXPECT_STREQ(e.what(), "Product code is required.");
    }
}

}  // namespace
}  // namespace qv::cli
