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

// The heap's peak is what the estimate of a tree is held to: every small
// block handed out (a freed one is kept for the next of its size) and the
// large blocks held at once, a large block freed before the next taken
// counted once.
TEST(ParseHeap, PeakCountsSmallBlocksKeptAndLargeBlocksHeldTogether) {
    struct Step {
        std::size_t take;  // bytes, or 0 to free the block taken last
        std::size_t peak;  // the peak after the step
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"small blocks rounded to 8 bytes", {{1, 8}, {13, 24}, {4096, 4120}}},
        {"a small block freed and taken again", {{64, 64}, {0, 64}, {64, 64}, {64, 128}}},
        {"large blocks held together", {{4097, 4104}, {70000, 74104}}},
        {"a large block freed before the next",
         {{70000, 70000}, {0, 70000}, {9000, 70000}, {65000, 74000}}},
        {"small blocks beside large ones",
         {{8, 8}, {5000, 5008}, {0, 5008}, {16, 5008}, {6000, 6024}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParseHeap heap;
        std::vector<void*> taken;
        for (const Step& step : c.steps) {
            if (step.take == 0) {
                ParseHeap::Release(&heap, taken.back());
                taken.pop_back();
            } else {
                taken.push_back(ParseHeap::Allocate(&heap, step.take));
            }
            EXPECT_EQ(heap.PeakBytes(), step.peak) << "after taking " << step.take;
        }
    }
}

}  // namespace
}  // namespace qv::platform::selectors
