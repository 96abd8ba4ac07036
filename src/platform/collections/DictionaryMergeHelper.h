#pragma once

#include <optional>

#include "base/HeaderMap.h"

namespace qv::platform {

class DictionaryMergeHelper {
  public:
    DictionaryMergeHelper() = delete;

    // A new map with baseDict's entries, then overrideDict's: a name already
    // present keeps its place and first spelling and takes the later value.
    // Names compare with or without case as ignoreCase says. No map when both
    // inputs are absent or empty.
    static std::optional<base::HeaderMap> Merge(const std::optional<base::HeaderMap>& baseDict,
                                                const std::optional<base::HeaderMap>& overrideDict,
                                                bool ignoreCase);
};

}  // namespace qv::platform
