#include "base/PageBlock.h"

#include <windows.h>

#include <new>

namespace qv::base {

// Large pages on Windows need a privilege that a user's account lacks, so
// the block is committed in small pages, touched only as it is filled.
PageBlock::PageBlock(std::size_t size) {
    if (size == 0) return;
    void* mapped = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (mapped == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::byte*>(mapped);
    size_ = size;
    mapped_ = mapped;
    mappedSize_ = size;
}

void PageBlock::Release() noexcept {
    if (mapped_ != nullptr) VirtualFree(mapped_, 0, MEM_RELEASE);
    data_ = nullptr;
    size_ = 0;
    mapped_ = nullptr;
    mappedSize_ = 0;
}

}  // namespace qv::base
