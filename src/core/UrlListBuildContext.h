#pragma once

#include <cstddef>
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

    // Records a response (or task) refused for passing a bound: it
    // contributed nothing. The first reason is kept, the others counted.
    void NoteRefusal(std::string reason);
    // The first reason, followed by how many more there were; nothing when
    // nothing was refused.
    std::optional<std::string> RefusalSummary() const;

  private:
    ListMap lists_;
    std::optional<std::string> firstRefusal_;
    std::size_t refusals_ = 0;
};

}  // namespace qv::core
