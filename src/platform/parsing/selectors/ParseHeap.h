#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "base/PageBlock.h"

namespace qv::platform::selectors {

// Gumbo allocates a small block per node, attribute and buffer, and frees
// its token buffers and outgrown vectors as it goes. The heap hands out
// small blocks from large chunks and keeps the freed ones in a list per size
// for the next of that size, so that parsing stays fast and its memory is
// about what the tree holds; the tree is freed at once with the heap,
// without gumbo's recursive teardown, which a deeply nested page would
// overflow.
class ParseHeap {
  public:
    ParseHeap() = default;
    ParseHeap(const ParseHeap&) = delete;
    ParseHeap& operator=(const ParseHeap&) = delete;
    ~ParseHeap();

    // gumbo's allocator and deallocator, userdata being the heap.
    static void* Allocate(void* userdata, std::size_t size);
    static void Release(void* userdata, void* block) noexcept;

    // The first chunk is small, so that a small page costs little; each next
    // one is twice the last, up to the largest, so that a large page takes
    // few chunks, and those of large pages fill with few page faults.
    static constexpr std::size_t kFirstChunkSize = 256 * 1024;
    static constexpr std::size_t kMaxChunkSize = 16 * 1024 * 1024;
    // Blocks up to this size come from the chunks; larger ones (long text,
    // long lists of children) from the system, returned when freed.
    static constexpr std::size_t kMaxSmall = 4096;

  private:
    // gumbo's blocks hold pointers, integers and characters only; 8-byte
    // alignment serves them and keeps the heap smaller than malloc's 16
    // would (millions of small blocks on a large page).
    static constexpr std::size_t kAlign = alignof(void*);
    static_assert(alignof(std::size_t) <= kAlign);

    // Each block is preceded by its size.
    struct LargeHeader {
        LargeHeader* previous;
        LargeHeader* next;
        std::size_t unused;
        std::size_t size;
    };
    static_assert(sizeof(LargeHeader) % 16 == 0);

    void* Take(std::size_t size);
    void Give(void* block) noexcept;
    void NewChunk();
    void* TakeLarge(std::size_t size);
    void GiveLarge(void* block) noexcept;

    std::vector<base::PageBlock> chunks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::array<void*, kMaxSmall / kAlign + 1> free_{};
    LargeHeader* large_ = nullptr;
};

}  // namespace qv::platform::selectors
