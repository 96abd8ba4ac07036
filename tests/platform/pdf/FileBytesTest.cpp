/*
 * Checks ReadFileBytes against a size limit: it returns the whole file at or below the limit, and
 * null above it, for a missing path or for a folder.
 */
#include "platform/pdf/FileBytes.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TempDir.h"

namespace qv::platform {
namespace {

std::string Text(const std::shared_ptr<Buffer>& bytes) {
    return {reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize()};
}

TEST(FileBytesTest, ReadsAFileUpToTheLimitAndNothingLarger) {
    test::TempDir dir;
    auto path = dir.Write("page.pdf", "0123456789").string();
    struct Case {
        std::uint64_t limit;
        bool read;
    };
    // For the ten-byte file, limits 11 and 10 read it while 9 and 0 do not, so the limit is
    // inclusive.
    for (auto c : {Case{11, true}, Case{10, true}, Case{9, false}, Case{0, false}}) {
        SCOPED_TRACE(c.limit);
        auto bytes = ReadFileBytes(path, c.limit);
        ASSERT_EQ(bytes != nullptr, c.read);
        if (c.read) {
            EXPECT_EQ(Text(bytes), "0123456789");
        }
    }
    // An empty file at limit 0 reads as an empty buffer, not as null.
    EXPECT_EQ(Text(ReadFileBytes(dir.Write("empty.pdf", "").string(), 0)), "");
    EXPECT_EQ(ReadFileBytes((dir / "missing.pdf").string(), 100), nullptr);
    EXPECT_EQ(ReadFileBytes(dir.Path().string(), 100), nullptr);  // a folder
}

}  // namespace
}  // namespace qv::platform
