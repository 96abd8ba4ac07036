/*
 * Implements the platform file operations with POSIX calls, plus statx on Linux. Creation time
 * comes from the statx birth time on Linux, st_birthtimespec on Apple systems, and the
 * modification time elsewhere. RecreateFolderInside opens the parent once without following a
 * link. All deletion and creation then happen relative to that descriptor: fstatat, openat,
 * unlinkat and mkdirat, recursing through RemoveEntryQuietly and ListNames. Finally it checks what
 * stands under the name.
 */
#include "platform/sys/PlatformFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/UniqueFd.h"

namespace qv::platform {

namespace fs = std::filesystem;
using base::UniqueFd;

namespace {

// Nanoseconds are added to seconds before the conversion, so 1 s and 500000000 ns give 1.5 s;
// duration_cast truncates when the clock's tick is coarser.
std::chrono::system_clock::time_point ToTimePoint(long long seconds, long long nanoseconds) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanoseconds)));
}

// The names in an open folder, "." and ".." left out; empty when it cannot be read.
std::vector<std::string> ListNames(int dirFd) {
    std::vector<std::string> names;
    // Reads through a duplicate because closedir closes the descriptor handed to fdopendir; the
    // caller's dirFd stays open.
    int listFd = ::dup(dirFd);
    if (listFd < 0) return names;
    DIR* dir = ::fdopendir(listFd);
    if (dir == nullptr) {
        ::close(listFd);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    return names;
}

// Deletes one entry of an open folder and, for a real folder, everything in
// it. Every step is relative to an opened folder and refuses symbolic links,
// so a link planted anywhere below (even while this runs) is removed as a
// link and never walked into. Errors leave the entry where it is.
void RemoveEntryQuietly(int parentFd, const std::string& name) {
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    // Anything but a real folder is unlinked directly, a link to a folder included.
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parentFd, name.c_str(), 0);
        return;
    }
    {
        UniqueFd dir(
            ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir) return;
        // All names are listed before any is deleted. A child that fails to go stays, and the
        // final unlinkat then fails quietly on the non-empty folder.
        for (const auto& child : ListNames(dir.Get())) RemoveEntryQuietly(dir.Get(), child);
    }
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

[[noreturn]] void ThrowErrno(int err, const std::string& what) {
    throw std::system_error(err, std::generic_category(), what);
}

}  // namespace

std::optional<FileCreationTime> PlatformFiles::TryGetCreationTime(const fs::path& path) noexcept {
#if defined(__linux__)
    struct statx stx {};
    // Without AT_SYMLINK_NOFOLLOW, statx follows links as stat does; a relative path resolves
    // against the working directory.
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_MTIME, &stx) !=
        0) {
        return std::nullopt;
    }
    // Birth time is used only when stx_mask reports it; otherwise the modification time is
    // returned and marked as not a birth time.
    if ((stx.stx_mask & STATX_BTIME) != 0) {
        return FileCreationTime{ToTimePoint(stx.stx_btime.tv_sec, stx.stx_btime.tv_nsec), true};
    }
    if ((stx.stx_mask & STATX_MTIME) != 0) {
        return FileCreationTime{ToTimePoint(stx.stx_mtime.tv_sec, stx.stx_mtime.tv_nsec), false};
    }
    return std::nullopt;
#elif defined(__APPLE__)
    struct stat st {};
    // stat fills st_birthtimespec here, so the result is marked as a birth time.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileCreationTime{ToTimePoint(st.st_birthtimespec.tv_sec, st.st_birthtimespec.tv_nsec),
                            true};
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileCreationTime{ToTimePoint(st.st_mtim.tv_sec, st.st_mtim.tv_nsec), false};
#endif
}

bool PlatformFiles::TryWriteNewFile(const fs::path& path, std::string_view bytes) noexcept {
    // The "x" mode creates the file exclusively, so fopen fails instead of truncating anything
    // already there.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wbx"),
                                                         &std::fclose);
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // release hands the FILE to fclose so its result can be checked; a failure to flush on close
    // counts as a failed write.
    ok = std::fclose(file.release()) == 0 && ok;
    if (!ok) {
        std::error_code ec;
        // The error_code form keeps removal failures from throwing out of a noexcept function.
        fs::remove(path, ec);
    }
    return ok;
}

void PlatformFiles::TryMarkExecutable(const fs::path& path) noexcept {
#if !defined(_WIN32)
    std::error_code ec;
    auto status = fs::status(path, ec);
    // fs::status follows links, so a link to a regular file marks its target; folders and missing
    // paths are left alone.
    if (ec || !fs::is_regular_file(status)) return;
    auto perms = status.permissions();
    auto add = fs::perms::owner_exec;
    // For example, rw-r----- becomes rwxr-x---, because group may read and others may not.
    if ((perms & fs::perms::group_read) != fs::perms::none) add |= fs::perms::group_exec;
    if ((perms & fs::perms::others_read) != fs::perms::none) add |= fs::perms::others_exec;
    fs::permissions(path, add, fs::perm_options::add, ec);
#else
    (void)path;
#endif
}

void PlatformFiles::RecreateFolderInside(const fs::path& parent, const std::string& name) {
    // The name is checked before anything is opened, so a name holding '/' can never reach outside
    // parent.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        throw std::invalid_argument("not a plain folder name: " + name);
    }
    // O_NOFOLLOW makes the open fail when parent's last component is a symbolic link.
    UniqueFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) ThrowErrno(errno, "cannot open folder " + parent.string());

    RemoveEntryQuietly(dir.Get(), name);

    // EEXIST is tolerated here; the check below then fails unless a real folder stands under the
    // name.
    if (::mkdirat(dir.Get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
        ThrowErrno(errno, "cannot create folder " + (parent / name).string());
    }
    // What stands there now must be a real folder, not something put in its
    // place, nor an entry that could not be deleted.
    struct stat st {};
    if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ThrowErrno(errno, "cannot create folder " + (parent / name).string());
    }
    if (!S_ISDIR(st.st_mode))
        ThrowErrno(ENOTDIR, "cannot create folder " + (parent / name).string());
}

}  // namespace qv::platform
