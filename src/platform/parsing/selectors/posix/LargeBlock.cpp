#include "platform/parsing/selectors/LargeBlock.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <utility>

namespace qv::platform::selectors {

namespace {

// x86-64 and arm64 huge pages; the kernel only backs aligned ranges with them.
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

}  // namespace

LargeBlock::LargeBlock(std::size_t size) {
    // One huge page more, so that the block can start on a boundary; the
    // untouched rest is never backed by memory.
    const std::size_t mappingSize = size + kHugePage;
    void* mapping =
        mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) throw std::bad_alloc();
    mapping_ = mapping;
    mappingSize_ = mappingSize;
    const auto start = reinterpret_cast<std::uintptr_t>(mapping);
    data_ = static_cast<std::byte*>(mapping) + ((kHugePage - start % kHugePage) % kHugePage);
#ifdef MADV_HUGEPAGE
    // Advice only: without transparent huge pages the block works as well.
    madvise(data_, size, MADV_HUGEPAGE);
#endif
}

LargeBlock::LargeBlock(LargeBlock&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)),
      mappingSize_(std::exchange(other.mappingSize_, 0)),
      data_(std::exchange(other.data_, nullptr)) {}

LargeBlock& LargeBlock::operator=(LargeBlock&& other) noexcept {
    if (this != &other) {
        if (mapping_ != nullptr) munmap(mapping_, mappingSize_);
        mapping_ = std::exchange(other.mapping_, nullptr);
        mappingSize_ = std::exchange(other.mappingSize_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

LargeBlock::~LargeBlock() {
    if (mapping_ != nullptr) munmap(mapping_, mappingSize_);
}

}  // namespace qv::platform::selectors
