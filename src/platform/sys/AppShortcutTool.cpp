/*
 * Creates a launcher file for a console program, picking its format at compile time from
 * SystemInfo. Windows gets a .lnk and Linux a .desktop entry. macOS gets a .app wrapper when a
 * bundle sits in the working folder, else a .command script. TryCreateConsoleShortcut cleans the
 * name and makes every path absolute before calling the writer for its system. Each writer refuses
 * an existing launcher and turns every exception into false, with the file text coming from the
 * matching writer class.
 */
#include "platform/sys/AppShortcutTool.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "base/Text.h"
#include "platform/sys/DesktopEntryWriter.h"
#include "platform/sys/LauncherPaths.h"
#include "platform/sys/MacLauncherWriter.h"
#include "platform/sys/PlatformFiles.h"
#include "platform/sys/ShellLinkWriter.h"
#include "platform/sys/SystemInfo.h"

namespace qv::platform {

namespace fs = std::filesystem;

namespace {

bool Exists(const fs::path& path) {
    std::error_code ec;
    // symlink_status is used instead of status, so a dangling link still counts as taken; an error
    // while reading counts as absent.
    return fs::exists(fs::symlink_status(path, ec));
}

fs::path LauncherFile(std::string_view directory, std::string_view name, std::string_view ext) {
    // Name and extension are joined as one string, so the extension is appended, not substituted:
    // "My.App" with ".lnk" gives "My.App.lnk".
    return fs::path(directory) / (std::string(name) + std::string(ext));
}

// The first "*.icns" file directly in the folder, in listing order.
std::optional<fs::path> FindIcon(const fs::path& resources) {
    std::error_code ec;
    // A listing error, a missing folder included, ends the search with no icon instead of
    // throwing.
    for (fs::directory_iterator it(resources, ec), end; !ec && it != end; it.increment(ec)) {
        auto name = it->path().filename().string();
        // At least one character must come before ".icns", and the match ignores case, so
        // "App.ICNS" is found.
        if (name.size() > 5 &&
            base::AsciiEqualsIgnoreCase(std::string_view(name).substr(name.size() - 5), ".icns") &&
            it->is_regular_file(ec)) {
            return it->path();
        }
    }
    return std::nullopt;
}

}  // namespace

std::string AppShortcutTool::SanitizeFileName(std::string_view name, bool windowsRules) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        bool forbidden = c == '\0' || c == '/';
        if (windowsRules) {
            // Under Windows rules, control bytes and the nine listed characters also become '_':
            // "a:b?.txt" gives "a_b_.txt".
            forbidden = forbidden || static_cast<unsigned char>(c) < 0x20 ||
                        std::string_view("\"<>|:*?\\").find(c) != std::string_view::npos;
        }
        // Each input byte gives one output byte, so the length is kept and multi-byte UTF-8 passes
        // through unchanged.
        out += forbidden ? '_' : c;
    }
    return out;
}

std::string AppShortcutTool::SanitizeFileName(std::string_view name) {
    return SanitizeFileName(name, SystemInfo::IsWin);
}

void AppShortcutTool::TryMarkAsExecutable(std::string_view path) noexcept {
    try {
        // A blank path does nothing; the catch swallows whatever path construction or the marking
        // throws, which keeps the noexcept promise.
        if (base::IsBlank(path)) return;
        PlatformFiles::TryMarkExecutable(fs::path(path));
    } catch (...) {
    }
}

bool AppShortcutTool::TryCreateConsoleShortcut(std::string_view shortcutFileNameWithoutExtension,
                                               std::string_view arguments,
                                               std::string_view executablePath,
                                               std::string_view workingDirectory,
                                               std::string_view shortcutDirectory) {
    try {
        if (base::IsBlank(shortcutFileNameWithoutExtension) || base::IsBlank(executablePath)) {
            return false;
        }
        std::string name = SanitizeFileName(base::Trim(shortcutFileNameWithoutExtension));
        if (base::IsBlank(name)) return false;

        // A blank working folder means the current one, and a blank shortcut folder then falls
        // back to that working folder.
        std::string workDir = base::IsBlank(workingDirectory) ? fs::current_path().string()
                                                              : std::string(workingDirectory);
        std::string linkDir =
            base::IsBlank(shortcutDirectory) ? workDir : std::string(shortcutDirectory);

        // Paths are made absolute before the shortcut folder is created, since the per-system
        // writers expect absolute paths.
        std::string exe = LauncherPaths::FullPath(executablePath);
        workDir = LauncherPaths::FullPath(workDir);
        linkDir = LauncherPaths::FullPath(linkDir);
        // create_directories throws on failure; the outer catch turns that into false.
        fs::create_directories(linkDir);

        // The branch is fixed at compile time by the SystemInfo flags; a system matching none of
        // them gets false.
        if constexpr (SystemInfo::IsWin) {
            return TryCreateWindowsShortcut(name, exe, workDir, arguments, linkDir);
        } else if constexpr (SystemInfo::IsMac) {
            return TryCreateMacShortcut(name, exe, workDir, arguments, linkDir);
        } else if constexpr (SystemInfo::IsLin) {
            return TryCreateLinuxDesktopEntry(name, exe, workDir, arguments, linkDir);
        } else {
            return false;  // no launcher format known here
        }
    } catch (...) {
        return false;
    }
}

bool AppShortcutTool::TryCreateWindowsShortcut(std::string_view name,
                                               std::string_view executablePath,
                                               std::string_view workingDirectory,
                                               std::string_view arguments,
                                               std::string_view shortcutDirectory) {
    try {
        auto file = LauncherFile(shortcutDirectory, name, ".lnk");
        // An existing .lnk, or a dangling link with that name, yields false instead of being
        // replaced.
        if (Exists(file)) return false;
        ShellLink link;
        link.targetPath = executablePath;
        link.arguments = arguments;
        link.workingDirectory = workingDirectory;
        link.description = name;
        // The icon is taken from the program file itself, at index 0.
        link.iconLocation = executablePath;
        link.iconIndex = 0;
        return PlatformFiles::TryWriteNewFile(file, ShellLinkWriter::Build(link));
    } catch (...) {
        return false;
    }
}

bool AppShortcutTool::TryCreateLinuxDesktopEntry(std::string_view name,
                                                 std::string_view executablePath,
                                                 std::string_view workingDirectory,
                                                 std::string_view arguments,
                                                 std::string_view shortcutDirectory) {
    try {
        auto file = LauncherFile(shortcutDirectory, name, ".desktop");
        if (Exists(file)) return false;
        auto text = DesktopEntryWriter::Build(name, executablePath, workingDirectory, arguments);
        if (!PlatformFiles::TryWriteNewFile(file, text)) return false;
        // The executable bit is set only after a successful write; failing to set it still returns
        // true.
        TryMarkAsExecutable(file.string());
        return true;
    } catch (...) {
        return false;
    }
}

bool AppShortcutTool::TryCreateMacShortcut(std::string_view name, std::string_view executablePath,
                                           std::string_view workingDirectory,
                                           std::string_view arguments,
                                           std::string_view shortcutDirectory) {
    try {
        // The paths are resolved again here, so a direct caller's relative paths also work.
        std::string exe = LauncherPaths::FullPath(executablePath);
        std::string workDir = LauncherPaths::FullPath(workingDirectory);
        std::string linkDir = LauncherPaths::FullPath(shortcutDirectory);
        fs::create_directories(linkDir);

        auto templateBundle = fs::path(workDir) / MacLauncherWriter::TemplateBundleName;
        std::error_code ec;
        // A folder named TemplateBundleName in the working folder selects the .app wrapper; an
        // error while testing it falls through to the script.
        if (fs::is_directory(templateBundle, ec)) {
            return TryCreateMacAppWrapper(name, templateBundle.string(), workDir, arguments,
                                          linkDir);
        }

        auto file = LauncherFile(linkDir, name, ".command");
        if (Exists(file)) return false;
        auto text = MacLauncherWriter::BuildMacRunnerScriptForExe(name, exe, workDir, arguments);
        if (!PlatformFiles::TryWriteNewFile(file, text)) return false;
        TryMarkAsExecutable(file.string());
        return true;
    } catch (...) {
        return false;
    }
}

bool AppShortcutTool::TryCreateMacAppWrapper(std::string_view name,
                                             std::string_view templateBundlePath,
                                             std::string_view workingDirectory,
                                             std::string_view arguments,
                                             std::string_view shortcutDirectory) {
    try {
        auto bundle = LauncherFile(shortcutDirectory, name, ".app");
        // Only the bundle folder itself is checked; if it exists, nothing inside it is touched.
        if (Exists(bundle)) return false;
        auto contents = bundle / "Contents";
        auto macOs = contents / "MacOS";
        auto resources = contents / "Resources";
        fs::create_directories(macOs);
        fs::create_directories(resources);

        std::string iconFileName;
        // The icon is optional: when none is found, iconFileName stays empty and the plist gets no
        // icon entry.
        if (auto icon = FindIcon(fs::path(templateBundlePath) / "Contents" / "Resources")) {
            iconFileName = icon->filename().string();
            fs::copy_file(*icon, resources / iconFileName, fs::copy_options::overwrite_existing);
        }

        auto script = MacLauncherWriter::BuildMacWrapperScriptForTemplate(
            (fs::path(workingDirectory) / MacLauncherWriter::TemplateBundleName).string(),
            arguments);
        // The script is named "run", the same name given as CFBundleExecutable below.
        auto run = macOs / "run";
        if (!PlatformFiles::TryWriteNewFile(run, script)) return false;
        TryMarkAsExecutable(run.string());

        auto plist = MacLauncherWriter::BuildMacInfoPlist(name, "run", iconFileName);
        // The plist is written last, and its result is the method's result.
        return PlatformFiles::TryWriteNewFile(contents / "Info.plist", plist);
    } catch (...) {
        return false;
    }
}

}  // namespace qv::platform
