#pragma once

#include <filesystem>
#include <functional>

namespace qv::platform {

// Puts new content in a file's place in one step: the content is written
// beside the target under a temporary name, forced to the disk and then
// renamed over the target, so the target is at every moment either the old
// file (or none) or the whole new one. One implementation per platform, in
// posix/ and windows/.
class FileReplacer {
  public:
    FileReplacer() = delete;

    // Writes the new content through write, which is given the path of a new,
    // empty file beside target and fills it (replacing it is allowed). Throws
    // std::system_error carrying the system's error when a step fails, and
    // passes on what write throws; the target is then as it was and no
    // temporary file remains. The target's folder must exist.
    static void WriteOver(const std::filesystem::path& target,
                          const std::function<void(const std::filesystem::path&)>& write);

    // WriteOver with a copy of source.
    static void CopyOver(const std::filesystem::path& source, const std::filesystem::path& target);
};

}  // namespace qv::platform
