#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "base/PageBlock.h"

namespace qv::platform::selectors {

// Gumbo allocates a small block per node, attribute and buffer, and frees
// its token buffers and outgrown vectors as it goes. The heap hands out
// small blocks from slabs of one size each and keeps the freed ones in a
// list per size for the next of that size, so that parsing stays fast and
// its memory is about what the tree holds; the tree is freed at once with
// the heap, without gumbo's recursive teardown, which a deeply nested page
// would overflow.
class ParseHeap {
  public:
    ParseHeap() = default;
    ParseHeap(const ParseHeap&) = delete;
    ParseHeap& operator=(const ParseHeap&) = delete;
    ~ParseHeap();

    // gumbo's allocator and deallocator, userdata being the heap.
    static void* Allocate(void* userdata, std::size_t size);
    static void Release(void* userdata, void* block) noexcept;

    // The most memory the heap held at once: the small blocks it handed out
    // (the rest of its chunks is never touched) and its large blocks.
    std::size_t PeakBytes() const noexcept {
        return std::max(peakBytes_, carvedBytes_ + largeBytes_);
    }

    // The slabs come from chunks. The first chunk is small, so that a small
    // page costs little; each next one is twice the last, up to the
    // largest, so that a large page takes few chunks, and those of large
    // pages fill with few page faults.
    static constexpr std::size_t kFirstChunkSize = 256 * 1024;
    static constexpr std::size_t kMaxChunkSize = 16 * 1024 * 1024;
    // A slab starts on a multiple of its size with the size of its blocks,
    // so that a block needs no size of its own (a page's tree is millions
    // of blocks of a few bytes).
    static constexpr std::size_t kSlabSize = 64 * 1024;
    // Blocks up to this size come from the slabs; larger ones (long text,
    // long lists of children) from the system, returned when freed.
    static constexpr std::size_t kMaxSmall = 4096;

  private:
    // gumbo's blocks hold pointers, integers and characters only; 8-byte
    // alignment serves them and keeps the heap smaller than malloc's 16
    // would.
    static constexpr std::size_t kAlign = alignof(void*);

    struct SlabHeader {
        std::size_t blockSize;
        std::size_t unused;
    };
    static_assert(sizeof(SlabHeader) % kAlign == 0);

    struct SizeClass {
        void* free = nullptr;
        std::byte* next = nullptr;  // in the class's newest slab
        std::byte* end = nullptr;
    };

    void* Take(std::size_t size);
    void Give(void* block) noexcept;
    void NewSlab(SizeClass& sizeClass, std::size_t blockSize);
    void NewChunk();
    void* TakeLarge(std::size_t size);
    void GiveLarge(void* block) noexcept;

    std::vector<base::PageBlock> chunks_;
    std::size_t lastChunkSize_ = 0;
    std::byte* nextSlab_ = nullptr;
    std::byte* slabsEnd_ = nullptr;
    std::array<SizeClass, kMaxSmall / kAlign + 1> classes_{};
    // Large blocks, by address, with their sizes. They start on a multiple
    // of the slab size, where no small block does.
    std::unordered_map<void*, std::size_t> large_;
    std::size_t carvedBytes_ = 0;  // small blocks handed out, freed ones kept
    std::size_t largeBytes_ = 0;
    std::size_t peakBytes_ = 0;
};

}  // namespace qv::platform::selectors
