/*
 * Implements LockedFile on POSIX. Open opens the file with close-on-exec and takes a whole-file
 * lock without waiting, exclusive for Append and shared for Read. It tries open-file-description
 * fcntl locks first and falls back to flock. System calls are retried on EINTR, and failures
 * become generic-category error codes. WriteDurably writes everything, syncs the data and
 * truncates back on failure.
 */
#include "platform/log/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {

namespace {

std::error_code LastError() noexcept {
    // errno must be read straight after the failing call, before anything else changes it.
    return {errno, std::generic_category()};
}

std::error_code LockWholeFile(int fd, bool exclusive) noexcept {
    struct flock lock {};
    lock.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // to the end of the file, however far it grows
    int rc;
    do {
        rc = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    // An EINVAL answer to F_OFD_SETLK is taken to mean the command is unsupported.
    if (rc != 0 && errno == EINVAL) {
        // Open-file-description locks unsupported here: fall back to flock,
        // which also locks per open file.
        do {
            rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
    }
    if (rc == 0) return {};
    // fcntl reports a conflicting lock as EAGAIN or EACCES and flock as EWOULDBLOCK; all three
    // become one busy code, which the log's retry rule treats as EAGAIN.
    if (errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK) {
        return std::make_error_code(std::errc::resource_unavailable_try_again);
    }
    return LastError();
}

}  // namespace

LockedFile LockedFile::Open(const std::string& path, Mode mode, std::error_code& ec) noexcept {
    ec.clear();
    if (path.find('\0') != std::string::npos) {
        // open() would stop at the NUL and reach another file.
        ec = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    // The 0666 mode applies only when Append creates the file, and the umask still narrows it.
    int flags = O_CLOEXEC | (mode == Mode::Append ? (O_WRONLY | O_APPEND | O_CREAT) : O_RDONLY);
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        ec = LastError();
        return {};
    }
    // The descriptor is wrapped before locking, so a failed lock closes it when file is destroyed
    // on the early return.
    LockedFile file(fd);
    ec = LockWholeFile(fd, mode == Mode::Append);
    if (ec) return {};
    return file;
}

void LockedFile::Close() noexcept {
    // Closing the last descriptor of the open file releases its lock.
    fd_.Close();
}

std::int64_t LockedFile::Size(std::error_code& ec) const noexcept {
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0) {
        ec = LastError();
        return 0;
    }
    ec.clear();
    return static_cast<std::int64_t>(st.st_size);
}

void LockedFile::WriteDurably(std::string_view bytes, std::int64_t truncateTo,
                              std::error_code& ec) noexcept {
    ec.clear();
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd_.Get(), p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ec = LastError();
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // The sync runs only when every byte was written.
    if (!ec && ::fdatasync(fd_.Get()) != 0) ec = LastError();
    if (ec) {
        int rc;
        do {
            // The truncate result is ignored; the write or sync error stays in ec.
            rc = ::ftruncate(fd_.Get(), static_cast<off_t>(truncateTo));
        } while (rc != 0 && errno == EINTR);
    }
}

std::size_t LockedFile::Read(char* buffer, std::size_t size, std::error_code& ec) noexcept {
    ec.clear();
    for (;;) {
        ssize_t n = ::read(fd_.Get(), buffer, size);
        // A result of 0 is end of file, with ec clear.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            ec = LastError();
            return 0;
        }
    }
}

}  // namespace qv::platform
