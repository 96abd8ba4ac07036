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
    static constexpr std::size_t kAlign = alignof(std::max_align_t);

    void* Take(std::size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size == 0) size = kAlign;
        if (size > kBlockSize / 4) {
            blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(size));
            return blocks_.back().get();
        }
        if (size > left_) {
            blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockSize));
            next_ = blocks_.back().get();
            left_ = kBlockSize;
        }
        void* result = next_;
        next_ += size;
        left_ -= size;
        return result;
    }

    std::vector<std::unique_ptr<std::byte[]>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace

struct HtmlDocument::State {
    std::string text;  // gumbo's tree points into it
    Arena arena;
    GumboOutput* output = nullptr;  // lives in the arena
};

HtmlDocument HtmlDocument::Parse(std::string_view html) {
    if (html.size() >= UINT_MAX) throw std::length_error("HTML text is too large to parse.");
    auto state = std::make_unique<State>();
    state->text.assign(html);
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::Allocate;
    options.deallocator = &Arena::Release;
    options.userdata = &state->arena;
    options.max_errors = 0;  // we never read parse errors
    state->output = gumbo_parse_with_options(&options, state->text.data(), state->text.size());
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
