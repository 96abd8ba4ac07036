#include "base/PageBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace qv::base {

namespace {

// Transparent huge pages on x86-64 and arm64 with 4 KiB pages.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;

}  // namespace

PageBlock::PageBlock(std::size_t size) {
    if (size == 0) return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (size > SIZE_MAX - 2 * kLargePage) throw std::bad_alloc();
    const std::size_t rounded = (size + page - 1) / page * page;
    // Large pages must start on a large page's boundary: map one large page
    // more, then hand back the ends outside the aligned block.
    const bool large = size >= kLargePage;
    const std::size_t asked = large ? rounded + kLargePage : rounded;
    void* mapped = mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<std::byte*>(mapped);
    if (large) {
        const auto at = reinterpret_cast<std::uintptr_t>(start);
        const std::size_t head = ((at + kLargePage - 1) & ~(kLargePage - 1)) - at;
        if (head > 0) munmap(start, head);
        const std::size_t tail = asked - head - rounded;
        if (tail > 0) munmap(start + head + rounded, tail);
        start += head;
        // Only the whole large pages within the size: a large page at the
        // end would hold more than was asked for. Advice only: where large
        // pages are off, the block works with small ones.
        madvise(start, size / kLargePage * kLargePage, MADV_HUGEPAGE);
    }
    data_ = start;
    size_ = size;
    mapped_ = start;
    mappedSize_ = rounded;
}

void PageBlock::Release() noexcept {
    if (mapped_ != nullptr) munmap(mapped_, mappedSize_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = nullptr;
    mappedSize_ = 0;
}

}  // namespace qv::base
