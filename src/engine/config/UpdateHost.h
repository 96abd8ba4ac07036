#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::engine {

// The host of the configuration-update endpoint: a deployment setting. The
// environment variable QV_UPDATE_HOST wins; when it is unset or blank the
// build-time default (CMake cache value QV_UPDATE_HOST) is used. A host name
// or address with an optional port; the endpoint is always
// https:// + host + EndpointPath.
class UpdateHost {
  public:
    static constexpr const char* EnvironmentVariable = "QV_UPDATE_HOST";
    static constexpr std::string_view EndpointPath = "/update/newspaper/lastestversion.json";

    // The endpoint's address for the setting as it stands now; absent when
    // no usable host is set.
    static std::optional<std::string> EndpointUrl();

    // The host given these sources, trimmed; absent when both are blank or
    // the chosen one is not a host with an optional port (a path, user or
    // query part would point the request somewhere else).
    static std::optional<std::string> Resolve(const char* environmentValue,
                                              std::string_view buildDefault);

    // A DNS name, IPv4 address or bracketed IPv6 address, then optionally
    // ":" and a port from 1 to 65535.
    static bool IsHostWithOptionalPort(std::string_view text) noexcept;

    // The build-time default; empty when none was configured.
    static std::string_view BuildDefault() noexcept;
};

}  // namespace qv::engine
