#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/CalendarDate.h"

namespace qv::engine {

// The program's folders: created at start-up, and one empty working folder
// per newspaper inside AppTempDir.
class PrepareDirsService {
  public:
    // Creates AppTempDir, CacheDir, ConfigDir and DownloadDir (errors are
    // thrown), then deletes a download log created before today (silently).
    static void PrepareAppEnvironment();

    // Deletes the log when the local date of its creation is before `today`.
    // Where the file system keeps no creation time the last write time
    // decides, which is never later. True when the file was deleted; every
    // error gives false.
    static bool TryDeleteLogCreatedBefore(const std::filesystem::path& logPath,
                                          base::CalendarDate today) noexcept;

    // Empties (or creates) the newspaper's working folder AppTempDir / name
    // and returns its path. Nothing outside AppTempDir is deleted and no
    // symbolic link is followed; entries that cannot be deleted stay. Throws
    // when the folder cannot be created.
    static std::string PrepareProdTempDir(const std::optional<std::string>& code);
    static std::string PrepareProdTempDir(const std::optional<std::string>& code,
                                          const std::string& appTempDir);

    // The code trimmed; "UNKNOWN" when that is empty, "." or "..", or holds a
    // directory or drive separator ('/', '\', ':') or a character the file
    // system refuses in names.
    static std::string WorkingFolderName(const std::optional<std::string>& code);
};

}  // namespace qv::engine
