#include "core/UrlListBuildContext.h"

#include "base/Text.h"

namespace qv::core {

UrlListBuildContext::List& UrlListBuildContext::GetOrCreateList(
    std::optional<std::string_view> name) {
    std::string key = !name || base::IsBlank(*name) ? std::string("default") : std::string(*name);
    if (auto it = lists_.find(key); it != lists_.end()) return it->second;
    return lists_.emplace(std::move(key), List{}).first->second;
}

}  // namespace qv::core
