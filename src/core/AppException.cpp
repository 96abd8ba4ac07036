/*
 * Gives three program-ending errors their fixed messages, exit codes and modules. Config errors
 * use codes 10 and 11; the agreement error uses 21.
 */
#include "core/AppException.h"

#include "core/AppConfig.h"

namespace qv::core {

namespace {

// Example: "Missing" gives: Config file "config.enc" is Missing!
std::string ConfigMessage(const char* state) {
    return "Config file \"" + std::string(AppConfig::ConfigEncFileName) + "\" is " + state + "!";
}

}  // namespace

ConfigMissingException::ConfigMissingException()
    : ConfigException(ConfigMessage("Missing"), 10, qv::core::ModuleName::Config) {}

ConfigCorruptException::ConfigCorruptException()
    : ConfigException(ConfigMessage("Broken"), 11, qv::core::ModuleName::Config) {}

AuthAgreementNotSigned::AuthAgreementNotSigned()
    : AuthException("Agreement not confirmed. Exiting...", 21, qv::core::ModuleName::Agreement) {}

}  // namespace qv::core
