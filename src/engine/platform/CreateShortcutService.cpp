/*
 * Builds a console launcher that runs the program with "--code" and the trimmed, upper-cased code.
 * The one-argument form reads the program path and folder from AppConfig and hands them to the
 * three-argument form, and both forms swallow every exception.
 */
#include "engine/platform/CreateShortcutService.h"

#include <filesystem>

#include "base/PlatformFolders.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "platform/sys/AppShortcutTool.h"
#include "platform/sys/LauncherPaths.h"

namespace qv::engine {

namespace fs = std::filesystem;

void CreateShortcutService::TryCreateShortcut(const std::optional<std::string>& code) {
    try {
        TryCreateShortcut(code, core::AppConfig::ExePath(), core::AppConfig::BaseDir());
    } catch (...) {
    }
}

void CreateShortcutService::TryCreateShortcut(const std::optional<std::string>& code,
                                              const std::string& exePath,
                                              const std::string& baseDir) {
    try {
        if (base::IsBlank(code)) return;
        // Example: code " ab12 " gives upper "AB12" and arguments "--code AB12".
        const std::string upper = base::ToUpperInvariant(base::Trim(*code));
        const std::string arguments = "--code " + upper;

        std::error_code ec;
        // A blank path, or a path that is not a regular file, ends quietly; passing ec keeps a
        // file-system error from throwing.
        if (base::IsBlank(exePath) || !fs::is_regular_file(exePath, ec)) return;
        const std::string exe = platform::LauncherPaths::FullPath(exePath);

        // The folder is chosen in this order: the given baseDir, then the program file's folder,
        // then the platform's application base folder when that function exists and gives a value,
        // else empty.
        std::string folder = baseDir;
        if (base::IsBlank(folder)) folder = fs::path(exe).parent_path().string();
        if (base::IsBlank(folder)) {
            const auto& appBase = base::PlatformFolders::System().applicationBaseFolder;
            folder = appBase ? appBase().value_or("") : "";
        }
        folder = platform::LauncherPaths::FullPath(folder);

        platform::AppShortcutTool::TryCreateConsoleShortcut(upper, arguments, exe, folder, folder);
    } catch (...) {
    }
}

}  // namespace qv::engine
