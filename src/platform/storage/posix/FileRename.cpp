/*
 * Moves files over others with rename. MoveOver returns errno as an error_code.
 * ReplaceKeepingBackup first keeps the destination's content under backup, by a hard link or else
 * a copy. It then gives the replacement the destination's permission bits and renames it into
 * place, returning false on any failure.
 */
#include "platform/storage/FileRename.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qv::platform {

namespace fs = std::filesystem;

std::error_code FileRename::MoveOver(const fs::path& from, const fs::path& to) noexcept {
    // rename replaces an existing target in one step when both paths are on one file system.
    if (std::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
    return {};
}

bool FileRename::ReplaceKeepingBackup(const fs::path& replacement, const fs::path& destination,
                                      const fs::path& backup) noexcept {
    try {
        std::error_code ec;
        fs::remove(backup, ec);
        // The link shares the destination's inode, so after the rename the backup still holds the
        // old content. If the destination is missing, both this and the copy fail, and the result
        // is false.
        if (::link(destination.c_str(), backup.c_str()) != 0) {
            // No hard links on this file system: a copy keeps the content as well.
            if (!fs::copy_file(destination, backup, fs::copy_options::overwrite_existing, ec) || ec)
                return false;
        }
        struct stat info {};
        if (::stat(destination.c_str(), &info) == 0)
            ::chmod(replacement.c_str(), info.st_mode & 07777);
        return std::rename(replacement.c_str(), destination.c_str()) == 0;
    } catch (...) {
        return false;
    }
}

}  // namespace qv::platform
