#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// When a file was created, as far as the file system can tell.
struct FileCreationTime {
    std::chrono::system_clock::time_point time;
    // False when the file system keeps no birth time and the last write time
    // stands in for it (a file cannot have been created after its last write).
    bool isBirthTime = false;
};

// The few file-system operations whose form differs from system to system.
class PlatformFiles {
  public:
    // Follows symbolic links; nothing when the file cannot be examined.
    static std::optional<FileCreationTime> TryGetCreationTime(
        const std::filesystem::path& path) noexcept;

    // Creates the file only when nothing (not even a dangling link) has that
    // name, so an existing file is never replaced, and writes bytes into it.
    // A file left half written is removed again. False on any failure.
    static bool TryWriteNewFile(const std::filesystem::path& path, std::string_view bytes) noexcept;

    // Adds execute permission for the owner, and for group and others where
    // they may read. Does nothing on Windows; errors are ignored.
    static void TryMarkExecutable(const std::filesystem::path& path) noexcept;

    // Replaces the entry `name` directly inside `parent` by a new empty folder.
    // Deletion never follows a symbolic link: a link is removed, not its
    // target, and `parent` itself must not be a link. Entries that cannot be
    // deleted stay. Throws std::system_error when `parent` cannot be opened
    // or the folder cannot be created, std::invalid_argument for a `name`
    // that is not a plain file name.
    static void RecreateFolderInside(const std::filesystem::path& parent, const std::string& name);
};

}  // namespace qv::platform
