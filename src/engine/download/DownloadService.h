#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "base/CalendarDate.h"
#include "core/ArgsConfig.h"
#include "core/DownloadProgress.h"
#include "core/DownloadResult.h"
#include "core/EffectiveConfig.h"

namespace qv::engine {

// Fetches the page files of one edition, one after another, into the
// newspaper's working folder. A file that cannot be fetched is a failed
// position, never an error.
class DownloadService {
  public:
    // Most page addresses an edition may list. Page files are numbered by
    // position and the page number is read back from the last three digits
    // of the name, so a longer list would number pages wrongly; real
    // editions have up to a few hundred pages. A longer list is refused
    // whole, as an edition without addresses.
    static constexpr std::size_t kMaxEditionPages = 999;

    // Receives one report per attempted page file on the downloading thread;
    // a sink that draws elsewhere queues the report and returns.
    using ProgressSink = std::function<void(const core::DownloadProgress&)>;
    // The pause between batches of files; ends early with
    // base::OperationCanceledError when ct is cancelled.
    using WaitFunction = std::function<void(std::chrono::seconds, std::stop_token)>;

    // The result carries the builder's note of refused responses, and the
    // refusal of a list past kMaxEditionPages.
    // Throws base::ArgumentError for a null cfg or argsConfig, a blank
    // prodCodeUpper or prodCodeTempPath, and a code or fileType that would
    // put page files outside the working folder; passes on the folder
    // creation error, the builder's errors and base::OperationCanceledError.
    static core::DownloadResult Download(const core::EffectiveConfig* cfg,
                                         const core::ArgsConfig* argsConfig,
                                         const std::optional<std::string>& prodCodeUpper,
                                         base::CalendarDate date,
                                         const std::optional<std::string>& prodCodeTempPath,
                                         const ProgressSink& progress = {},
                                         std::stop_token ct = {});

    // As above with the pauses taken by wait.
    static core::DownloadResult Download(const core::EffectiveConfig* cfg,
                                         const core::ArgsConfig* argsConfig,
                                         const std::optional<std::string>& prodCodeUpper,
                                         base::CalendarDate date,
                                         const std::optional<std::string>& prodCodeTempPath,
                                         const ProgressSink& progress, std::stop_token ct,
                                         const WaitFunction& wait);

    // "ABC_20240105003.pdf": code, "_", date, position of at least three
    // digits, ".", file type.
    static std::string PageFileName(const std::string& code, base::CalendarDate date,
                                    std::int32_t position, const std::string& fileType);

    // Sleeps for duration unless ct is cancelled first.
    static void WaitCancellable(std::chrono::seconds duration, std::stop_token ct);
};

}  // namespace qv::engine
