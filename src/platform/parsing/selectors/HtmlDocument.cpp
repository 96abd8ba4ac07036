#include "platform/parsing/selectors/HtmlDocument.h"

#include <gumbo.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "platform/parsing/selectors/ParseHeap.h"

namespace qv::platform::selectors {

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
    // Text is read only for whether it is white space (:empty), so the parser
    // may skip the rest of a run of text once that is settled.
    options.skip_settled_text = true;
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

std::size_t HtmlDocument::HeapBytes() const noexcept {
    return state_->heap.PeakBytes();
}

}  // namespace qv::platform::selectors
