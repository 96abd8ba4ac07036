#include "support/PeakMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace qv::test {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// The peak follows what the process touches and keeps it once freed: a
// block larger than the whole peak so far raises the peak by its own size
// at least, above which it stays.
TEST(PeakResidentBytes, RisesWithMemoryTouchedAndStays) {
    const std::uint64_t before = PeakResidentBytes();
    ASSERT_GT(before, 0u);
    const std::uint64_t size = before + 64 * kMiB;
    {
        auto block = std::make_unique<char[]>(size);
        std::memset(block.get(), 1, size);
        // Read back so that the writes are not left out.
        EXPECT_EQ(block[size - 1], 1);
        EXPECT_GE(PeakResidentBytes(), size)
            << "the peak did not grow past a block of " << size / kMiB << " MiB just touched";
    }
    EXPECT_GE(PeakResidentBytes(), size) << "the peak fell when the block was freed";
}

}  // namespace
}  // namespace qv::test
