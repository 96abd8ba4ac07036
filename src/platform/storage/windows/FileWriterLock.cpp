#include "platform/storage/FileWriterLock.h"

#include <windows.h>

#include <utility>

namespace qv::platform {

namespace fs = std::filesystem;

// The descriptor the writer created the file through denies others the
// right to delete it for as long as it is open, so there is nothing more to
// hold. Between closing the file and moving it into place the writer has no
// such guard; a cleaner that removes the file then makes that move fail, and
// the save is reported as failed rather than leaving anything broken.
FileWriterLock::FileWriterLock(int, const fs::path&) {}

FileWriterLock::~FileWriterLock() = default;

FileWriterLock::FileWriterLock(FileWriterLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileWriterLock& FileWriterLock::operator=(FileWriterLock&& other) noexcept {
    fd_ = std::exchange(other.fd_, -1);
    return *this;
}

// Fails with a sharing violation while a writer has the file open.
bool FileWriterLock::RemoveIfAbandoned(const fs::path& path) noexcept {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;
    return DeleteFileW(path.c_str()) != 0;
}

}  // namespace qv::platform
