#pragma once

#include <uriparser/UriBase.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace qv::platform {

// uriparser's memory for one resolution. It allocates a record per path
// segment and frees each with its address, some dozen calls a link; here
// the records are carved from one region in turn and all released with the
// arena, so that a resolution costs no allocator calls in the common case
// and no walk of its lists to free them. Frees do nothing, so one
// resolution's memory grows by what uriparser frees and reallocates: a
// small multiple of its records, which UriResolver bounds with the
// reference's length. For one thread at a time.
class UriArena {
  public:
    UriArena() noexcept;
    UriArena(const UriArena&) = delete;
    UriArena& operator=(const UriArena&) = delete;

    // Valid while the arena lives; the memory it gives must not be freed
    // with any other manager.
    UriMemoryManager* Manager() noexcept { return &manager_; }

  private:
    static void* Malloc(UriMemoryManager* memory, std::size_t size) noexcept;
    static void* Calloc(UriMemoryManager* memory, std::size_t count, std::size_t size) noexcept;
    static void* Realloc(UriMemoryManager* memory, void* block, std::size_t size) noexcept;
    static void* ReallocArray(UriMemoryManager* memory, void* block, std::size_t count,
                              std::size_t size) noexcept;
    static void Free(UriMemoryManager* memory, void* block) noexcept;

    void* Take(std::size_t size) noexcept;

    // Records hold pointers and integers; each carries its size before it
    // for Realloc.
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    // A typical address's records fit in the first region, on the stack.
    static constexpr std::size_t kInlineBytes = 4096;
    static constexpr std::size_t kMinBlockBytes = 64 * 1024;

    UriMemoryManager manager_;
    alignas(kAlign) std::byte inline_[kInlineBytes];
    std::byte* next_;
    std::byte* end_;
    std::vector<std::unique_ptr<std::byte[]>> blocks_;
};

}  // namespace qv::platform
