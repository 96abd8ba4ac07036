#pragma once

#include <filesystem>

namespace qv::platform {

// Puts a copy of one file in another's place in one step: the copy is written
// beside the target under a temporary name, forced to the disk and then
// renamed over the target, so the target is at every moment either the old
// file or the whole new one. One implementation per platform, in posix/ and
// windows/.
class FileReplacer {
  public:
    FileReplacer() = delete;

    // Throws std::system_error carrying the system's error when any step
    // fails; the target is then as it was and no temporary file remains.
    // The target's folder must exist.
    static void CopyOver(const std::filesystem::path& source, const std::filesystem::path& target);
};

}  // namespace qv::platform
