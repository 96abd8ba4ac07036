#include "platform/parsing/selectors/HtmlDocument.h"

#include <gumbo.h>

#include <array>
#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::platform::selectors {

namespace {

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
    ~ParseHeap() {
        while (large_ != nullptr) {
            LargeHeader* next = large_->next;
            delete[] reinterpret_cast<std::byte*>(large_);
            large_ = next;
        }
    }

    static void* Allocate(void* userdata, std::size_t size) {
        return static_cast<ParseHeap*>(userdata)->Take(size);
    }
    static void Release(void* userdata, void* block) noexcept {
        if (block != nullptr) static_cast<ParseHeap*>(userdata)->Give(block);
    }

  private:
    static constexpr std::size_t kChunkSize = 1024 * 1024;
    // gumbo's blocks hold pointers, integers and characters only; 8-byte
    // alignment serves them and keeps the heap smaller than malloc's 16
    // would (millions of small blocks on a large page).
    static constexpr std::size_t kAlign = alignof(void*);
    static_assert(alignof(std::size_t) <= kAlign);
    // Blocks up to this size come from the chunks; larger ones (long text,
    // long lists of children) from the system, returned when freed.
    static constexpr std::size_t kMaxSmall = 4096;

    // Each block is preceded by its size.
    struct LargeHeader {
        LargeHeader* previous;
        LargeHeader* next;
        std::size_t unused;
        std::size_t size;
    };
    static_assert(sizeof(LargeHeader) % 16 == 0);

    static std::size_t& SizeOf(void* block) noexcept {
        return *reinterpret_cast<std::size_t*>(static_cast<std::byte*>(block) -
                                               sizeof(std::size_t));
    }

    void* Take(std::size_t size) {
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

    void Give(void* block) noexcept {
        const std::size_t size = SizeOf(block);
        if (size > kMaxSmall) return GiveLarge(block);
        void*& free = free_[size / kAlign];
        *static_cast<void**>(block) = free;
        free = block;
    }

    [[gnu::noinline]] void NewChunk() {
        chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kChunkSize));
        next_ = chunks_.back().get();
        left_ = kChunkSize;
    }

    [[gnu::noinline]] void* TakeLarge(std::size_t size) {
        auto* header = reinterpret_cast<LargeHeader*>(new std::byte[sizeof(LargeHeader) + size]);
        header->previous = nullptr;
        header->next = large_;
        header->size = size;
        if (large_ != nullptr) large_->previous = header;
        large_ = header;
        return header + 1;
    }

    void GiveLarge(void* block) noexcept {
        LargeHeader* header = static_cast<LargeHeader*>(block) - 1;
        if (header->previous != nullptr) header->previous->next = header->next;
        if (header->next != nullptr) header->next->previous = header->previous;
        if (large_ == header) large_ = header->next;
        delete[] reinterpret_cast<std::byte*>(header);
    }

    std::vector<std::unique_ptr<std::byte[]>> chunks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
    std::array<void*, kMaxSmall / kAlign + 1> free_{};
    LargeHeader* large_ = nullptr;
};

}  // namespace

struct HtmlDocument::State {
    std::string text;  // gumbo's tree points into it, unless the text is borrowed
    ParseHeap heap;
    GumboOutput* output = nullptr;  // lives in the heap
};

HtmlDocument HtmlDocument::Parse(std::string_view html) {
    if (html.size() >= UINT_MAX) throw std::length_error("HTML text is too large to parse.");
    auto state = std::make_unique<State>();
    state->text.assign(html);
    const std::string_view text = state->text;
    return ParseInto(std::move(state), text);
}

HtmlDocument HtmlDocument::ParseBorrowed(std::string_view html) {
    return ParseInto(std::make_unique<State>(), html);
}

HtmlDocument HtmlDocument::ParseInto(std::unique_ptr<State> state, std::string_view html) {
    if (html.size() >= UINT_MAX) throw std::length_error("HTML text is too large to parse.");
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &ParseHeap::Allocate;
    options.deallocator = &ParseHeap::Release;
    options.userdata = &state->heap;
    options.max_errors = 0;  // we never read parse errors
    state->output = gumbo_parse_with_options(&options, html.data(), html.size());
    if (state->output == nullptr) throw std::runtime_error("The HTML parser failed.");
    return HtmlDocument(std::move(state));
}

HtmlDocument::HtmlDocument(std::unique_ptr<State> state) noexcept : state_(std::move(state)) {}
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

const GumboInternalNode* HtmlDocument::DocumentNode() const noexcept {
    return state_->output->document;
}

Element HtmlDocument::DocumentElement() const noexcept {
    return Element(state_->output->root);
}

}  // namespace qv::platform::selectors
