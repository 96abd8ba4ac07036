#include "platform/parsing/selectors/ParseHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace qv::platform::selectors {
namespace {

struct Block {
    unsigned char* data;
    std::size_t size;
    unsigned char fill;
};

// Blocks of every kind of size, small ones of a slab, the largest small one,
// large ones past a slab, freed and taken again in between, each keep what
// was written to them: none overlaps another, and a freed block of one size
// serves only its own size.
TEST(ParseHeap, BlocksKeepTheirContentThroughFreesAndReuse) {
    // Thirteen sizes, so that every third block freed meets each of them.
    const std::size_t sizes[] = {0, 1, 5, 8, 13, 16, 104, 128, 4095, 4096, 4097, 9000, 70000};
    ParseHeap heap;
    std::vector<Block> live;
    const auto take = [&heap, &live](std::size_t size, unsigned char fill) {
        auto* data = static_cast<unsigned char*>(ParseHeap::Allocate(&heap, size));
        ASSERT_NE(data, nullptr);
        std::memset(data, fill, size);
        live.push_back({data, size, fill});
    };
    for (int i = 0; i < 4000; ++i) take(sizes[i % std::size(sizes)], static_cast<unsigned char>(i));
    // Every third block freed, then as many taken again with other contents.
    std::vector<Block> kept;
    std::vector<std::size_t> freedSizes;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (i % 3 == 0) {
            ParseHeap::Release(&heap, live[i].data);
            freedSizes.push_back(live[i].size);
        } else {
            kept.push_back(live[i]);
        }
    }
    live = kept;
    for (std::size_t i = 0; i < freedSizes.size(); ++i) {
        take(freedSizes[i], static_cast<unsigned char>(0xA5 ^ i));
    }
    for (const Block& block : live) {
        const unsigned char* begin = block.data;
        const unsigned char* end = begin + block.size;
        const auto* changed =
            std::find_if(begin, end, [&block](unsigned char c) { return c != block.fill; });
        ASSERT_EQ(changed, end) << "a block of " << block.size << " bytes, at "
                                << (changed - begin);
    }
    ParseHeap::Release(&heap, nullptr);  // gumbo may free nothing
}

}  // namespace
}  // namespace qv::platform::selectors
