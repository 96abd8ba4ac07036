#pragma once

#include "base/CalendarDate.h"
#include "core/ArgsVersionMatchResult.h"
#include "core/NewspaperConfig.h"

namespace qv::core {

// Chooses the argument set valid for an edition date: each set is valid from
// its `version` date up to the day before the next newer one.
class ArgsVersionMatch {
  public:
    // Throws base::ArgumentError when newspaper is null.
    static ArgsVersionMatchResult Match(const NewspaperConfig* newspaper, base::CalendarDate date);
    static ArgsVersionMatchResult Match(const NewspaperConfig* newspaper, base::CalendarDate date,
                                        base::CalendarDate today);
};

}  // namespace qv::core
