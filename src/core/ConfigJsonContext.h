#pragma once

#include <optional>
#include <string_view>

#include "core/GlobalConfig.h"
#include "core/NewspaperConfig.h"

namespace qv::core {

// The readers of the configuration records. Each takes one JSON text and
// returns the record, or nothing for the literal null; every failure is a
// base::JsonReadError and no partial record is returned.
class ConfigJsonContext {
  public:
    static std::optional<qv::core::GlobalConfig> GlobalConfig(std::string_view json);
    static std::optional<qv::core::NewspaperConfig> NewspaperConfig(std::string_view json);
};

}  // namespace qv::core
