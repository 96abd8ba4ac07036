/*
 * Replaces one file by another through the Win32 move and replace calls. Failure comes back as a
 * system error code or as false rather than as an exception.
 */
#include "platform/storage/FileRename.h"

#include <windows.h>

namespace qv::platform {

namespace fs = std::filesystem;

std::error_code FileRename::MoveOver(const fs::path& from, const fs::path& to) noexcept {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {static_cast<int>(GetLastError()), std::system_category()};
    return {};
}

bool FileRename::ReplaceKeepingBackup(const fs::path& replacement, const fs::path& destination,
                                      const fs::path& backup) noexcept {
    std::error_code ec;
    // Any leftover backup is deleted first; an error from that delete is ignored through ec.
    fs::remove(backup, ec);
    // ReplaceFileW keeps the destination's attributes and security.
    return ReplaceFileW(destination.c_str(), replacement.c_str(), backup.c_str(),
                        REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
}

}  // namespace qv::platform
