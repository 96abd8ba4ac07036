#pragma once

#include <filesystem>

namespace qv::platform {

// Tells a temporary file that a running program is still writing from one
// that a program which ended or was killed left behind. The writer holds the
// lock from just after creating the file until the file is in place; the
// system lets go of it when the process ends, however it ends. One
// implementation per platform, in posix/ and windows/.
class FileWriterLock {
  public:
    FileWriterLock() noexcept = default;
    // Locks the file that was just created at path and is open as fd.
    // Throws std::system_error when it cannot, or when path no longer names
    // that file (another program removed it before the lock was taken).
    FileWriterLock(int fd, const std::filesystem::path& path);
    ~FileWriterLock();
    FileWriterLock(FileWriterLock&& other) noexcept;
    FileWriterLock& operator=(FileWriterLock&& other) noexcept;
    FileWriterLock(const FileWriterLock&) = delete;
    FileWriterLock& operator=(const FileWriterLock&) = delete;

    // Removes the file at path unless a live writer holds it; true when it
    // was removed. Never throws.
    static bool RemoveIfAbandoned(const std::filesystem::path& path) noexcept;

  private:
    int fd_ = -1;  // a descriptor of the lock's own, where the system locks through one
};

}  // namespace qv::platform
