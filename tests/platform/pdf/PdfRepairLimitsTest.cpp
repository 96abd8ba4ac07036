#include "platform/pdf/PdfRepair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/pdf/HandMadePdf.h"
#include "platform/pdf/PdfGenerator.h"
#include "platform/pdf/PdfTestTools.h"
#include "support/TempDir.h"
#include "support/TestData.h"
#include "support/TestPlatform.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A one-page PDF whose page holds an array of count integers, with its
// cross-reference offset broken so that only the repair reads it. The
// recovering reader makes an object of each integer, and the rebuild copies
// each once more: the rebuild's memory grows with count.
void WriteDamagedPageOfIntegers(const fs::path& path, std::size_t count) {
    std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Filler [";
    page.reserve(page.size() + 2 * count + 8);
    for (std::size_t i = 0; i < count; ++i) page += "0 ";
    page += "] >>";
    test::WriteHandMadePdf(path, test::OnePageObjects(page));
    std::string bytes = test::ReadFileBytes(path);
    const auto at = bytes.rfind("startxref\n");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, std::string::npos, "startxref\n9\n%%EOF\n");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The rebuild runs in a child held to 384 MiB: a damaged page whose rebuild
// needs less is repaired, one whose rebuild needs more fails and is left as
// it was. Measured in the optimised build, a rebuild takes about 510 bytes an
// integer: 650,000 need about 320 MiB, and past 750,000 the bound is reached.
TEST(PdfRepairLimits, TheRebuildIsHeldToItsMemoryBound) {
    if (test::TestPlatform::UnderAddressSanitizer())
        GTEST_SKIP() << "AddressSanitizer's allocator reserves the address space of its small "
                        "blocks up front, so the repair's child is held to no memory limit "
                        "under it; the memory build runs this test";
    if (test::TestPlatform::UnderWine())
        GTEST_SKIP() << "wine does not enforce a job's process memory limit";
    struct Case {
        const char* name;
        std::size_t integers;
        bool repaired;
    };
    const Case cases[] = {
        {"a rebuild needing about 320 MiB, within the bound of 384 MiB", 650'000, true},
        {"a rebuild needing about 620 MiB, past the bound of 384 MiB", 1'200'000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto pdf = dir / "page.pdf";
        WriteDamagedPageOfIntegers(pdf, c.integers);
        const auto before = test::ReadFileBytes(pdf);
        EXPECT_EQ(PdfRepair::TryRepairInPlace(pdf.string()), c.repaired)
            << (c.repaired ? "refused within the repair's memory bound"
                           : "repaired past the repair's memory bound");
        if (c.repaired) {
            EXPECT_EQ(PdfGenerator::GetPdfPageCount(pdf.string()), 1);
        } else {
            EXPECT_EQ(test::ReadFileBytes(pdf), before);
        }
        EXPECT_EQ(test::FolderEntries(dir.Path()), std::vector<std::string>{"page.pdf"});
    }
}

// qpdf's recovering reader never returns on this file: the rebuild is given
// up when its time bound of 30 seconds passes, not before and not long after
// (the child is polled every few milliseconds).
TEST(PdfRepairLimits, ARebuildThatHangsIsGivenUpAtItsTimeBound) {
    const char* const hangs = "pdf/qpdf-corpus/fuzz/qpdf_extra/69977d.fuzz";
    QV_REQUIRE_TESTDATA(hangs);
    test::TempDir dir;
    const auto pdf = dir / "page.pdf";
    fs::copy_file(test::TestDataDir() / hangs, pdf);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(PdfRepair::TryRepairInPlace(pdf.string()));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, 30s) << "the rebuild was given up before its time bound of 30 s";
    EXPECT_LT(took, 40s) << "the rebuild was given up long after its time bound of 30 s: "
                         << std::chrono::duration_cast<std::chrono::seconds>(took).count() << " s";
}

}  // namespace
}  // namespace qv::platform
