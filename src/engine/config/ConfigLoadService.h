#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/EffectiveConfig.h"

namespace qv::engine {

// Reads the configuration document and builds one newspaper's settings.
class ConfigLoadService {
  public:
    // The whole decrypted document (config.enc when no path is given) as
    // compact JSON. Every failure, a missing file included, is a
    // ConfigCorruptException; only ConfigPasswordMissingException passes as
    // it is, since no other file would cure it.
    static std::string PraseConfigFile(const std::optional<std::string>& path = std::nullopt);

    // The effective settings of the newspaper with this code, with the
    // switches of Settings.txt applied (AppConfig's SettingsPath, or the path
    // given). A blank argument is a base::ArgumentError; a document without
    // the global section or the newspaper's entry, or with a value of the
    // wrong JSON type there, a ConfigLoadError.
    //
    // The document and settings key autoCreateShortcut drives AutoOpen and
    // autoOpen drives AutoCreateShortcut: published configurations rely on
    // this crossing, so it stays.
    static qv::core::EffectiveConfig Load(std::string_view configJson,
                                          std::string_view prodCodeUpper);
    static qv::core::EffectiveConfig Load(std::string_view configJson,
                                          std::string_view prodCodeUpper,
                                          const std::string& settingsPath);

    // Blank gives defaultValue; otherwise, trimmed, "on" true and "off" false
    // in any ASCII letter case; anything else defaultValue.
    static bool ParseOnOff(const std::optional<std::string>& text, bool defaultValue) noexcept;
};

}  // namespace qv::engine
