#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::engine {

// The password of the encrypted configuration document: a deployment setting.
// The environment variable QV_CONFIG_PASSWORD wins; when it is unset or empty
// the build-time default (CMake cache value QV_CONFIG_PASSWORD) is used. The
// value is never logged or shown.
class ConfigPassword {
  public:
    static constexpr const char* EnvironmentVariable = "QV_CONFIG_PASSWORD";

    // Fixed on the first call that finds a password; until then every call
    // looks again and throws ConfigPasswordMissingException.
    static const std::string& Get();

    // The password given these sources, or nothing when both are empty.
    static std::optional<std::string> Resolve(const char* environmentValue,
                                              std::string_view buildDefault);

    // The build-time default; empty when none was configured.
    static const std::string& BuildDefault();
};

}  // namespace qv::engine
