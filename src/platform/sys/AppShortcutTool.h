#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// Writes a launcher that starts the console program with given arguments:
// a Windows shortcut (.lnk), a Linux desktop entry (.desktop), or on macOS a
// runner script (.command) or application wrapper (.app). Every writer can be
// called on any system; TryCreateConsoleShortcut picks the one of the
// running system. None replaces an existing launcher, and none throws: a
// failure is false.
class AppShortcutTool {
  public:
    static bool TryCreateConsoleShortcut(std::string_view shortcutFileNameWithoutExtension,
                                         std::string_view arguments,
                                         std::string_view executablePath,
                                         std::string_view workingDirectory,
                                         std::string_view shortcutDirectory);

    // The writers take the launcher name as it is, and paths that are absolute.
    static bool TryCreateWindowsShortcut(std::string_view name, std::string_view executablePath,
                                         std::string_view workingDirectory,
                                         std::string_view arguments,
                                         std::string_view shortcutDirectory);
    static bool TryCreateLinuxDesktopEntry(std::string_view name, std::string_view executablePath,
                                           std::string_view workingDirectory,
                                           std::string_view arguments,
                                           std::string_view shortcutDirectory);
    // An application wrapper when the working folder holds the program's own
    // bundle "Quirvane.app", else a runner script.
    static bool TryCreateMacShortcut(std::string_view name, std::string_view executablePath,
                                     std::string_view workingDirectory, std::string_view arguments,
                                     std::string_view shortcutDirectory);
    static bool TryCreateMacAppWrapper(std::string_view name, std::string_view templateBundlePath,
                                       std::string_view workingDirectory,
                                       std::string_view arguments,
                                       std::string_view shortcutDirectory);

    // Replaces each character that the running system forbids in file names by '_'.
    static std::string SanitizeFileName(std::string_view name);
    // The same, by the rules of Windows or of Unix-like systems.
    static std::string SanitizeFileName(std::string_view name, bool windowsRules);

    // Makes an existing file executable (not on Windows); errors are ignored.
    static void TryMarkAsExecutable(std::string_view path) noexcept;
};

}  // namespace qv::platform
