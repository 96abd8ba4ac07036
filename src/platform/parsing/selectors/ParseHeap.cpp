#include "platform/parsing/selectors/ParseHeap.h"

#include <algorithm>

namespace qv::platform::selectors {

namespace {

std::size_t& SizeOf(void* block) noexcept {
    return *reinterpret_cast<std::size_t*>(static_cast<std::byte*>(block) - sizeof(std::size_t));
}

}  // namespace

ParseHeap::~ParseHeap() {
    while (large_ != nullptr) {
        LargeHeader* next = large_->next;
        delete[] reinterpret_cast<std::byte*>(large_);
        large_ = next;
    }
}

void* ParseHeap::Allocate(void* userdata, std::size_t size) {
    return static_cast<ParseHeap*>(userdata)->Take(size);
}

void ParseHeap::Release(void* userdata, void* block) noexcept {
    if (block != nullptr) static_cast<ParseHeap*>(userdata)->Give(block);
}

void* ParseHeap::Take(std::size_t size) {
    size = size == 0 ? kAlign : (size + kAlign - 1) & ~(kAlign - 1);
    if (size > kMaxSmall) return TakeLarge(size);
    void*& free = free_[size / kAlign];
    if (free != nullptr) {
        void* block = free;
        free = *static_cast<void**>(block);
        return block;
    }
    const std::size_t needed = size + sizeof(std::size_t);
    if (needed > left_) NewChunk();
    std::byte* block = next_ + sizeof(std::size_t);
    next_ += needed;
    left_ -= needed;
    SizeOf(block) = size;
    return block;
}

void ParseHeap::Give(void* block) noexcept {
    const std::size_t size = SizeOf(block);
    if (size > kMaxSmall) return GiveLarge(block);
    void*& free = free_[size / kAlign];
    *static_cast<void**>(block) = free;
    free = block;
}

[[gnu::noinline]] void ParseHeap::NewChunk() {
    const std::size_t size =
        chunks_.empty() ? kFirstChunkSize : std::min(chunks_.back().Size() * 2, kMaxChunkSize);
    chunks_.emplace_back(size);
    next_ = chunks_.back().Data();
    left_ = size;
}

[[gnu::noinline]] void* ParseHeap::TakeLarge(std::size_t size) {
    auto* header = reinterpret_cast<LargeHeader*>(new std::byte[sizeof(LargeHeader) + size]);
    header->previous = nullptr;
    header->next = large_;
    header->size = size;
    if (large_ != nullptr) large_->previous = header;
    large_ = header;
    return header + 1;
}

void ParseHeap::GiveLarge(void* block) noexcept {
    LargeHeader* header = static_cast<LargeHeader*>(block) - 1;
    if (header->previous != nullptr) header->previous->next = header->next;
    if (header->next != nullptr) header->next->previous = header->previous;
    if (large_ == header) large_ = header->next;
    delete[] reinterpret_cast<std::byte*>(header);
}

}  // namespace qv::platform::selectors
