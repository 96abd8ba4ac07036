#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::core {

enum class TextEncoding { Utf8NoBom };

// Every folder and file name of the program, fixed on first use. Only
// LaunchCode is written afterwards, once, by the program entry.
class AppConfig {
  public:
    static constexpr TextEncoding Utf8NoBomEncoding = TextEncoding::Utf8NoBom;
    static constexpr std::string_view ConfigEncFileName = "config.enc";
    static constexpr std::string_view ConfigJsonFileName = "config.json";
    static constexpr std::string_view ConfigMinifiedFileName = "config_minified.json";

    static const std::optional<std::string>& LaunchCode();
    static void SetLaunchCode(std::optional<std::string> code);

    static const std::string& SystemTempDir();
    static const std::string& AppTempDir();
    static const std::string& CacheDir();
    static const std::string& DownloadLogPath();
    static const std::string& ExePath();
    static const std::string& BaseDir();
    static const std::string& DownloadDir();
    static const std::string& ConfigDir();
    static const std::string& SettingsPath();
    static const std::string& ConfigEncPath();
    static const std::string& UserAgreementPath();
    static const std::string& ConfigJsonPath();
    static const std::string& ConfigMinifiedPath();

    // Evaluated at every read: no config.enc yet, but a plain config.json.
    static bool EnableJsonMinifyAndEncrypt();
};

}  // namespace qv::core
