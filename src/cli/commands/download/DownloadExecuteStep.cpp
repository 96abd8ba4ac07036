/*
 * Runs one newspaper session's date loop. For each StatusDate it shows an edition PDF already in
 * the download folder, or stops at the daily cap counted from the download log, or downloads the
 * page files, merges them and reports missing pages. ProgressState turns the download service's
 * reports into a live status line and draws the final line afterwards. CurrentMenuItem, set by the
 * prompts, decides whether the loop goes on. A run of dates without page files ends the session
 * with Quit.
 */
#include "cli/commands/download/DownloadExecuteStep.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/ArgumentError.h"
#include "base/FileSystem.h"
#include "base/PathText.h"
#include "base/Text.h"
#include "cli/commands/download/FileOpener.h"
#include "cli/commands/download/KeptPageFiles.h"
#include "cli/commands/download/MissingPageScanner.h"
#include "cli/ui/ConsoleMessage.h"
#include "cli/ui/ConsoleSymbols.h"
#include "cli/ui/ConsoleUI.h"
#include "cli/ui/CurrentMenuItem.h"
#include "cli/ui/Terminal.h"
#include "core/AppConfig.h"
#include "core/AppException.h"
#include "core/ArgsVersionMatch.h"
#include "engine/download/DownloadLogService.h"
#include "engine/download/DownloadService.h"
#include "engine/initializer/PrepareDirsService.h"
#include "engine/platform/CreateShortcutService.h"
#include "platform/log/Logging.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/storage/FileDeleteHelper.h"

namespace qv::cli {

namespace {

// The tag that DownloadFiles writes to the download log for each saved edition and that Run counts
// there to apply the daily cap.
constexpr std::string_view kSuccess = "SUCCESS";

// Plain lines of the step: written from the main flow while no progress
// report is being drawn, so they take no lock.
void Write(std::string_view text) {
    Terminal::Current().Write(text);
}

// Appends the newline to a copy so the whole line goes to the terminal in one Write; with the
// default argument it writes an empty line.
void WriteLine(std::string_view text = {}) {
    std::string line(text);
    line += '\n';
    Terminal::Current().Write(line);
}

// The reports of one edition download, drawn as live status lines. Reports
// arrive one at a time on the downloading flow, in the order they were made;
// the lock keeps the shared numbers whole should a report ever be handled
// elsewhere, and the final line is drawn only after the download has returned,
// that is after the last report.
class ProgressState {
  public:
    explicit ProgressState(base::CalendarDate date) : date_(date) {}

    // Keeps the latest total and failed-index list so that RenderFinal can redraw with them; the
    // failed list is copied out before drawing.
    void Handle(const core::DownloadProgress& report) {
        std::lock_guard lock(mutex_);
        lastTotal_ = report.Total;
        lastFailed_ = report.FailedIndexs;
        const auto failed = Snapshot();
        ConsoleMessage::RenderDownloadStatus(date_, report.Index, report.Total, &failed, false);
    }

    void RenderFinal(std::int32_t saved) {
        std::lock_guard lock(mutex_);
        const auto failed = Snapshot();
        // When no report ever arrived, lastTotal_ is still 0 and the saved count is also drawn as
        // the total, for example 0 of 0.
        ConsoleMessage::RenderDownloadStatus(date_, saved, lastTotal_ != 0 ? lastTotal_ : saved,
                                             &failed, true);
    }

  private:
    // Before the first report the list pointer is null and the snapshot is empty.
    std::vector<std::int32_t> Snapshot() const {
        return lastFailed_ ? lastFailed_->Snapshot() : std::vector<std::int32_t>{};
    }

    const base::CalendarDate date_;
    std::mutex mutex_;
    std::int32_t lastTotal_ = 0;
    std::shared_ptr<const core::FailedIndexList> lastFailed_;
};

// Today minus maxPreviousDays when the newspaper sets a positive one, else the
// earliest valid argument set. A reach before the year 1 counts as no limit.
std::optional<base::CalendarDate> ComputeMinDate(const DownloadContext& context,
                                                 const core::ArgsVersionMatchResult& match) {
    const auto& days = context.Config.Newspaper().maxPreviousDays;
    if (days && *days > 0) {
        const auto min = std::chrono::year_month_day{std::chrono::sys_days{context.Today} -
                                                     std::chrono::days{*days}};
        // A reach earlier than year 1 sets no lower bound, so stepping back is then limited only
        // by MaxEmptyDaysBack; for example, the 10th of a month with 7 days gives the 3rd.
        if (!min.ok() || min.year() < std::chrono::year{1}) return std::nullopt;
        return min;
    }
    return match.EarliestVersion;
}

const core::ArgsConfig& MatchedArgs(const core::ArgsVersionMatchResult& match) {
    // Any status other than Matched, or a match without an argument set, counts as a corrupt
    // configuration.
    if (match.Status != core::ArgsVersionMatchStatus::Matched || !match.Args) {
        throw core::ConfigCorruptException();
    }
    return *match.Args;
}

// For example, {3, 7, 12} gives "3, 7, 12", and an empty list gives an empty string.
std::string Join(const std::vector<std::int32_t>& numbers) {
    std::string text;
    for (auto n : numbers) {
        if (!text.empty()) text += ", ";
        text += base::FormatInteger(n);
    }
    return text;
}

std::string ResultLine(base::CalendarDate date, std::string_view what, std::string_view path) {
    std::string text = " ";
    text += ConsoleSymbols::Info();
    text += "  File for " + base::FormatIsoDate(date) + " ";
    text += what;
    text += "\n    Path: ";
    text += path;
    return text;
}

// The page files are the only copies of the edition, and the working folder
// is emptied before the next date: they go where the program never deletes.
void KeepPageFiles(const core::DownloadResult& result, const std::string& outputPath) {
    constexpr std::string_view kNotMerged = "The pages could not be merged into a PDF";
    try {
        const auto folder = KeptPageFiles::Keep(result.Files(), base::PathText::From(outputPath));
        ConsoleMessage::EventLogger("FAIL", "Download",
                                    std::string(kNotMerged) + "; the page files are kept in " +
                                        base::PathText::Of(folder) + ".");
    } catch (const std::system_error& e) {
        // Also reached for filesystem_error, which derives from system_error: the message then
        // names the working folder, taken from the first page file's parent and empty when the
        // result holds no files.
        const auto working =
            result.Files().empty()
                ? std::string()
                : base::PathText::Of(base::PathText::From(result.Files().front()).parent_path());
        ConsoleMessage::EventLogger("FAIL", "Download",
                                    std::string(kNotMerged) + ", and the page files could not be " +
                                        "kept (" + e.code().message() + "); they stay in " +
                                        working + " until the next download.");
    }
}

}  // namespace

void DownloadExecuteStep::Run(DownloadContext* downloadContext) {
    if (downloadContext == nullptr) throw base::ArgumentError::Required("downloadContext");
    auto& context = *downloadContext;
    const std::string code = context.ProductCode;
    if (base::IsBlank(code)) {
        throw base::ArgumentError("downloadContext", "Product code is required.");
    }
    const auto& settings = context.Config;

    // The shortcut is offered only when no launch code was given.
    if (settings.AutoCreateShortcut() && base::IsBlank(core::AppConfig::LaunchCode())) {
        engine::CreateShortcutService::TryCreateShortcut(code);
    }
    engine::PrepareDirsService::PrepareProdTempDir(code);
    // Starts from this code's SUCCESS entries for today in the log, so the cap spans earlier
    // sessions of the day; it grows by one for each download here that yields page files.
    int successCount = platform::Logging::CountLog(code, context.Today, kSuccess,
                                                   engine::DownloadLogService::LogPath());

    const auto todayMatch = core::ArgsVersionMatch::Match(&settings.Newspaper(), context.Today);
    // Called only for its throw: with no argument set valid for today, the session stops before
    // any prompt.
    MatchedArgs(todayMatch);
    context.MinDate = ComputeMinDate(context, todayMatch);

    bool firstPrompt = true;
    GetInitialStatusDate(context, firstPrompt);
    // With AutoDownload on, the prompt is skipped and StatusDate stays as the context holds it;
    // otherwise a choice other than Continue (b, u, q) ends the step.
    if (CurrentMenuItem != core::MenuItem::Continue) return;

    // emptyDays counts consecutive dates without page files in the current search, and searchStart
    // keeps the search's first date for the failure message.
    int emptyDays = 0;
    std::optional<base::CalendarDate> searchStart;
    for (;;) {
        PrintStatusHeaderIfNeeded(code, emptyDays, searchStart, context.StatusDate);
        const auto outputPath = BuildOutputPath(code, context.StatusDate);
        bool found = base::FileExists(outputPath);

        if (found) {
            RenderExistingFileStatus(context.StatusDate, outputPath);
        } else if (successCount >= DailyDownloadLimit) {
            ShowDailyLimitReachedMessage();
        } else {
            DownloadFiles(context);
            if (context.LastResult && !context.LastResult->Files().empty()) {
                // Counts toward the cap as soon as any page file came back, even if the merge then
                // fails.
                ++successCount;
                found = GeneratePdfAndReport(context.StatusDate, outputPath, *context.LastResult);
            } else {
                // Nothing for this date: step back by itself, within MinDate
                // and at most MaxEmptyDaysBack dates per search.
                if (context.MinDate && context.StatusDate <= *context.MinDate) {
                    // A search that reaches MinDate is held there and ends with the failure
                    // message.
                    context.StatusDate = *context.MinDate;
                    break;
                }
                // With MaxEmptyDaysBack 30, the 30th empty date has emptyDays 29, and 29 + 1 ends
                // the search, so at most 30 dates are tried, 29 of them by stepping back.
                if (emptyDays + 1 >= MaxEmptyDaysBack) break;
                context.StatusDate = base::AddDays(context.StatusDate, -1);
                ++emptyDays;
                // Skips the prompt and the reset, so the earlier date stays in the same search
                // without a new header.
                continue;
            }
        }

        // found is false after a failed merge, so only a PDF that exists or was just written is
        // opened.
        if (settings.AutoOpen() && found) FileOpener::OpenWithDefaultApp(outputPath);
        WriteLine();
        ConsoleUI::PromptStatusDate(context, firstPrompt);
        if (CurrentMenuItem != core::MenuItem::Continue) return;
        firstPrompt = false;
        // The next date starts a new search with its own header and its own count of empty dates.
        emptyDays = 0;
        searchStart.reset();
    }

    // Reached only through break, when a search ran out: searchStart holds its first date and
    // StatusDate the last date tried.
    WriteLine();
    ConsoleMessage::EventLogger("FAIL", "Download",
                                "No files found from " +
                                    base::FormatIsoDate(searchStart.value_or(context.StatusDate)) +
                                    " back to " + base::FormatIsoDate(context.StatusDate) + ".");
    ConsoleUI::Pause();
    // Quit makes the loop in DownloadCli return.
    CurrentMenuItem = core::MenuItem::Quit;
}

void DownloadExecuteStep::DownloadFiles(DownloadContext& context) {
    ProgressState progress(context.StatusDate);
    if (base::IsBlank(context.ProductCode)) {
        throw base::ArgumentError("productCode", "productCode is required.");
    }
    // The trimmed, upper-case form names the temp folder and the log entry; the context keeps its
    // code as given.
    const std::string code = base::ToUpperInvariant(base::Trim(context.ProductCode));
    const std::string folder = engine::PrepareDirsService::PrepareProdTempDir(code);

    // Matched again for this date, because argument sets depend on the date; a date with no valid
    // set throws ConfigCorruptException.
    const auto match =
        core::ArgsVersionMatch::Match(&context.Config.Newspaper(), context.StatusDate);
    const auto& args = MatchedArgs(match);

    auto result = engine::DownloadService::Download(
        &context.Config, &args, code, context.StatusDate, folder,
        [&progress](const core::DownloadProgress& report) { progress.Handle(report); });

    const auto saved = result.SuccessCount();
    // Drawn after Download has returned, so it follows the last report.
    progress.RenderFinal(saved);
    // Under the date's status line, which says only that pages are missing.
    if (result.Refusal()) ConsoleMessage::EventLogger("warn", "Download", *result.Refusal());
    // Only a download that saved at least one page is logged, so only those count toward the cap
    // of later sessions.
    if (saved > 0) {
        platform::Logging::AppendDownloadLog(code, kSuccess, context.StatusDate,
                                             engine::DownloadLogService::LogPath());
    }
    // Stored last: a Download that throws leaves the earlier result in place.
    context.LastResult = std::move(result);
}

void DownloadExecuteStep::GetInitialStatusDate(DownloadContext& context, bool& firstPrompt) {
    if (context.Config.AutoDownload()) return;
    ConsoleUI::PromptStatusDate(context, true);
    if (CurrentMenuItem == core::MenuItem::Continue) firstPrompt = false;
}

void DownloadExecuteStep::PrintStatusHeaderIfNeeded(std::string_view code, int emptyDays,
                                                    std::optional<base::CalendarDate>& searchStart,
                                                    base::CalendarDate date) {
    if (emptyDays != 0) return;
    WriteLine("[ " + std::string(code) + " ] Download Status");
    WriteLine();
    ConsoleUI::PrintStatusHeader();
    // Set once per search, because Run resets it after each prompt.
    if (!searchStart) searchStart = date;
}

std::string DownloadExecuteStep::BuildOutputPath(std::string_view code, base::CalendarDate date) {
    return (std::filesystem::path(core::AppConfig::DownloadDir()) /
            (std::string(code) + "_" + base::FormatYyyyMmDd(date) + ".pdf"))
        .string();
}

void DownloadExecuteStep::RenderExistingFileStatus(base::CalendarDate date,
                                                   const std::string& path) {
    // Both counts are the PDF's page count and no failed list is passed, so the line reads as
    // complete.
    const int pages = platform::PdfGenerator::GetPdfPageCount(path);
    ConsoleMessage::RenderDownloadStatus(date, pages, pages, nullptr, true);
    WriteLine();
    WriteLine(ResultLine(date, "already exists, skipping download.", path));
}

void DownloadExecuteStep::ShowDailyLimitReachedMessage() {
    WriteLine();
    WriteLine("You\u2019ve reached today\u2019s " + base::FormatInteger(DailyDownloadLimit) +
              "-download limit for this newspaper. Please try again tomorrow.");
}

bool DownloadExecuteStep::GeneratePdfAndReport(base::CalendarDate date,
                                               const std::string& outputPath,
                                               const core::DownloadResult& result) {
    WriteLine();
    Write("    Checking pages...");
    const auto merged = platform::PdfGenerator::GenerateFromFiles(result.Files(), outputPath);

    // A merge that wrote nothing has every page missing from the edition.
    static const std::vector<std::string> kNone;
    // A static empty list lets both arms of the conditional bind the reference without a
    // temporary; with it, a failed merge counts every page as missing.
    const auto& contributed = merged.Success() ? merged.MergedFiles() : kNone;
    if (!merged.Success() ||
        static_cast<std::int64_t>(merged.MergedFiles().size()) < result.Total()) {
        // The scanner is asked about pages 1 to Total against the contributed files; with a Total
        // of 0 or less no scan is made and the list stays empty.
        const auto missing = result.Total() >= 1 ? MissingPageScanner::GetMissingPages(
                                                       1, result.Total(), &contributed)
                                                 : std::vector<std::int32_t>{};
        // The carriage return goes back to the start of the line, so this line replaces the
        // "Checking pages..." text that was written without a newline.
        WriteLine("\r    Checking pages  [WARN]  Missing pages: " + Join(missing));
        // A page file the merge refused for its cost says why, below.
        for (const auto& refused : merged.Refused()) {
            // A path that yields no page number is shown as "?".
            const auto page = MissingPageScanner::TryGetPageNumberFromPath(refused.path);
            WriteLine("    Page " + (page ? base::FormatInteger(*page) : std::string("?")) +
                      " not merged: " + refused.reason + ".");
        }
    } else {
        WriteLine("\r    Checking pages  [OK]");
    }

    if (!merged.Success()) {
        // A failed merge keeps the page files, and false keeps the missing PDF from being opened.
        KeepPageFiles(result, outputPath);
        return false;
    }

    // Page files are deleted only after a successful merge, including one with missing pages.
    platform::FileDeleteHelper::DeleteFilesSilently(result.Files());
    WriteLine("    Processing files... Please wait...");
    WriteLine();
    WriteLine(ResultLine(date, "successfully downloaded.", outputPath));
    return true;
}

}  // namespace qv::cli
