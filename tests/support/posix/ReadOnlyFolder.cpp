/*
 * Makes a folder unwritable for the object's lifetime. A non-root user drops the folder's mode to
 * owner read and execute. Root ignores mode bits, so for root the Linux immutable inode flag is
 * set instead. active_ and immutable_ record which change was made, and the destructor undoes that
 * one.
 */
#include "support/ReadOnlyFolder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qv::test {

namespace {

namespace fs = std::filesystem;

bool SetImmutable(const fs::path& folder, bool on) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // Reading the flags first keeps the other inode flags. Setting fails without the privilege or
    // filesystem support, and then the function returns false.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace

ReadOnlyFolder::ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
    if (::geteuid() != 0) {
        std::error_code ec;
        // This replaces the whole mode. Existing entries can still be listed and opened, but
        // creating, deleting or renaming entries fails.
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec, ec);
        active_ = !ec;
        return;
    }
    active_ = immutable_ = SetImmutable(folder_, true);
}

ReadOnlyFolder::~ReadOnlyFolder() {
    if (!active_) return;
    if (immutable_) {
        SetImmutable(folder_, false);
        return;
    }
    std::error_code ec;
    // Restores owner read, write and execute only, not the folder's earlier mode.
    fs::permissions(folder_, fs::perms::owner_all, ec);
}

}  // namespace qv::test
