#pragma once

#include <cstdint>
#include <string>

namespace qv::platform {

// The values of one Windows shortcut. Texts are UTF-8; empty means absent.
struct ShellLink {
    std::string targetPath;  // full path of the file the shortcut starts
    std::string arguments;
    std::string workingDirectory;
    std::string description;  // the shortcut's name string
    std::string iconLocation;
    std::int32_t iconIndex = 0;
};

// Writes the bytes of a Shell Link (.lnk) file. The target is carried by the
// link information structure: a local base path with its volume, or for a
// UNC path ("\\server\share\...") a network share and the path below it. The
// strings are stored as UTF-16LE; paths with characters outside ASCII also
// get the Unicode forms of the link information.
class ShellLinkWriter {
  public:
    // Throws std::invalid_argument when the target is empty or a string is too
    // long for the format (65535 UTF-16 code units).
    static std::string Build(const ShellLink& link);
};

}  // namespace qv::platform
