#include "support/UndeletableFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qv::test {

namespace fs = std::filesystem;

// Blocks deletion of a file. A non-root user gets a parent folder with only owner read and
// execute, so unlinking the file or renaming over it fails with permission denied. Root gets the
// file's immutable flag, so those fail with operation not permitted. Refusal reports whichever
// applies, and the destructor undoes it.
UndeletableFile::UndeletableFile(fs::path file) : file_(std::move(file)) {
    if (::geteuid() != 0) {
        // This overload throws, so a failure to change the mode leaves the constructor by
        // exception.
        fs::permissions(file_.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        active_ = true;
        return;
    }
    int fd = ::open(file_.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        // active_ becomes true only if setting the flag succeeded; otherwise Active() reports
        // false.
        active_ = immutable_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0) ::close(fd);
}

UndeletableFile::~UndeletableFile() {
    if (!active_) return;
    if (!immutable_) {
        // Restores owner read, write and execute on the folder, replacing the reduced mode.
        fs::permissions(file_.parent_path(), fs::perms::owner_all);
        return;
    }
    int fd = ::open(file_.c_str(), O_RDONLY);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
}

std::error_code UndeletableFile::Refusal() const {
    // The immutable flag refuses with EPERM; a read-only parent folder refuses with EACCES.
    return std::make_error_code(immutable_ ? std::errc::operation_not_permitted
                                           : std::errc::permission_denied);
}

}  // namespace qv::test
