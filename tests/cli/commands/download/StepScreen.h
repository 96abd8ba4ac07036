#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/CalendarDate.h"

namespace qv::cli::test {

// What the per-date step writes, as plain text on a redirected console
// (ASCII glyphs, no colours).

// "[ TD ] Download Status", an empty line and the two heading lines.
std::string StatusHeading(std::string_view code);

// A status line: a live one stays open, a final one carries its status word
// and detail and ends the line.
std::string LiveLine(base::CalendarDate date, std::int32_t done, std::int32_t total);
std::string FinalLine(base::CalendarDate date, std::int32_t done, std::int32_t total,
                      std::string_view status, std::string_view detail);

// The result lines of an existing or a downloaded edition.
std::string ExistingFileMessage(base::CalendarDate date, const std::string& path);
std::string DownloadedMessage(base::CalendarDate date, const std::string& path);

// Occurrences of what in text.
std::size_t CountOf(std::string_view text, std::string_view what);

}  // namespace qv::cli::test
