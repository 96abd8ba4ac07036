/*
 * Serves gumbo's allocation callbacks: Allocate and Release recover the heap from userdata and
 * call Take and Give. Take rounds each size up to a multiple of 8. It serves blocks up to
 * kMaxSmall from slabs that hold one block size each, reusing freed blocks from a list kept per
 * size. Slabs are carved in turn from PageBlock chunks. Larger blocks come from aligned operator
 * new and are recorded in large_. Give tells the two kinds apart by address alignment alone.
 */
#include "platform/parsing/selectors/ParseHeap.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace qv::platform::selectors {

namespace {

// Large blocks start on multiples of the slab size, which no small block does, because each slab's
// first bytes are its header.
constexpr std::align_val_t kLargeAlign{ParseHeap::kSlabSize};

std::uintptr_t Address(const void* block) noexcept {
    return reinterpret_cast<std::uintptr_t>(block);
}

}  // namespace

ParseHeap::~ParseHeap() {
    for (const auto& [block, size] : large_) ::operator delete(block, kLargeAlign);
}

void* ParseHeap::Allocate(void* userdata, std::size_t size) {
    return static_cast<ParseHeap*>(userdata)->Take(size);
}

void ParseHeap::Release(void* userdata, void* block) noexcept {
    if (block != nullptr) static_cast<ParseHeap*>(userdata)->Give(block);
}

void* ParseHeap::Take(std::size_t size) {
    // For example, 13 becomes 16 and 0 becomes 8, so a class index runs from 1 to 512 and every
    // block can hold a free-list pointer.
    size = size == 0 ? kAlign : (size + kAlign - 1) & ~(kAlign - 1);
    if (size > kMaxSmall) return TakeLarge(size);
    SizeClass& sizeClass = classes_[size / kAlign];
    if (sizeClass.free != nullptr) {
        void* block = sizeClass.free;
        // A freed block's first word links to the next free block of its class.
        sizeClass.free = *static_cast<void**>(block);
        return block;
    }
    // When the newest slab has no room for one more block, a new slab replaces it and the old
    // slab's unused tail is left behind.
    if (static_cast<std::size_t>(sizeClass.end - sizeClass.next) < size) NewSlab(sizeClass, size);
    void* block = sizeClass.next;
    sizeClass.next += size;
    carvedBytes_ += size;
    return block;
}

void ParseHeap::Give(void* block) noexcept {
    if (Address(block) % kSlabSize == 0) return GiveLarge(block);
    // Masking the low bits gives the slab's start, whose header holds the block size that picks
    // the free list.
    const auto* slab = reinterpret_cast<const SlabHeader*>(Address(block) & ~(kSlabSize - 1));
    void*& free = classes_[slab->blockSize / kAlign].free;
    *static_cast<void**>(block) = free;
    free = block;
}

[[gnu::noinline]] void ParseHeap::NewSlab(SizeClass& sizeClass, std::size_t blockSize) {
    if (nextSlab_ == slabsEnd_) NewChunk();
    auto* slab = reinterpret_cast<SlabHeader*>(nextSlab_);
    slab->blockSize = blockSize;
    sizeClass.next = nextSlab_ + sizeof(SlabHeader);
    sizeClass.end = nextSlab_ + kSlabSize;
    nextSlab_ += kSlabSize;
}

void ParseHeap::NewChunk() {
    // The sizes run 256 KiB, 512 KiB and so on, stopping at 16 MiB.
    const std::size_t size =
        chunks_.empty() ? kFirstChunkSize : std::min(lastChunkSize_ * 2, kMaxChunkSize);
    // One slab more than the chunk holds, so that its slabs can start on
    // multiples of their size; the part before the first is never touched.
    chunks_.emplace_back(size + kSlabSize);
    lastChunkSize_ = size;
    const base::PageBlock& chunk = chunks_.back();
    // The first slab boundary is rounded up and the end is rounded down, so at least size /
    // kSlabSize slabs fit.
    const std::uintptr_t first = (Address(chunk.Data()) + kSlabSize - 1) & ~(kSlabSize - 1);
    const std::uintptr_t end = Address(chunk.Data() + chunk.Size()) & ~(kSlabSize - 1);
    nextSlab_ = chunk.Data() + (first - Address(chunk.Data()));
    slabsEnd_ = nextSlab_ + (end - first);
}

[[gnu::noinline]] void* ParseHeap::TakeLarge(std::size_t size) {
    void* block = ::operator new(size, kLargeAlign);
    // If recording the block throws, it is freed before rethrowing.
    try {
        large_.emplace(block, size);
    } catch (...) {
        ::operator delete(block, kLargeAlign);
        throw;
    }
    largeBytes_ += size;
    peakBytes_ = std::max(peakBytes_, carvedBytes_ + largeBytes_);
    return block;
}

void ParseHeap::GiveLarge(void* block) noexcept {
    // Only a recorded block lowers largeBytes_.
    if (const auto found = large_.find(block); found != large_.end()) {
        largeBytes_ -= found->second;
        large_.erase(found);
    }
    ::operator delete(block, kLargeAlign);
}

}  // namespace qv::platform::selectors
