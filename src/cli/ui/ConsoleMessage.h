#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/CalendarDate.h"
#include "cli/ui/ConsoleColor.h"

namespace qv::cli {

// Tagged message lines and the per-date status line, written whole under one
// process-wide lock: progress reports draw from worker threads while the main
// flow writes.
class ConsoleMessage {
  public:
    ConsoleMessage() = delete;

    // "[LABEL] [MODULE] message" in the level's colour and the default colour.
    static void EventLogger(std::string_view level, std::string_view module,
                            std::string_view message);
    // EventLogger with the level "FAIL".
    static void Error(std::string_view module, std::string_view message);

    static ConsoleColor GetColorByLevel(std::string_view level);
    static std::string GetLevelLabel(std::string_view level);

    // Draws (or, by the drop rule, skips) the status line of one edition;
    // a live line stays open for the next one to overwrite.
    static void RenderDownloadStatus(base::CalendarDate date, std::int32_t done, std::int32_t total,
                                     const std::vector<std::int32_t>* failedIndexs, bool final);

    // The console's colour when the class was first used.
    static ConsoleColor DefaultColor();
};

}  // namespace qv::cli
