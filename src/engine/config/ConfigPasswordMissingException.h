#pragma once

#include "core/AppException.h"

namespace qv::engine {

// No configuration password was supplied at deployment. A configuration
// error (exit code 10, as for a missing configuration), so the program ends
// in order with a message that names the setting.
class ConfigPasswordMissingException : public qv::core::ConfigException {
  public:
    ConfigPasswordMissingException();
};

}  // namespace qv::engine
