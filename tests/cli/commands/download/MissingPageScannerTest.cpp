/*
 * Specifies how MissingPageScanner reads page numbers from file paths and lists the pages of an
 * inclusive range that no path carries. As the cases show, the number is the last three characters
 * of the file name without its last extension, parsed as an integer that may hold blanks or a
 * sign. Shorter names, non-numbers and numbers outside the range give nothing, duplicates count
 * once, and the result is ascending. GetMissingPages rejects a start after its end before it looks
 * at a null list.
 */
#include "cli/commands/download/MissingPageScanner.h"

#include <gtest/gtest.h>

#include "base/ArgumentError.h"

namespace qv::cli {
namespace {

using Pages = std::vector<std::int32_t>;
using Paths = std::vector<std::string>;

TEST(MissingPageScanner, ListsThePagesThatNoFileCarries) {
    struct Case {
        const char* name;
        std::int32_t start, end;
        Paths files;
        Pages missing;
    };
    // Traced: in the longer-position case the name ends in 002, giving page 2, so pages 1 and 3 of
    // 1..3 are missing; in TD_page_a1 the last three characters are _a1, which is no number; in
    // /w.001/TD the dot sits in the folder, so the name TD is too short.
    const Case cases[] = {
        {"gaps",
         1,
         5,
         {"/w/TD_20250308001.pdf", "/w/TD_20250308002.pdf", "/w/TD_20250308005.pdf"},
         {3, 4}},
        {"none missing",
         1,
         3,
         {"TD_20250308003.pdf", "TD_20250308001.pdf", "TD_20250308002.jpg"},
         {}},
        {"no files", 1, 4, {}, {1, 2, 3, 4}},
        {"single page range", 2, 2, {"a001.pdf"}, {2}},
        {"duplicates count once", 1, 2, {"x001.pdf", "y001.pdf"}, {2}},
        {"numbers outside the range ignored", 2, 3, {"x001.pdf", "x004.pdf", "x003.pdf"}, {2}},
        {"blank entries skipped", 1, 2, {"", "  ", "x002.pdf"}, {1}},
        {"name shorter than three characters",
         1,
         3,
         {"/w/12.pdf", "/w/3.pdf", "03.pdf"},
         {1, 2, 3}},
        {"exactly three characters", 1, 3, {"/w/002.pdf"}, {1, 3}},
        {"last three of a longer position", 1, 3, {"TD_202503081002.pdf"}, {1, 3}},
        {"not a number at the end", 1, 2, {"TD_page_a1.pdf", "TD_x1x.pdf"}, {1, 2}},
        {"blanks and a sign accepted", 1, 3, {"TD  1.pdf", "TD +2.pdf", "TD 3 .pdf"}, {}},
        {"only the last extension goes", 1, 2, {"TD001.pdf.part", "TD002.tar.gz"}, {1, 2}},
        {"no extension", 1, 1, {"/w/TD001"}, {}},
        {"dot in a folder name", 1, 1, {"/w.001/TD"}, {1}},
        {"name that is only an extension", 1, 1, {"/w/.001"}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is passed by pointer, so a null list can be rejected, as ArgumentErrors checks.
        EXPECT_EQ(MissingPageScanner::GetMissingPages(c.start, c.end, &c.files), c.missing);
    }
}

TEST(MissingPageScanner, PageNumberOfAPath) {
    struct Case {
        const char* path;
        std::optional<std::int32_t> number;
    };
    // The -12 case parses with its sign; in the last case the name without .pdf is two blanks,
    // which is too short to give a number.
    const Case cases[] = {
        {"/tmp/Quirvane/TD/TD_20250308007.pdf", 7},
        {"TD_20250308120.jpg", 120},
        {"TD_20250308-12.pdf", -12},
        {"ab.pdf", std::nullopt},
        {"", std::nullopt},
        {"/w/", std::nullopt},
        {"abc.pdf", std::nullopt},
        {"a1b.pdf", std::nullopt},
        {"  .pdf", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(MissingPageScanner::TryGetPageNumberFromPath(c.path), c.number);
    }
}

TEST(MissingPageScanner, ArgumentErrors) {
    const Paths files{"x001.pdf"};
    // The range error names the start parameter and carries a fixed message.
    try {
        MissingPageScanner::GetMissingPages(3, 2, &files);
        ADD_FAILURE() << "no error";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "start");
        EXPECT_STREQ(e.what(), "Start page cannot be greater than end page.");
    }
    // The range is checked before the list.
    try {
        MissingPageScanner::GetMissingPages(3, 2, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "start");
    }
    try {
        // With a valid range, a null list is reported against filePaths.
        MissingPageScanner::GetMissingPages(1, 2, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const base::ArgumentError& e) {
        EXPECT_EQ(e.ParamName(), "filePaths");
    }
}

}  // namespace
}  // namespace qv::cli
