/*
 * Checks that PageBlock gives a writable block of exactly the size asked for, and that moving a
 * block hands its pointer and size to the target and leaves the source with null data and size 0;
 * a block of size 0 holds no memory.
 */
#include "base/PageBlock.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

namespace qv::base {
namespace {

// Every page of a block holds what was written to it, at each size around
// the large page's (2 MiB), where the block is laid out differently.
TEST(PageBlock, HoldsWhatIsWrittenToEachOfItsPages) {
    constexpr std::size_t kMiB = 1024 * 1024;
    const std::size_t sizes[] = {1, 4096, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 5 * kMiB + 123};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        PageBlock block(size);
        ASSERT_NE(block.Data(), nullptr);
        ASSERT_EQ(block.Size(), size);
        // One byte per 4096-byte page, valued by page number modulo 251 so neighbouring pages
        // differ; for example the byte at 8192 is 2.
        for (std::size_t at = 0; at < size; at += 4096)
            block.Data()[at] = std::byte(at / 4096 % 251);
        block.Data()[size - 1] = std::byte{0x5A};
        // at + 1 < size skips a page start that is also the last byte, as for size 1, because the
        // 0x5A written last has overwritten it.
        for (std::size_t at = 0; at + 1 < size; at += 4096) {
            ASSERT_EQ(block.Data()[at], std::byte(at / 4096 % 251)) << "at " << at;
        }
        EXPECT_EQ(block.Data()[size - 1], std::byte{0x5A});
    }
}

TEST(PageBlock, MovingHandsTheMemoryOverAndAnEmptyBlockHoldsNone) {
    PageBlock first(3 * 1024 * 1024);
    std::byte* const data = first.Data();
    data[0] = std::byte{7};
    PageBlock second(std::move(first));
    EXPECT_EQ(first.Data(), nullptr);
    EXPECT_EQ(first.Size(), 0U);
    EXPECT_EQ(second.Data(), data);
    EXPECT_EQ(second.Data()[0], std::byte{7});
    PageBlock third(4096);
    third = std::move(second);
    EXPECT_EQ(third.Data(), data);
    EXPECT_EQ(third.Size(), 3U * 1024 * 1024);
    const PageBlock empty(0);
    EXPECT_EQ(empty.Data(), nullptr);
    EXPECT_EQ(empty.Size(), 0U);
}

}  // namespace
}  // namespace qv::base
