/*
 * Resolves the configuration-update host and builds the endpoint URL from it. A non-blank
 * QV_UPDATE_HOST environment value wins over the build-time default. The chosen value is trimmed
 * and must be a host name, an IPv4 address or a bracketed IPv6 literal, with an optional port;
 * otherwise there is no endpoint.
 */
#include "engine/config/UpdateHost.h"

#include <cstdlib>

#include "base/Text.h"

#ifndef QV_UPDATE_HOST_DEFAULT
#define QV_UPDATE_HOST_DEFAULT ""
#endif

namespace qv::engine {

namespace {

bool IsAsciiLetterOrDigit(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHexDigit(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Letters, digits, '-', '_' and '.' (names and IPv4 addresses).
bool IsRegName(std::string_view name) noexcept {
    if (name.empty()) return false;
    for (char c : name) {
        if (!IsAsciiLetterOrDigit(c) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

// The inside of "[...]": hex digits, ':' and '.' (an embedded IPv4 tail).
bool IsIpv6Literal(std::string_view address) noexcept {
    if (address.find(':') == std::string_view::npos) return false;
    for (char c : address) {
        if (!IsHexDigit(c) && c != ':' && c != '.') return false;
    }
    return true;
}

bool IsPort(std::string_view port) noexcept {
    // At most five digits are allowed, so the value cannot exceed 99999; the range check then
    // refuses 0 and 65536.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace

bool UpdateHost::IsHostWithOptionalPort(std::string_view text) noexcept {
    std::string_view host = text, port;
    bool hasPort = false;
    if (text.starts_with('[')) {
        auto close = text.find(']');
        if (close == std::string_view::npos) return false;
        // Example: "[::1]:8443" gives host "::1" and port "8443"; "[::1]x" fails because the text
        // after "]" must start with ':'.
        host = text.substr(1, close - 1);
        auto rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            port = rest.substr(1);
            hasPort = true;
        }
        if (!IsIpv6Literal(host)) return false;
    } else {
        // The split is at the first colon: "name:" gives an empty port and fails, and an
        // unbracketed "::1" leaves an empty host and fails.
        auto colon = text.find(':');
        if (colon != std::string_view::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            hasPort = true;
        }
        if (!IsRegName(host)) return false;
    }
    return !hasPort || IsPort(port);
}

std::string_view UpdateHost::BuildDefault() noexcept {
    // The macro is a string literal, so the view stays valid for the whole program.
    return QV_UPDATE_HOST_DEFAULT;
}

std::optional<std::string> UpdateHost::Resolve(const char* environmentValue,
                                               std::string_view buildDefault) {
    std::string_view chosen;
    // A whitespace-only environment value counts as unset and falls through to the build default.
    if (environmentValue != nullptr && !base::IsBlank(environmentValue)) {
        chosen = environmentValue;
    } else if (!base::IsBlank(buildDefault)) {
        chosen = buildDefault;
    } else {
        return std::nullopt;
    }
    chosen = base::Trim(chosen);
    // An invalid chosen value gives nothing; an invalid environment value does not fall back to
    // the build default.
    if (!IsHostWithOptionalPort(chosen)) return std::nullopt;
    return std::string(chosen);
}

std::optional<std::string> UpdateHost::EndpointUrl() {
    auto host = Resolve(std::getenv(EnvironmentVariable), BuildDefault());
    if (!host) return std::nullopt;
    // The host is used exactly as validated, with any port and brackets included.
    return "https://" + *host + std::string(EndpointPath);
}

}  // namespace qv::engine
