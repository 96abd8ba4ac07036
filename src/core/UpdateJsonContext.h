#pragma once

#include <optional>
#include <string_view>

#include "core/LatestConfigInfo.h"

namespace qv::core {

// The reader of the update document, with the configuration readers' rules.
class UpdateJsonContext {
  public:
    static std::optional<qv::core::LatestConfigInfo> LatestConfigInfo(std::string_view json);
};

}  // namespace qv::core
