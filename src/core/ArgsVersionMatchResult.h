#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/CalendarDate.h"
#include "core/ArgsConfig.h"

namespace qv::core {

enum class ArgsVersionMatchStatus : std::int32_t {
    Matched = 0,
    NoArgs = 1,
    OutOfValidity = 2,
    FutureDate = 3,
    Invalid = 4,
};

// The argument set chosen for a date, or why none was.
struct ArgsVersionMatchResult {
    std::optional<ArgsConfig> Args;
    std::optional<std::string> Message;
    ArgsVersionMatchStatus Status = ArgsVersionMatchStatus::Matched;
    std::optional<base::CalendarDate> MatchedVersion;
    std::optional<base::CalendarDate> EarliestVersion;
};

}  // namespace qv::core
