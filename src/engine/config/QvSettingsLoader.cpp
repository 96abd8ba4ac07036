/*
 * Applies the user's Settings.txt on top of three switch values. The file is read whole and split
 * into lines. Each "key = on|off" line whose key names one of the three switches overwrites that
 * value, so later lines win. ParseOnOff decides whether a right-hand side counts, and ReadFlags
 * never throws.
 */
#include "engine/config/QvSettingsLoader.h"

#include "base/FileSystem.h"
#include "base/Text.h"
#include "base/TextFile.h"

namespace qv::engine {

namespace {

// Calls f for each line; lines end with CR LF, LF or CR.
template <typename F>
void ForEachLine(std::string_view text, F&& f) {
    // Traced on "a\r\n\nb": the callback gets "a", then "" for the empty line, then "b"; a final
    // line break adds no empty last line.
    while (!text.empty()) {
        auto end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            f(text);
            return;
        }
        f(text.substr(0, end));
        std::size_t skip =
            (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
        text.remove_prefix(end + skip);
    }
}

}  // namespace

std::pair<bool, bool> QvSettingsLoader::ParseOnOff(std::string_view text) noexcept {
    if (base::AsciiEqualsIgnoreCase(text, "on")) return {true, true};
    if (base::AsciiEqualsIgnoreCase(text, "off")) return {true, false};
    return {false, false};
}

std::tuple<bool, bool, bool> QvSettingsLoader::ReadFlags(const std::string& path, bool first,
                                                         bool second, bool third) noexcept {
    try {
        if (!base::FileExists(path)) return {first, second, third};
        const std::string text = base::ReadAllText(path);
        bool values[3] = {first, second, third};
        static constexpr std::string_view kKeys[3] = {"autoDownload", "autoOpen",
                                                      "autoCreateShortcut"};
        ForEachLine(text, [&](std::string_view raw) {
            auto line = base::Trim(raw);
            if (line.empty() || line.front() == '#') return;
            auto eq = line.find('=');
            // A line with no '=' or with nothing before it names no key and is skipped.
            if (eq == std::string_view::npos || eq == 0) return;
            // The split is at the first '=', so "a = b = on" has the value "b = on" and is
            // skipped; an unrecognised value leaves the switch untouched rather than resetting it.
            auto [recognised, value] = ParseOnOff(base::Trim(line.substr(eq + 1)));
            if (!recognised) return;
            auto key = base::Trim(line.substr(0, eq));
            // Example: "AutoOpen = OFF" matches autoOpen in any letter case and sets the second
            // value to false; unknown keys match nothing.
            for (int i = 0; i < 3; ++i) {
                if (base::AsciiEqualsIgnoreCase(key, kKeys[i])) values[i] = value;
            }
        });
        return {values[0], values[1], values[2]};
    } catch (...) {
        // Whole file read before any line applies: an error leaves the values as given.
        return {first, second, third};
    }
}

}  // namespace qv::engine
