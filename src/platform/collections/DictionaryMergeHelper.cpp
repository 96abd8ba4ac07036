/*
 * Merges two optional header maps into a new one by Set-ing the base entries and then the override
 * entries, so a repeated name keeps the later value under the chosen name comparison.
 */
#include "platform/collections/DictionaryMergeHelper.h"

namespace qv::platform {

std::optional<base::HeaderMap> DictionaryMergeHelper::Merge(
    const std::optional<base::HeaderMap>& baseDict,
    const std::optional<base::HeaderMap>& overrideDict, bool ignoreCase) {
    const bool hasBase = baseDict && !baseDict->empty();
    const bool hasOverride = overrideDict && !overrideDict->empty();
    // An absent map and an empty map count alike, so two empty inputs give nullopt rather than an
    // empty map.
    if (!hasBase && !hasOverride) return std::nullopt;

    base::HeaderMap merged(ignoreCase ? base::HeaderMap::NameComparison::IgnoreCase
                                      : base::HeaderMap::NameComparison::Ordinal);
    // The sum of both sizes is an upper bound, since shared names take one entry.
    merged.Reserve((hasBase ? baseDict->size() : 0) + (hasOverride ? overrideDict->size() : 0));
    if (hasBase) {
        for (const auto& [name, value] : *baseDict) merged.Set(name, value);
    }
    if (hasOverride) {
        for (const auto& [name, value] : *overrideDict) merged.Set(name, value);
    }
    return merged;
}

}  // namespace qv::platform
