#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace qv::engine {

// The user's Settings.txt: "key = on|off" lines that override the document's
// autoDownload, autoOpen and autoCreateShortcut switches. Keys and values in
// any ASCII letter case; blank lines, "#" comments and anything else skipped;
// the last valid line of a key wins.
class QvSettingsLoader {
  public:
    // The three values (download, open, shortcut: in the order the document's
    // keys autoDownload, autoOpen, autoCreateShortcut give them) after the
    // file's overrides. A missing or unreadable file leaves them as given.
    static std::tuple<bool, bool, bool> ReadFlags(const std::string& path, bool first, bool second,
                                                  bool third) noexcept;

    // "on" or "off" in any ASCII letter case: (recognised, value); anything
    // else (not recognised, false). The caller trims first.
    static std::pair<bool, bool> ParseOnOff(std::string_view text) noexcept;
};

}  // namespace qv::engine
