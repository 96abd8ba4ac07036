/*
 * Counts the bytes the program's operator new hands out: each block comes from malloc with a
 * header in front that holds the requested size. Because the size is in the header, every form of
 * operator delete, sized or not, can subtract it from the live total. The peak is raised with each
 * allocation, and AllocationCount reads it or resets it.
 */
#include "AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> live{0};
std::atomic<std::size_t> peak{0};

// Each block starts with its size, in a header that keeps the alignment
// malloc gives.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// Where max_align_t's alignment is 16, a 40-byte request takes 56 bytes from malloc and returns
// base plus 16, and live grows by 40, not 56.
void* Take(std::size_t size) {
    void* base = std::malloc(size + kHeader);
    if (base == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(base) = size;
    const std::size_t now = live.fetch_add(size) + size;
    std::size_t high = peak.load();
    // When compare_exchange_weak fails, it loads the current peak into high, so the loop ends once
    // another thread's peak is already at least now or this store wins.
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
    return static_cast<char*>(base) + kHeader;
}

void Give(void* block) noexcept {
    if (block == nullptr) return;
    void* base = static_cast<char*>(block) - kHeader;
    live.fetch_sub(*static_cast<std::size_t*>(base));
    std::free(base);
}

}  // namespace

void* operator new(std::size_t size) {
    return Take(size);
}
void* operator new[](std::size_t size) {
    return Take(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Take(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block) noexcept {
    Give(block);
}
void operator delete[](void* block) noexcept {
    Give(block);
}
void operator delete(void* block, std::size_t) noexcept {
    Give(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Give(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    Give(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Give(block);
}

namespace qv::test {

std::size_t AllocationCount::Live() noexcept {
    return live.load();
}
std::size_t AllocationCount::Peak() noexcept {
    return peak.load();
}
void AllocationCount::ResetPeak() noexcept {
    peak.store(live.load());
}

}  // namespace qv::test
