#include "platform/storage/FileWriterLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/UniqueFd.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;

// True when path still names the file open as fd.
bool StillNamed(int fd, const fs::path& path) noexcept {
    struct stat open {};
    struct stat named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

// flock, not fcntl locks: those belong to the process and go with the first
// descriptor of the file it closes, and would not keep two writers in one
// process apart. The lock lives on a descriptor of its own, so it outlasts
// the writer's stream until the file has been moved into place.
FileWriterLock::FileWriterLock(int fd, const fs::path& path) {
    base::UniqueFd own(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!own)
        throw std::system_error(errno, std::generic_category(), "cannot lock " + path.string());
    if (::flock(own.Get(), LOCK_EX | LOCK_NB) != 0) {
        // Held by a cleaner; on a file system without locks the file goes
        // unlocked, and no cleaner can take it for abandoned there either.
        if (errno == EWOULDBLOCK)
            throw std::system_error(errno, std::generic_category(), "cannot lock " + path.string());
        own.Close();
    }
    // A cleaner that found the new file before it was locked has removed it.
    if (!StillNamed(fd, path))
        throw std::system_error(ENOENT, std::generic_category(), "lost " + path.string());
    fd_ = own.Release();
}

FileWriterLock::~FileWriterLock() {
    if (fd_ >= 0) ::close(fd_);
}

FileWriterLock::FileWriterLock(FileWriterLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

FileWriterLock& FileWriterLock::operator=(FileWriterLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool FileWriterLock::RemoveIfAbandoned(const fs::path& path) noexcept {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    // Read and write access: where flock is built on byte-range locks (NFS),
    // an exclusive one needs a descriptor open for writing.
    base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd || ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return false;
    // Held by no one; removed while this lock keeps a late writer from
    // taking the file for its own.
    return StillNamed(fd.Get(), path) && ::unlink(path.c_str()) == 0;
}

}  // namespace qv::platform
