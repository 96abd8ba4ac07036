/*
 * Finds the configuration password once per process. A non-empty QV_CONFIG_PASSWORD environment
 * value wins; otherwise the build-time default is used, which is stored as hexadecimal text and
 * decoded to bytes on first use. Get keeps the first successful result in a function-local static.
 * Resolve holds the choice between the two sources and can be called on its own with any values.
 */
#include "engine/config/ConfigPassword.h"

#include <cstdlib>

#include "engine/config/ConfigPasswordMissingException.h"

#ifndef QV_CONFIG_PASSWORD_DEFAULT_HEX
#define QV_CONFIG_PASSWORD_DEFAULT_HEX ""
#endif

namespace qv::engine {

namespace {

// Gives the value of one hexadecimal digit in either letter case, or -1 for any other character,
// which DecodeHex treats as invalid.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string DecodeHex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        int high = HexValue(hex[i]);
        int low = HexValue(hex[i + 1]);
        // One bad digit voids the whole default: the empty result makes Resolve treat the build
        // default as absent.
        if (high < 0 || low < 0) return {};
        out += static_cast<char>(high * 16 + low);
    }
    return out;
}

std::string LoadOrThrow() {
    auto password = ConfigPassword::Resolve(std::getenv(ConfigPassword::EnvironmentVariable),
                                            ConfigPassword::BuildDefault());
    if (!password) throw ConfigPasswordMissingException();
    return std::move(*password);
}

}  // namespace

std::optional<std::string> ConfigPassword::Resolve(const char* environmentValue,
                                                   std::string_view buildDefault) {
    // An environment value that is set but empty counts as unset; a non-empty one is used as
    // given, untrimmed.
    if (environmentValue != nullptr && *environmentValue != '\0') return environmentValue;
    if (!buildDefault.empty()) return std::string(buildDefault);
    return std::nullopt;
}

const std::string& ConfigPassword::BuildDefault() {
    // Decoded once, on the first call, and kept for the rest of the process.
    static const std::string value = DecodeHex(QV_CONFIG_PASSWORD_DEFAULT_HEX);
    return value;
}

const std::string& ConfigPassword::Get() {
    // A throwing initialiser leaves the static unset, so a later call looks again.
    static const std::string password = LoadOrThrow();
    return password;
}

}  // namespace qv::engine
