/*
 * Prepares the program's folders. PrepareAppEnvironment creates the four configured directories,
 * then removes a download log whose creation time falls on an earlier local date.
 * PrepareProdTempDir turns a newspaper code into one folder name and has that folder recreated
 * under the temporary directory. The name is checked before anything is created or deleted, so a
 * code that could point elsewhere falls back to the shared UNKNOWN folder.
 */
#include "engine/initializer/PrepareDirsService.h"

#include <ctime>
#include <system_error>

#include "base/Text.h"
#include "core/AppConfig.h"
#include "platform/sys/AppShortcutTool.h"
#include "platform/sys/PlatformFiles.h"

namespace qv::engine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnknownFolder = "UNKNOWN";

// Converts to the local calendar date. tm_year counts from 1900 and tm_mon from 0, so a tm of year
// 124, month 0, day 5 becomes 2024-01-05.
base::CalendarDate LocalDate(std::chrono::system_clock::time_point time) {
    std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    localtime_r(&t, &local);
    return base::CalendarDate{std::chrono::year{local.tm_year + 1900},
                              std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                              std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace

void PrepareDirsService::PrepareAppEnvironment() {
    for (const auto* dir : {&core::AppConfig::AppTempDir(), &core::AppConfig::CacheDir(),
                            &core::AppConfig::ConfigDir(), &core::AppConfig::DownloadDir()}) {
        fs::create_directories(*dir);
    }
    // Runs only after the directories exist. The log's age is judged by date alone, so a log
    // created late yesterday is removed and one created this morning stays.
    TryDeleteLogCreatedBefore(core::AppConfig::DownloadLogPath(), base::Today());
}

bool PrepareDirsService::TryDeleteLogCreatedBefore(const fs::path& logPath,
                                                   base::CalendarDate today) noexcept {
    try {
        std::error_code ec;
        // A missing path or a directory gives false without touching anything.
        if (!fs::is_regular_file(logPath, ec)) return false;
        auto created = platform::PlatformFiles::TryGetCreationTime(logPath);
        // With no creation time the log is kept.
        if (!created || LocalDate(created->time) >= today) return false;
        return fs::remove(logPath, ec) && !ec;
    } catch (...) {
        return false;
    }
}

std::string PrepareDirsService::WorkingFolderName(const std::optional<std::string>& code) {
    std::string name(base::Trim(code.value_or("")));
    if (name.empty() || name == "." || name == "..") return kUnknownFolder;
    // The explicit length of 4 keeps the embedded '\0' in the set. A plain literal would end
    // before it and miss names carrying a NUL.
    if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string::npos) {
        return kUnknownFolder;
    }
    // Any character the sanitizer would alter makes the name unusable as given. Returning the
    // altered name instead could merge two codes into one folder.
    if (platform::AppShortcutTool::SanitizeFileName(name) != name) return kUnknownFolder;
    return name;
}

std::string PrepareDirsService::PrepareProdTempDir(const std::optional<std::string>& code) {
    return PrepareProdTempDir(code, core::AppConfig::AppTempDir());
}

std::string PrepareDirsService::PrepareProdTempDir(const std::optional<std::string>& code,
                                                   const std::string& appTempDir) {
    const std::string name = WorkingFolderName(code);
    // Creates the parent first, so the recreation has somewhere to work.
    fs::create_directories(appTempDir);
    platform::PlatformFiles::RecreateFolderInside(appTempDir, name);
    return (fs::path(appTempDir) / name).string();
}

}  // namespace qv::engine
