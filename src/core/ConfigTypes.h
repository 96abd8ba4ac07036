#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/HeaderMap.h"

namespace qv::core {

// Value types of the configuration records. "Absent" is std::nullopt.
using Text = std::optional<std::string>;
using OptionalInt = std::optional<std::int32_t>;
using OptionalBool = std::optional<bool>;
using OptionalHeaderMap = std::optional<base::HeaderMap>;

// A list read from a JSON array: absent when the array is null; a null
// element is kept as an absent entry.
template <typename R>
using RecordList = std::optional<std::vector<std::optional<R>>>;

}  // namespace qv::core
