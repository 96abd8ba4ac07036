#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/CalendarDate.h"
#include "core/AppConfig.h"

namespace qv::platform {

// The download log: one TAB-separated line per logged edition download
// (time of writing, status, code, edition date). Appending and counting never
// throw; a line that cannot be written is dropped and a count that cannot be
// made is 0.
class Logging {
  public:
    static constexpr int MaxWriteAttempts = 3;
    static constexpr int RetryDelayMilliseconds = 50;
    static constexpr core::TextEncoding Utf8NoBom = core::AppConfig::Utf8NoBomEncoding;

    static void AppendDownloadLog(std::string_view prodCodeUpper, std::string_view status,
                                  base::CalendarDate publishDate,
                                  std::string_view logPath) noexcept;

    // Lines of the code (ignoring case) written on logDate, with the status
    // when it is not blank.
    static int CountLog(std::string_view prodCodeUpper, base::CalendarDate logDate,
                        std::string_view status, std::string_view logPath) noexcept;

    // The line without its line break; its parts are already normalised.
    static std::string FormatLogLine(std::chrono::local_seconds timestamp, std::string_view status,
                                     std::string_view prodCodeUpper,
                                     base::CalendarDate publishDate);

    // Appends the line and a line break under the process-wide lock and the
    // file's advisory lock, retrying input/output errors; gives up silently.
    static void AppendLineWithProcessLock(std::string_view path, std::string_view line) noexcept;
};

}  // namespace qv::platform
