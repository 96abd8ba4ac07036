#include "platform/parsing/selectors/nesting/Model.h"

namespace qv::platform::selectors::nesting {

void Model::ClearToLastMarker() {
    while (!formatting_.empty()) {
        const bool marker = formatting_.back().marker;
        formatting_.pop_back();
        if (marker) return;
    }
}

std::size_t Model::AfterLastMarker() const noexcept {
    for (std::size_t i = formatting_.size(); i-- > 0;) {
        if (formatting_[i].marker) return i + 1;
    }
    return 0;
}

void Model::PushFormatting(GumboTag tag, std::string_view name, std::string_view attributes) {
    const std::uint32_t id = PushTracked(tag, name, attributes);
    // At most three equal elements after the last marker.
    int equal = 0;
    std::size_t earliest = 0;
    const std::size_t first = AfterLastMarker();
    for (std::size_t i = formatting_.size(); i-- > first;) {
        if (formatting_[i].tag == tag && formatting_[i].attributes == attributes) {
            ++equal;
            earliest = i;
        }
    }
    if (equal >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
    formatting_.push_back(Entry{false, tag, id, attributes});
}

void Model::Reconstruct() {
    if (formatting_.empty()) return;
    std::size_t first = formatting_.size() - 1;
    if (formatting_[first].marker || open_[formatting_[first].id]) return;
    while (first > 0 && !formatting_[first - 1].marker && !open_[formatting_[first - 1].id]) {
        --first;
    }
    for (std::size_t i = first; i < formatting_.size() && !Stopped(); ++i) {
        Entry& entry = formatting_[i];
        entry.id = PushTracked(entry.tag, {}, entry.attributes);
        if (++reopened_ > reopenLimit_) reopensTooOften_ = true;
    }
}

std::optional<std::size_t> Model::LastFormatting(GumboTag tag) const noexcept {
    for (std::size_t i = formatting_.size(); i-- > 0;) {
        if (formatting_[i].marker) break;
        if (formatting_[i].tag == tag) return i;
    }
    return std::nullopt;
}

bool Model::AdoptionAgency(GumboTag tag) {
    for (int round = 0; round < 8; ++round) {
        const auto entry = LastFormatting(tag);
        if (!entry) return round > 0;
        const std::uint32_t id = formatting_[*entry].id;
        if (!open_[id]) {
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(*entry));
            return true;
        }
        const Position position = positionOf_[id];
        if (!InScope(position, ScopeTop())) return true;
        const auto& special = categories_[kSpecial];
        const auto block = std::upper_bound(special.begin(), special.end(), position);
        if (block == special.end()) {
            PopTo(position);
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(*entry));
            return true;
        }
        // The element moves to just above the furthest block, as a new
        // element. The parser also drops the other elements between them
        // from the stack; keeping them only makes the estimate deeper.
        Open clone = stack_[static_cast<std::size_t>(position)];
        clone.id = NewId();
        formatting_[*entry].id = clone.id;
        Rearrange(position, *block, clone);
    }
    return true;
}
}  // namespace qv::platform::selectors::nesting
