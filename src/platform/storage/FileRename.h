#pragma once

#include <filesystem>
#include <system_error>

namespace qv::platform {

// Moving one file over another in one step, as each system allows it.
class FileRename {
  public:
    // Moves from to to, replacing a file already there; the error, none on success.
    static std::error_code MoveOver(const std::filesystem::path& from,
                                    const std::filesystem::path& to) noexcept;

    // Puts replacement in destination's place in one step, keeping
    // destination's old content under backup first (an existing backup is
    // replaced). Permissions are carried over where the system has them.
    static bool ReplaceKeepingBackup(const std::filesystem::path& replacement,
                                     const std::filesystem::path& destination,
                                     const std::filesystem::path& backup) noexcept;
};

}  // namespace qv::platform
