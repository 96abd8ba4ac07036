/*
 * Checks the download log: the tab-separated line format, appending with normalised code and
 * status, giving up on bad paths and held files, and counting lines by code, day of writing and
 * status. Lines are written through AppendDownloadLog and read back as raw bytes or through
 * CountLog, each test using its own scratch folder. Checks on the current date take Today around
 * the call, or skip when the day may have changed.
 */
#include "platform/log/Logging.h"

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/PlatformText.h"
#include "base/TextFile.h"
#include "platform/log/LockedFile.h"
#include "support/TempDir.h"

namespace qv::platform {
namespace {

using namespace std::chrono;
using base::CalendarDate;

constexpr CalendarDate kMar8{year{2025}, month{3}, day{8}};
constexpr CalendarDate kMar9{year{2025}, month{3}, day{9}};
constexpr CalendarDate kMar10{year{2025}, month{3}, day{10}};

// std::getline yields no empty piece after a final separator, so "a\nb\n" splits into two pieces.
// A CR before each LF stays in its piece.
std::vector<std::string> SplitOn(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) parts.push_back(part);
    return parts;
}

// Raw bytes, so CR LF line breaks and any byte-order mark are seen as written.
std::string ReadFile(const std::filesystem::path& path) {
    return base::ReadAllBytes(path);
}

TEST(LoggingFormat, FieldsInOrderWithFixedFormats) {
    struct Case {
        const char* name;
        local_seconds at;
        CalendarDate edition;
        const char* expected;
    };
    // Fields are written as time, status, code and edition date, with zero-padded two-digit parts.
    // Midnight is 00:00:00 of the new day.
    const Case cases[] = {
        {"morning", local_days{kMar9} + 7h + 41min + 5s, kMar8,
         "2025-03-09 07:41:05\tSUCCESS\tXYZ\t2025-03-08"},
        {"midnight", local_days{kMar10}, kMar9, "2025-03-10 00:00:00\tSUCCESS\tXYZ\t2025-03-09"},
        {"last second", local_days{kMar9} + 23h + 59min + 59s, kMar9,
         "2025-03-09 23:59:59\tSUCCESS\tXYZ\t2025-03-09"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Logging::FormatLogLine(c.at, "SUCCESS", "XYZ", c.edition), c.expected) << c.name;
    }
}

TEST(LoggingAppend, NormalisesCodeAndStatusAndCreatesFolders) {
    struct Case {
        const char* code;
        const char* status;
        const char* codeField;
        const char* statusField;
    };
    // Code and status are trimmed and upper-cased, including non-ASCII letters such as é. Blank or
    // ideographic-space-only values become UNKNOWN.
    const Case cases[] = {
        {" xyz ", "success", "XYZ", "SUCCESS"}, {"abc", " Failed\t", "ABC", "FAILED"},
        {"", "", "UNKNOWN", "UNKNOWN"},         {" \t ", "\u3000", "UNKNOWN", "UNKNOWN"},
        {"caf\u00e9", "ok", "CAF\u00c9", "OK"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // The two missing folders above the log must be created by the append.
        auto log = dir.Path() / "Cache" / "nested" / "download.log";
        // Today is read before and after the call, so a write just at midnight still matches one
        // of the two dates.
        auto before = base::Today();
        Logging::AppendDownloadLog(c.code, c.status, kMar8, log.string());
        auto after = base::Today();

        ASSERT_TRUE(std::filesystem::exists(log)) << c.code;
        // One line, ended by the platform's line break (CR LF on Windows).
        auto text = ReadFile(log);
        const std::string lineBreak(base::PlatformText::LineBreak());
        ASSERT_TRUE(text.ends_with(lineBreak)) << text;
        // The only LF is the last byte, so exactly one line was added.
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "exactly one line";
        auto fields = SplitOn(text.substr(0, text.size() - lineBreak.size()), '\t');
        ASSERT_EQ(fields.size(), 4u) << text;
        EXPECT_EQ(fields[1], c.statusField);
        EXPECT_EQ(fields[2], c.codeField);
        EXPECT_EQ(fields[3], "2025-03-08");
        // The time stamp is checked by its 19-character length and separator positions, because
        // its time of day cannot be known.
        ASSERT_EQ(fields[0].size(), 19u);
        auto written = fields[0].substr(0, 10);
        EXPECT_TRUE(written == base::FormatIsoDate(before) || written == base::FormatIsoDate(after))
            << fields[0];
        EXPECT_EQ(fields[0][10], ' ');
        EXPECT_EQ(fields[0][13], ':');
        EXPECT_EQ(fields[0][16], ':');
    }
}

TEST(LoggingAppend, AppendsAfterExistingLinesAndCountsToday) {
    test::TempDir dir;
    auto log = (dir.Path() / "Cache" / "download.log").string();
    // A missing file counts zero rather than failing.
    EXPECT_EQ(Logging::CountLog("XYZ", base::Today(), "SUCCESS", log), 0) << "no file yet";

    Logging::AppendDownloadLog("xyz", "SUCCESS", kMar8, log);
    Logging::AppendDownloadLog("XYZ", "success", kMar9, log);
    Logging::AppendDownloadLog("XYZ", "FAILED", kMar9, log);

    auto lines = SplitOn(ReadFile(log), '\n');
    for (auto& line : lines) {  // each ended by the platform's line break
        // On CR LF platforms each piece still ends with the CR, which is removed before the fields
        // are checked.
        if (base::PlatformText::LineBreak() == "\r\n") {
            ASSERT_TRUE(line.ends_with('\r')) << line;
            line.pop_back();
        }
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].ends_with("\tSUCCESS\tXYZ\t2025-03-08"));
    EXPECT_TRUE(lines[2].ends_with("\tFAILED\tXYZ\t2025-03-09"));
    auto today = base::Today();
    // A run across midnight would split the lines over two days; not worth a flaky test.
    if (lines[0].substr(0, 10) == base::FormatIsoDate(today)) {
        // Code and status are normalised on both append and count, so the lower-case ones still
        // match. An empty status counts every status.
        EXPECT_EQ(Logging::CountLog(" xyz ", today, "SUCCESS", log), 2);
        EXPECT_EQ(Logging::CountLog("XYZ", today, "", log), 3);
    }
}

TEST(LoggingAppend, BlankPathsAndCodesDoNothing) {
    test::TempDir dir;
    auto log = (dir.Path() / "download.log").string();
    Logging::AppendDownloadLog("XYZ", "SUCCESS", kMar8, "");
    Logging::AppendDownloadLog("XYZ", "SUCCESS", kMar8, "  \t");
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

    Logging::AppendDownloadLog("XYZ", "SUCCESS", kMar8, log);
    auto today = base::Today();
    // Blank paths and blank codes count zero, as does a log that was never written.
    EXPECT_EQ(Logging::CountLog("XYZ", today, "SUCCESS", ""), 0);
    EXPECT_EQ(Logging::CountLog("XYZ", today, "SUCCESS", " "), 0);
    EXPECT_EQ(Logging::CountLog("", today, "SUCCESS", log), 0);
    EXPECT_EQ(Logging::CountLog(" ", today, "SUCCESS", log), 0);
    EXPECT_EQ(Logging::CountLog("XYZ", today, "SUCCESS", (dir.Path() / "other.log").string()), 0);
}

TEST(LoggingAppend, InvalidPathGivesUpWithoutRetrying) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string relative;                      // the log path below the folder
        const char* folderMade;                    // made beforehand, if any
        std::vector<std::string> expectedEntries;  // what the folder holds afterwards
    };
    // None of these is an input/output error, so no pauses.
    const Case cases[] = {
        {"a folder where the file should be", "download.log", "download.log", {"download.log"}},
        // A NUL would cut the path short: nothing may land on the shorter one.
        {"NUL in the file name", "download.log\0.txt"s, nullptr, {}},
        {"NUL in the folder part", "Ca\0che/download.log"s, nullptr, {}},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        if (c.folderMade) std::filesystem::create_directory(dir.Path() / c.folderMade);
        const std::string log = dir.Path().string() + "/" + c.relative;
        auto start = steady_clock::now();
        Logging::AppendDownloadLog("XYZ", "SUCCESS", kMar8, log);
        // Staying under 90 ms shows that no retry pause was taken for these failures.
        EXPECT_LT(steady_clock::now() - start, 90ms) << c.name;
        std::vector<std::string> entries;
        // The listing must hold only the folder made beforehand, if any.
        for (const auto& p : dir.ListAll())
            entries.push_back(p.lexically_relative(dir.Path()).string());
        EXPECT_EQ(entries, c.expectedEntries) << c.name;
        EXPECT_EQ(Logging::CountLog("XYZ", base::Today(), "", log), 0) << c.name;
    }
    // Counting never reads the file a NUL-cut path would name.
    test::TempDir dir;
    Logging::AppendDownloadLog("XYZ", "SUCCESS", kMar8, (dir.Path() / "download.log").string());
    const std::string cut = (dir.Path() / "download.log").string() + "\0.txt"s;
    // Appending the NUL and a suffix must not let CountLog read download.log, which exists and
    // holds a line.
    EXPECT_EQ(Logging::CountLog("XYZ", base::Today(), "", cut), 0);
}

TEST(LoggingAppend, FileHeldByAnotherWriterLosesTheLineAfterThreeAttempts) {
    test::TempDir dir;
    auto log = (dir.Path() / "download.log").string();
    Logging::AppendDownloadLog("XYZ", "SUCCESS", kMar8, log);
    const auto original = ReadFile(log);

    std::error_code ec;
    // holder keeps the log open for appending, and both the next append and CountLog fail while it
    // does.
    auto holder = LockedFile::Open(log, LockedFile::Mode::Append, ec);
    ASSERT_FALSE(ec) << ec.message();

    auto start = steady_clock::now();
    Logging::AppendDownloadLog("XYZ", "SUCCESS", kMar9, log);
    auto elapsed = steady_clock::now() - start;
    // Three attempts with two pauses between them take at least twice RetryDelayMilliseconds.
    EXPECT_GE(elapsed, 2 * milliseconds(Logging::RetryDelayMilliseconds));
    EXPECT_EQ(Logging::CountLog("XYZ", base::Today(), "", log), 0) << "reader refused while held";

    holder.Close();
    // After release the log holds only the first line: the refused line was dropped, not queued.
    EXPECT_EQ(ReadFile(log), original);
    Logging::AppendDownloadLog("XYZ", "SUCCESS", kMar9, log);
    // Two pieces after splitting on LF show that the next append succeeds once the file is free.
    EXPECT_EQ(SplitOn(ReadFile(log), '\n').size(), 2u);
}

// Lines written by hand on 2025-03-09 and 2025-03-10 for the counting rules.
const char* const kLogLines[] = {
    "2025-03-09 07:41:05\tSUCCESS\tXYZ\t2025-03-08",         // yesterday's edition today
    "2025-03-09 23:59:59\tSUCCESS\tXYZ\t2025-03-09",         // last second of the day
    "2025-03-10 00:00:00\tSUCCESS\tXYZ\t2025-03-09",         // next day
    "2025-03-09 08:00:00\t success \t xyz \t2025-03-09",     // lower case with blanks
    "2025-03-09 09:00:00\tFAILED\tXYZ\t2025-03-09",          // other status
    "2025-03-09 10:00:00\tSUCCESS\tXYZ",                     // three fields
    "2025-03-09 11:00:00\tSUCCESS\tXYZ\t2025-03-09\textra",  // five fields
    "2025-03-0\tSUCCESS\tXYZ\t2025-03-09",                   // short first field
    "  2025-03-09\tSUCCESS\tXYZ\t2025-03-09",                // date only, blanks before
    "2025-03-09 12:00:00\tSUCCESS\tABC\t2025-03-09",         // other code
    "   ",                                                   // blank
};

TEST(LoggingCount, MatchesStatusCodeAndDayOfWriting) {
    struct Layout {
        const char* name;
        const char* bom;
        const char* lineBreak;
    };
    // The same lines must give equal counts with LF, with CR LF plus a byte-order mark, or with a
    // lone CR.
    const Layout layouts[] = {
        {"LF", "", "\n"}, {"CRLF with BOM", "\xEF\xBB\xBF", "\r\n"}, {"CR", "", "\r"}};
    struct Case {
        const char* code;
        CalendarDate day;
        const char* status;
        int expected;
    };
    // For XYZ on March 9, five lines count with SUCCESS and six with any status, the extra one
    // being the FAILED line. March 10 matches only the midnight line.
    const Case cases[] = {
        {"XYZ", kMar9, "SUCCESS", 5}, {"xyz", kMar9, " success ", 5}, {"XYZ", kMar9, "", 6},
        {"XYZ", kMar9, "  ", 6},      {"XYZ", kMar9, "FAILED", 1},    {"XYZ", kMar10, "SUCCESS", 1},
        {"XYZ", kMar8, "SUCCESS", 0},  // the edition date is never examined
        {"ABC", kMar9, "SUCCESS", 1}, {"NOPE", kMar9, "", 0},
    };
    for (const auto& layout : layouts) {
        test::TempDir dir;
        std::string text = layout.bom;
        for (const char* line : kLogLines) text += std::string(line) + layout.lineBreak;
        auto log = dir.Write("download.log", text).string();
        for (const auto& c : cases) {
            EXPECT_EQ(Logging::CountLog(c.code, c.day, c.status, log), c.expected)
                << layout.name << ": " << c.code << " " << base::FormatIsoDate(c.day) << " '"
                << c.status << "'";
        }
    }
}

TEST(LoggingCount, LastLineWithoutBreakCounts) {
    test::TempDir dir;
    auto log = dir.Write("download.log",
                         "2025-03-09 07:41:05\tSUCCESS\tXYZ\t2025-03-08\n"
                         "2025-03-09 07:42:05\tSUCCESS\tXYZ\t2025-03-09")
                   .string();
    EXPECT_EQ(Logging::CountLog("XYZ", kMar9, "SUCCESS", log), 2);
}

TEST(LoggingCount, FilesWithoutLinesCountNothing) {
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"byte-order mark alone", "\xEF\xBB\xBF"},  // read past the buffer once
        {"byte-order mark and line break", "\xEF\xBB\xBF\r\n"},
        {"line breaks", "\n\r\n\r"},
    };
    // Each text has a byte-order mark or line breaks but no line with fields, so every count is
    // zero.
    for (const auto& c : cases) {
        test::TempDir dir;
        auto log = dir.Write("download.log", c.text).string();
        EXPECT_EQ(Logging::CountLog("XYZ", kMar9, "", log), 0) << c.name;
    }
}

}  // namespace
}  // namespace qv::platform
