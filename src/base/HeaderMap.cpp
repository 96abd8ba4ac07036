/*
 * Keeps header entries in one vector searched linearly, with SameName choosing case-sensitive or
 * case-insensitive matching for every lookup.
 */
#include "base/HeaderMap.h"

#include <algorithm>

#include "base/Text.h"

namespace qv::base {

HeaderMap::HeaderMap(std::initializer_list<Entry> entries) {
    // Goes through Set, so a repeated name in the list keeps its first spelling and its last
    // value.
    for (const auto& [name, value] : entries) Set(name, value);
}

bool HeaderMap::SameName(std::string_view a, std::string_view b) const noexcept {
    return comparison_ == NameComparison::Ordinal ? a == b : EqualsIgnoreCase(a, b);
}

void HeaderMap::Set(std::string_view name, std::string value) {
    for (auto& entry : entries_) {
        if (SameName(entry.first, name)) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::string(name), std::move(value));
}

// Removes only the first match; since entries are only added through Set, no name appears twice.
bool HeaderMap::Remove(std::string_view name) {
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const Entry& e) { return SameName(e.first, name); });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

const std::string* HeaderMap::Find(std::string_view name) const noexcept {
    for (const auto& entry : entries_) {
        if (SameName(entry.first, name)) return &entry.second;
    }
    return nullptr;
}

}  // namespace qv::base
