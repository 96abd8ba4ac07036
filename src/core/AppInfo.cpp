/*
 * Builds the notice line on the first call, fixing the year at that moment, and reuses it for the
 * rest of the process.
 */
#include "core/AppInfo.h"

#include "base/CalendarDate.h"

namespace qv::core {

const std::string& AppInfo::NoticeLine() {
    static const std::string line = "Copyright (C) " + std::to_string(base::CurrentYear()) +
                                    " Quirvane. For personal reading only.";
    return line;
}

}  // namespace qv::core
