#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/CaseInsensitive.h"

namespace qv::core {

// The working state of one URL-list build: named address lists (names
// compared ignoring case; a blank name means "default") and the current key.
class UrlListBuildContext {
  public:
    using List = std::vector<std::string>;
    using ListMap =
        std::unordered_map<std::string, List, base::IgnoreCaseHash, base::IgnoreCaseEqual>;

    // The list stored under name; created empty on first use. References stay
    // valid as further lists are added.
    List& GetOrCreateList(std::optional<std::string_view> name);

    const ListMap& Lists() const noexcept { return lists_; }
    ListMap& Lists() noexcept { return lists_; }

    std::optional<std::string> Key;

  private:
    ListMap lists_;
};

}  // namespace qv::core
