#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// The texts of the macOS launchers: a runner script (".command") and the
// script and property list of an application wrapper (".app").
//
// Values end up in shell scripts, so each is escaped for the place it lands
// in: inside the scripts' double quotes '\', '"', '$' and '`' are escaped;
// `arguments` is split into words at blanks and tabs and a word holding
// anything but letters, digits and "@%+=:,./-_" is put in single quotes; the
// command handed to Terminal is escaped for AppleScript and then for the
// here-document that carries it. Plain values come out exactly as written.
class MacLauncherWriter {
  public:
    static constexpr std::string_view TemplateBundleName = "Quirvane.app";
    static constexpr std::string_view BundleIdentifierPrefix = "com.quirvane.launcher.";

    static std::string BuildMacRunnerScriptForExe(std::string_view name,
                                                  std::string_view executablePath,
                                                  std::string_view workingDirectory,
                                                  std::string_view arguments);

    // Throws base::ArgumentError for a blank `baseDir`.
    static std::string BuildMacWrapperScriptForTemplate(std::string_view baseDir,
                                                        std::string_view arguments);

    // `iconFileName` empty: no icon entry.
    static std::string BuildMacInfoPlist(std::string_view name, std::string_view executableName,
                                         std::string_view iconFileName);

    // Every backslash doubled, then every double quote preceded by a backslash.
    static std::string EscapeForAppleScript(std::string_view text);

    // The launcher name in a bundle identifier: trimmed, lower-cased, every
    // character but a-z, 0-9, '-' and '.' written as '-'.
    static std::string NormalizeBundleName(std::string_view name);
};

}  // namespace qv::platform
