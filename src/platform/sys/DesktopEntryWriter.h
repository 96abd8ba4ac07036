#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// The text of a freedesktop desktop entry that starts a console program in a
// terminal.
class DesktopEntryWriter {
  public:
    // Eight lines, each ending in LF. The values are escaped as the desktop
    // entry format requires, so that a name, path or argument holding line
    // breaks, quotes, '$', '%' or other reserved characters reaches the
    // program unchanged instead of adding keys or changing the command.
    // `arguments` is split into words at blanks and tabs; a word that holds
    // a reserved character is quoted.
    static std::string Build(std::string_view name, std::string_view executablePath,
                             std::string_view workingDirectory, std::string_view arguments);
};

}  // namespace qv::platform
