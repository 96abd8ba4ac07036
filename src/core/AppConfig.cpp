/*
 * Builds every folder and file path of the program once, from two roots: the system temporary
 * folder and the program's base folder. Paths holds them all, and P() creates its single instance
 * on first call as a function-local static. Each AppConfig getter then returns a reference into
 * that instance. The same pattern holds the launch code, which stays unset until SetLaunchCode is
 * called. EnableJsonMinifyAndEncrypt checks the disk again on every call instead of caching.
 */
#include "core/AppConfig.h"

#include <filesystem>
#include <system_error>

#include "base/Text.h"
#include "core/AppPathService.h"

namespace qv::core {

namespace {

std::string Join(const std::string& dir, std::string_view name) {
    return (std::filesystem::path(dir) / name).string();
}

// Members are initialised in declaration order and each later path is joined onto an earlier one,
// so moving a member above the one it reads would make it join onto an empty string.
struct Paths {
    std::string systemTempDir = AppPathService::SystemTempDir();
    std::string appTempDir = Join(systemTempDir, "Quirvane");
    std::string cacheDir = Join(appTempDir, "Cache");
    std::string downloadLogPath = Join(cacheDir, "download.log");
    std::string exePath = ComputeExePath();
    std::string baseDir = AppPathService::BaseDir();
    std::string downloadDir = Join(baseDir, "QVDownloads");
    std::string configDir = Join(baseDir, "Config");
    std::string settingsPath = Join(configDir, "Settings.txt");
    std::string configEncPath = Join(configDir, AppConfig::ConfigEncFileName);
    std::string userAgreementPath = Join(configDir, "UserAgreement.txt");
    std::string configJsonPath = Join(configDir, AppConfig::ConfigJsonFileName);
    std::string configMinifiedPath = Join(configDir, AppConfig::ConfigMinifiedFileName);

    // Prefers the process path; otherwise joins the base folder and the application name, using an
    // empty string for whichever is absent.
    static std::string ComputeExePath() {
        const auto& platform = base::PlatformFolders::System();
        if (auto exe = platform.processPath()) return *exe;
        return Join(platform.applicationBaseFolder().value_or(""),
                    platform.applicationName().value_or(""));
    }
};

const Paths& P() {
    static const Paths paths;
    return paths;
}

std::optional<std::string>& LaunchCodeSlot() {
    static std::optional<std::string> code;
    return code;
}

// The error_code overload turns a missing or unreadable path into false instead of an exception; a
// directory also gives false.
bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

const std::optional<std::string>& AppConfig::LaunchCode() {
    return LaunchCodeSlot();
}
void AppConfig::SetLaunchCode(std::optional<std::string> code) {
    LaunchCodeSlot() = std::move(code);
}

const std::string& AppConfig::SystemTempDir() {
    return P().systemTempDir;
}
const std::string& AppConfig::AppTempDir() {
    return P().appTempDir;
}
const std::string& AppConfig::CacheDir() {
    return P().cacheDir;
}
const std::string& AppConfig::DownloadLogPath() {
    return P().downloadLogPath;
}
const std::string& AppConfig::ExePath() {
    return P().exePath;
}
const std::string& AppConfig::BaseDir() {
    return P().baseDir;
}
const std::string& AppConfig::DownloadDir() {
    return P().downloadDir;
}
const std::string& AppConfig::ConfigDir() {
    return P().configDir;
}
const std::string& AppConfig::SettingsPath() {
    return P().settingsPath;
}
const std::string& AppConfig::ConfigEncPath() {
    return P().configEncPath;
}
const std::string& AppConfig::UserAgreementPath() {
    return P().userAgreementPath;
}
const std::string& AppConfig::ConfigJsonPath() {
    return P().configJsonPath;
}
const std::string& AppConfig::ConfigMinifiedPath() {
    return P().configMinifiedPath;
}

bool AppConfig::EnableJsonMinifyAndEncrypt() {
    return !FileExists(ConfigEncPath()) && FileExists(ConfigJsonPath());
}

}  // namespace qv::core
