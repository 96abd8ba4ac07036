#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/CalendarDate.h"
#include "cli/ui/DownloadContext.h"
#include "core/DownloadResult.h"

namespace qv::cli {

// The date loop of one newspaper session: for each date the edition PDF is
// found, stopped by the daily cap, or downloaded, merged, checked and opened;
// a date without page files steps back one day by itself.
class DownloadExecuteStep {
  public:
    DownloadExecuteStep() = delete;

    // Successful edition downloads per newspaper and day.
    static constexpr int DailyDownloadLimit = 30;
    // Consecutive dates without page files after which a search gives up.
    static constexpr int MaxEmptyDaysBack = 30;

    // The whole date loop; returns with CurrentMenuItem saying what the user
    // chose (b, u, q), or Quit after a search that found nothing. Throws
    // base::ArgumentError for a null context or a blank code, and
    // core::ConfigCorruptException when no argument set is valid for today
    // or for a date being downloaded.
    static void Run(DownloadContext* downloadContext);

    // Downloads the edition of the context's StatusDate with its live status
    // line and final line, logs a success and stores LastResult.
    static void DownloadFiles(DownloadContext& context);

    // The first date: today as the context holds it when AutoDownload is on,
    // else the date prompt with its menu (firstPrompt false once shown).
    static void GetInitialStatusDate(DownloadContext& context, bool& firstPrompt);

    // The table heading at the start of a search (emptyDays 0); the first
    // date of the search goes into searchStart.
    static void PrintStatusHeaderIfNeeded(std::string_view code, int emptyDays,
                                          std::optional<base::CalendarDate>& searchStart,
                                          base::CalendarDate date);

    // DownloadDir / "<code>_<yyyyMMdd>.pdf".
    static std::string BuildOutputPath(std::string_view code, base::CalendarDate date);

    // Final status line with the PDF's page count and the existing-file message.
    static void RenderExistingFileStatus(base::CalendarDate date, const std::string& path);

    // Merges the page files into the edition PDF and reports missing pages.
    // True when the PDF was written: then the page files are deleted and the
    // success message follows. When the merge wrote nothing the page files
    // are moved beside the editions (KeptPageFiles) and a FAIL line names
    // their folder.
    static bool GeneratePdfAndReport(base::CalendarDate date, const std::string& outputPath,
                                     const core::DownloadResult& result);

    static void ShowDailyLimitReachedMessage();
};

}  // namespace qv::cli
