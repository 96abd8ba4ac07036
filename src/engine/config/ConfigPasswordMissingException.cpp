/*
 * Builds the missing-password error: a configuration exception under the Config module with code
 * 10 and a fixed message.
 */
#include "engine/config/ConfigPasswordMissingException.h"

#include "core/ModuleName.h"

namespace qv::engine {

ConfigPasswordMissingException::ConfigPasswordMissingException()
    : qv::core::ConfigException(
          "Config password is not set: set the environment variable QV_CONFIG_PASSWORD.", 10,
          qv::core::ModuleName::Config) {}

}  // namespace qv::engine
