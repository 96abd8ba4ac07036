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

void Model::PushFormatting(GumboTag tag, const Tag& token) {
    const std::uint32_t id = PushTracked(tag, token.name);
    // At most three equal elements after the last marker; the parser
    // compares the attributes of each element of the same name, one by one
    // with all of the other's.
    int equal = 0;
    std::size_t earliest = 0;
    const std::size_t first = AfterLastMarker();
    work_ += kCompareWork * (formatting_.size() - first + 1);
    for (std::size_t i = formatting_.size(); i-- > first;) {
        if (formatting_[i].tag != tag) continue;
        work_ +=
            kAttributeWork * (formatting_[i].attributeCount * token.attributeCount + 1) +
            kCompareWork * std::min(formatting_[i].attributes.size(), token.attributes.size()) / 8;
        if (formatting_[i].attributes == token.attributes) {
            ++equal;
            earliest = i;
        }
    }
    if (equal >= 3) formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(earliest));
    formatting_.push_back(Entry{false, tag, id, token.attributes, token.attributeCount});
}

void Model::Reconstruct() {
    work_ += ReconstructCheckWork();
    if (formatting_.empty()) return;
    std::size_t first = formatting_.size() - 1;
    if (formatting_[first].marker || open_[formatting_[first].id]) return;
    // Each entry looked at is asked whether it is open.
    while (first > 0 && !formatting_[first - 1].marker && !open_[formatting_[first - 1].id]) {
        --first;
        work_ += kCompareWork;
    }
    for (std::size_t i = first; i < formatting_.size() && !Stopped(); ++i) {
        Entry& entry = formatting_[i];
        // A copy of the element, its attributes copied too.
        entry.id = PushTracked(entry.tag, {});
        NewNode(entry.attributeCount, entry.attributes.size());
        treeBytes_ -= kNodeBytes;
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
    // The parser first looks for the current node in its list from the end:
    // found at once when it is the element the search below finds.
    if (CurrentIs(tag)) {
        const auto entry = LastFormatting(tag);
        work_ += kCompareWork * (entry && formatting_[*entry].id == stack_.back().id
                                     ? formatting_.size() - *entry
                                     : formatting_.size() + 1);
    }
    for (int round = 0; round < 8; ++round) {
        // It looks for the element back to the last marker.
        work_ += kCompareWork * (formatting_.size() - AfterLastMarker() + 1);
        const auto entry = LastFormatting(tag);
        if (!entry) return round > 0;
        const std::uint32_t id = formatting_[*entry].id;
        // It finds the element in its list again, and takes it out, from
        // the end; finds it in its stack from the top, and looks for it in
        // scope.
        work_ += kCompareWork * 3 * (formatting_.size() - *entry) + kScopeStepWork * 2;
        if (!open_[id]) {
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(*entry));
            return true;
        }
        const Position position = positionOf_[id];
        Walk(std::max(position, ScopeTop()));
        work_ += kCompareWork *
                 static_cast<std::size_t>(static_cast<Position>(stack_.size()) - position + 2);
        if (!InScope(position, ScopeTop())) return true;
        const auto& special = categories_[kSpecial];
        const auto block = std::upper_bound(special.begin(), special.end(), position);
        work_ += kCompareWork *
                 static_cast<std::size_t>(
                     (block == special.end() ? static_cast<Position>(stack_.size()) : *block) -
                     position);
        if (block == special.end()) {
            PopTo(position);
            formatting_.erase(formatting_.begin() + static_cast<std::ptrdiff_t>(*entry));
            return true;
        }
        // The element moves to just above the furthest block, as a new
        // element. The parser also drops the other elements between them
        // from the stack; keeping them only makes the estimate deeper.
        // Each element between them is searched for in the stack (from the
        // top) and the list, and taken out of one; the element is taken out
        // of both and put back as a copy.
        const std::size_t between = static_cast<std::size_t>(*block - position);
        const auto above =
            static_cast<std::size_t>(static_cast<Position>(stack_.size()) - position);
        work_ += kAdoptionStepWork * (between + 2) * (3 * (above + 2) + formatting_.size());
        Open clone = stack_[static_cast<std::size_t>(position)];
        NewNode(formatting_[*entry].attributeCount, formatting_[*entry].attributes.size());
        treeBytes_ += kNodeBytes * std::min<std::size_t>(between, 3);
        clone.id = NewId();
        formatting_[*entry].id = clone.id;
        Rearrange(position, *block, clone);
    }
    return true;
}
}  // namespace qv::platform::selectors::nesting
