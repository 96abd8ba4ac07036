// Rows spooled aside come back as they were written, in any order, and
// leave nothing beside the edition.

#include "platform/pdf/SpoolFile.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

#include "support/TempDir.h"

namespace qv::platform {
namespace {

TEST(SpoolFileTest, RowsComeBackInAnyOrderAndTheFileGoes) {
    test::TempDir dir;
    const auto edition = dir / "EDITION_20261215.pdf";
    {
        SpoolFile spool(edition);
        std::string written;
        for (int row = 0; row < 64; ++row) {
            const std::string bytes(1000 + row, static_cast<char>('A' + row % 26));
            spool.Write(bytes.data(), bytes.size());
            written += bytes;
            // Reading between writes sees everything written so far.
            std::string last(bytes.size(), '\0');
            spool.ReadAt(written.size() - bytes.size(), last.data(), last.size());
            ASSERT_EQ(last, bytes) << "row " << row;
        }
        EXPECT_EQ(spool.Size(), written.size());
        for (std::uint64_t at : {std::uint64_t{50'000}, std::uint64_t{0}, std::uint64_t{31'337}}) {
            std::string back(4321, '\0');
            spool.ReadAt(at, back.data(), back.size());
            EXPECT_EQ(back, written.substr(at, back.size())) << "at " << at;
        }
        std::string past(2, '\0');
        EXPECT_THROW(spool.ReadAt(written.size() - 1, past.data(), past.size()), std::system_error);
        EXPECT_EQ(dir.ListAll().size(), 1u);
    }
    EXPECT_TRUE(dir.ListAll().empty());
}

}  // namespace
}  // namespace qv::platform
