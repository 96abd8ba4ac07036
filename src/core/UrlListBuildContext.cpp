/*
 * Keeps the named address lists of one URL-list build and tallies refused responses into a
 * one-line summary.
 */
#include "core/UrlListBuildContext.h"

#include "base/Text.h"

namespace qv::core {

UrlListBuildContext::List& UrlListBuildContext::GetOrCreateList(
    std::optional<std::string_view> name) {
    // Absent or blank names share the "default" list; other names match ignoring case.
    std::string key = !name || base::IsBlank(*name) ? std::string("default") : std::string(*name);
    if (auto it = lists_.find(key); it != lists_.end()) return it->second;
    return lists_.emplace(std::move(key), List{}).first->second;
}

void UrlListBuildContext::NoteRefusal(std::string reason) {
    if (!firstRefusal_) firstRefusal_ = std::move(reason);
    ++refusals_;
}

std::optional<std::string> UrlListBuildContext::RefusalSummary() const {
    if (!firstRefusal_) return std::nullopt;
    // With three refusals the summary is the first reason followed by " (2 more were refused.)";
    // with two it ends in "1 more was refused.)".
    if (refusals_ == 1) return firstRefusal_;
    return *firstRefusal_ + " (" + base::FormatInteger(static_cast<long long>(refusals_ - 1)) +
           (refusals_ == 2 ? " more was refused.)" : " more were refused.)");
}

}  // namespace qv::core
