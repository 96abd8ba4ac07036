/*
 * Produces the macOS launcher texts: a shell runner script, a wrapper script for an application
 * bundle, and that bundle's Info.plist. Each value passes through the escaper for the place it
 * lands: shell double quotes, single-quoted shell words, an AppleScript string, a here-document
 * body or XML text. The wrapper script stacks these layers, so the Terminal command is escaped for
 * AppleScript and then again for the here-document that carries it. Paths given to the wrapper are
 * made absolute through LauncherPaths.
 */
#include "platform/sys/MacLauncherWriter.h"

#include <filesystem>

#include "base/ArgumentError.h"
#include "base/Text.h"
#include "core/AppVersion.h"
#include "platform/sys/LauncherPaths.h"

namespace qv::platform {

namespace {

// Inside "..." of a POSIX shell only these four keep a meaning.
std::string EscapeForShellDoubleQuotes(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out;
}

bool IsPlainWord(std::string_view word) {
    if (word.empty() || word.front() == '=') return false;  // "=cmd" expands in zsh
    for (char c : word) {
        auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up count as plain, so UTF-8 words stay unquoted; '%' and '=' inside a
        // word are also left bare.
        bool plain = u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                     (c >= '0' && c <= '9') ||
                     std::string_view("@%+=:,./-_").find(c) != std::string_view::npos;
        if (!plain) return false;
    }
    return true;
}

std::string SingleQuote(std::string_view word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') {
            // A single quote closes the quoting, adds an escaped quote and reopens it, so it's
            // becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

// The arguments as shell words: separators kept, each word that the shell
// would read as more than its letters put in single quotes.
std::string ShellWords(std::string_view arguments) {
    std::string out;
    std::size_t pos = 0;
    while (pos < arguments.size()) {
        if (arguments[pos] == ' ' || arguments[pos] == '\t') {
            // Separators are copied unchanged, so a tab stays a tab.
            out += arguments[pos++];
            continue;
        }
        std::size_t end = arguments.find_first_of(" \t", pos);
        if (end == std::string_view::npos) end = arguments.size();
        auto word = arguments.substr(pos, end - pos);
        out += IsPlainWord(word) ? std::string(word) : SingleQuote(word);
        pos = end;
    }
    return out;
}

// Text inside an unquoted here-document, where the shell still expands '$'
// and '`' and takes '\' as an escape.
std::string EscapeForHereDocument(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Double quotes pass untouched, because the body of a here-document gives them no special
        // meaning.
        if (c == '\\' || c == '$' || c == '`') out += '\\';
        out += c;
    }
    return out;
}

std::string EscapeXml(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                // XML 1.0 allows no other control characters.
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    out += '_';
                } else {
                    out += c;
                }
        }
    }
    return out;
}

void AppendEntry(std::string& out, std::string_view key, std::string_view value) {
    out += "  <key>";
    out += key;
    out += "</key>\n  <string>";
    out += EscapeXml(value);
    out += "</string>\n";
}

std::string ArgsPart(std::string_view arguments) {
    // A blank string gives no text at all; otherwise a leading space separates the words from the
    // program path.
    return base::IsBlank(arguments) ? std::string() : " " + ShellWords(arguments);
}

}  // namespace

std::string MacLauncherWriter::EscapeForAppleScript(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Backslashes are escaped too, so the backslashes of the shell escapes survive
        // AppleScript's reading: \$ becomes \\$.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string MacLauncherWriter::NormalizeBundleName(std::string_view name) {
    std::string lower = base::ToLowerInvariant(base::Trim(name));
    std::string out;
    std::size_t pos = 0;
    while (pos < lower.size()) {
        // Decoding by code point turns a multi-byte character into one '-' instead of one per
        // byte, so "été app" gives "-t--app".
        std::int32_t c = base::DecodeUtf8(lower, pos);
        bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
        // The cast is exact because only ASCII code points are kept.
        out += keep ? static_cast<char>(c) : '-';
    }
    return out;
}

std::string MacLauncherWriter::BuildMacRunnerScriptForExe(std::string_view name,
                                                          std::string_view executablePath,
                                                          std::string_view workingDirectory,
                                                          std::string_view arguments) {
    std::string text = "#!/bin/sh\n";
    // A blank name skips the QVRN_APP_TITLE export, and a blank working folder skips the cd.
    if (!base::IsBlank(name)) {
        text += "export QVRN_APP_TITLE=\"" + EscapeForShellDoubleQuotes(name) + "\"\n";
    }
    if (!base::IsBlank(workingDirectory)) {
        // The || exit 1 stops the script instead of starting the program in the wrong folder.
        text += "cd \"" + EscapeForShellDoubleQuotes(workingDirectory) + "\" || exit 1\n";
    }
    text += "exec \"" + EscapeForShellDoubleQuotes(executablePath) + "\"" + ArgsPart(arguments) +
            " \"$@\"\n";
    return text;
}

std::string MacLauncherWriter::BuildMacWrapperScriptForTemplate(std::string_view baseDir,
                                                                std::string_view arguments) {
    if (base::IsBlank(baseDir)) {
        throw base::ArgumentError("baseDir", "baseDir cannot be null or empty.");
    }
    namespace fs = std::filesystem;
    const fs::path full = LauncherPaths::FullPath(baseDir);
    fs::path dir, bundle;
    const std::string fullText = full.string();
    // A path ending in .app, in any case, is taken as the bundle itself and its parent as the
    // folder: for "/Apps/X.app", dir is "/Apps".
    if (fullText.size() >= 4 &&
        base::AsciiEqualsIgnoreCase(std::string_view(fullText).substr(fullText.size() - 4),
                                    ".app")) {
        bundle = full;
        dir = full.has_parent_path() && full.parent_path() != full ? full.parent_path() : full;
    } else {
        dir = full;
        bundle = full / TemplateBundleName;
    }
    // The bundle's program is taken from a fixed path inside Contents/MacOS.
    const std::string exe = (bundle / "Contents" / "MacOS" / "Quirvane").string();
    // Arguments are trimmed here, so no leading or trailing blanks reach either command.
    const std::string args = ArgsPart(base::Trim(arguments));

    const std::string dirSh = EscapeForShellDoubleQuotes(dir.string());
    const std::string exeSh = EscapeForShellDoubleQuotes(exe);
    // The command Terminal runs, as the AppleScript string inside the
    // here-document.
    auto inHereDoc = [](std::string_view shellText) {
        return EscapeForHereDocument(EscapeForAppleScript(shellText));
    };

    std::string text;
    text += "#!/bin/sh\n";
    text += "set -e\n";
    text += "\n";
    text += "# 如果当前已经在终端中运行（例如用户在 Terminal 里执行 .app 内脚本），\n";
    text += "# 直接切换到 BaseDir 并 exec 真实程序，透传所有参数。\n";
    // A terminal on stdin or stdout means the script was started from a shell, so it runs the
    // program directly; otherwise it asks Terminal through osascript.
    text += "if [ -t 0 ] || [ -t 1 ]; then\n";
    text += "  cd \"" + dirSh + "\"\n";
    text += "  exec \"" + exeSh + "\"" + args + " \"$@\"\n";
    text += "  exit 0\n";
    text += "fi\n";
    text += "\n";
    text += "# 从 Finder 双击 .app：通过 AppleScript 打开 Terminal 并执行同样的命令。\n";
    // The EOF delimiter is unquoted, so sh still expands the body; this is why
    // EscapeForHereDocument is applied to every inserted value.
    text += "/usr/bin/osascript <<EOF\n";
    text += "tell application \"Terminal\"\n";
    text += "  activate\n";
    // Each part is shell-escaped, then AppleScript-escaped, then here-document-escaped, and the
    // quotes around dir and exe are written as \" inside the AppleScript string; this command gets
    // no "$@".
    text += "  do script \"cd \\\"" + inHereDoc(dirSh) + "\\\"; \\\"" + inHereDoc(exeSh) + "\\\"" +
            inHereDoc(args) + "\"\n";
    text += "end tell\n";
    text += "EOF\n";
    text += "\n";
    return text;
}

std::string MacLauncherWriter::BuildMacInfoPlist(std::string_view name,
                                                 std::string_view executableName,
                                                 std::string_view iconFileName) {
    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text +=
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    text += "<plist version=\"1.0\">\n";
    text += "<dict>\n";
    AppendEntry(text, "CFBundleName", name);
    AppendEntry(text, "CFBundleDisplayName", name);
    // The identifier is the fixed prefix plus the normalized name, so the name "My Tool"
    // contributes "my-tool".
    AppendEntry(text, "CFBundleIdentifier",
                std::string(BundleIdentifierPrefix) + NormalizeBundleName(name));
    AppendEntry(text, "CFBundleVersion", core::kProgramVersion);
    AppendEntry(text, "CFBundleShortVersionString", core::kProgramVersion);
    AppendEntry(text, "CFBundlePackageType", "APPL");
    AppendEntry(text, "CFBundleExecutable", executableName);
    if (!iconFileName.empty()) {
        // Only the stem is stored: "app.icns" is written as "app".
        AppendEntry(text, "CFBundleIconFile", std::filesystem::path(iconFileName).stem().string());
    }
    AppendEntry(text, "LSMinimumSystemVersion", "10.13");
    // This boolean entry is written by hand, because AppendEntry only emits string values.
    text += "  <key>LSRequiresNativeExecution</key>\n";
    text += "  <true/>\n";
    text += "</dict>\n";
    text += "</plist>\n";
    return text;
}

}  // namespace qv::platform
