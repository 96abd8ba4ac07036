#pragma once

#include <string_view>

#include "base/JsonValue.h"

namespace qv::base {

// Parses a whole JSON text: line and block comments skipped, trailing commas
// allowed, at most 64 levels of nesting, exactly one value. Throws JsonReadError.
JsonValue ParseJson(std::string_view text);

inline constexpr std::size_t kJsonMaxDepth = 64;

}  // namespace qv::base
