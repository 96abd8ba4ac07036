/*
 * Serves uriparser's allocation callbacks from the arena. Each allocation is carved from the
 * current region, with its requested size stored in a header just before it. A new region is taken
 * from the heap when the current one runs out, and frees do nothing. The callbacks find their
 * arena through the manager's userData, which the constructor sets to this.
 */
#include "platform/parsing/UriArena.h"

#include <cstring>
#include <new>

namespace qv::platform {

namespace {

// The header is one maximal alignment wide, so the block after it stays aligned.
constexpr std::size_t kHeader = alignof(std::max_align_t);

std::size_t& SizeOf(void* block) noexcept {
    return *reinterpret_cast<std::size_t*>(static_cast<std::byte*>(block) - kHeader);
}

UriArena& ArenaOf(UriMemoryManager* memory) noexcept {
    return *static_cast<UriArena*>(memory->userData);
}

}  // namespace

UriArena::UriArena() noexcept
    : manager_{&Malloc, &Calloc, &Realloc, &ReallocArray, &Free, this},
      next_(inline_),
      end_(inline_ + kInlineBytes) {}

void* UriArena::Take(std::size_t size) noexcept {
    // Keeps the rounding and header arithmetic below from wrapping.
    if (size > SIZE_MAX / 2) return nullptr;
    // The size is rounded up to kAlign and the header added. With a 16-byte alignment, 20 bytes
    // need 16 + 32 = 48.
    const std::size_t needed = kHeader + (size + kAlign - 1) / kAlign * kAlign;
    if (static_cast<std::size_t>(end_ - next_) < needed) {
        // The rest of the current region is abandoned. A request larger than kMinBlockBytes gets a
        // region of exactly its size.
        const std::size_t blockSize = needed > kMinBlockBytes ? needed : kMinBlockBytes;
        // uriparser reports a refused allocation as its own error.
        try {
            blocks_.push_back(
                std::unique_ptr<std::byte[]>(new (std::nothrow) std::byte[blockSize]));
        } catch (...) {
            return nullptr;
        }
        if (blocks_.back() == nullptr) return nullptr;
        next_ = blocks_.back().get();
        end_ = next_ + blockSize;
    }
    std::byte* block = next_ + kHeader;
    next_ += needed;
    SizeOf(block) = size;
    return block;
}

void* UriArena::Malloc(UriMemoryManager* memory, std::size_t size) noexcept {
    return ArenaOf(memory).Take(size);
}

void* UriArena::Calloc(UriMemoryManager* memory, std::size_t count, std::size_t size) noexcept {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    void* block = ArenaOf(memory).Take(count * size);
    if (block != nullptr) std::memset(block, 0, count * size);
    return block;
}

void* UriArena::Realloc(UriMemoryManager* memory, void* block, std::size_t size) noexcept {
    // A block already large enough is returned as it is, including when shrinking. A null block
    // makes this a plain allocation.
    if (block != nullptr && SizeOf(block) >= size) return block;
    void* grown = ArenaOf(memory).Take(size);
    if (grown != nullptr && block != nullptr) std::memcpy(grown, block, SizeOf(block));
    return grown;
}

void* UriArena::ReallocArray(UriMemoryManager* memory, void* block, std::size_t count,
                             std::size_t size) noexcept {
    if (size != 0 && count > SIZE_MAX / size) return nullptr;
    return Realloc(memory, block, count * size);
}

// Nothing is released until the arena itself is destroyed.
void UriArena::Free(UriMemoryManager*, void*) noexcept {}

}  // namespace qv::platform
