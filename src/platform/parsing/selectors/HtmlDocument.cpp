#include "platform/parsing/selectors/HtmlDocument.h"

#include <gumbo.h>

#include <climits>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::platform::selectors {

namespace {

// Gumbo allocates a small block per node, attribute and buffer. A bump
// arena makes parsing faster and frees the whole tree at once, without
// gumbo's recursive teardown, which a deeply nested page would overflow.
class Arena {
  public:
    static void* Allocate(void* userdata, std::size_t size) {
        return static_cast<Arena*>(userdata)->Take(size);
    }
    static void Release(void*, void*) noexcept {}

  private:
    static constexpr std::size_t kBlockSize = 1024 * 1024;
    // gumbo's blocks hold pointers, integers and characters only; 8-byte
    // alignment serves them and keeps the arena a sixth smaller than
    // malloc's 16 would (millions of small blocks on a large page).
    static constexpr std::size_t kAlign = alignof(void*);
    static_assert(alignof(std::size_t) <= kAlign);

    void* Take(std::size_t size) {
        size = size == 0 ? kAlign : (size + kAlign - 1) & ~(kAlign - 1);
        if (size > left_) return TakeFromNewBlock(size);
        void* result = next_;
        next_ += size;
        left_ -= size;
        return result;
    }

    [[gnu::noinline]] void* TakeFromNewBlock(std::size_t size) {
        if (size > kBlockSize / 4) {
            blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
            return blocks_.back().get();
        }
        blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockSize));
        next_ = blocks_.back().get() + size;
        left_ = kBlockSize - size;
        return blocks_.back().get();
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace

struct HtmlDocument::State {
    std::string text;  // gumbo's tree points into it, unless the text is borrowed
    Arena arena;
    GumboOutput* output = nullptr;  // lives in the arena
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
    options.allocator = &Arena::Allocate;
    options.deallocator = &Arena::Release;
    options.userdata = &state->arena;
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
