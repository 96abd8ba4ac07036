/*
 * Creates a new output file exclusively, holds a writer's lock on it while it is written, and has
 * the destructor remove it unless Commit succeeded. CreateBeside builds a hidden random name in
 * the target's folder, CommitAs syncs that file and renames it over the target, and
 * RemoveLeftoversOf scans the folder for names of that exact shape and removes those whose lock no
 * live writer holds. The lock is released only after the file is renamed into place or removed.
 */
#include "platform/pdf/PdfOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/PathText.h"
#include "platform/pdf/RandomId.h"
#include "platform/storage/FileRename.h"

namespace qv::platform {
namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// CreateBeside's names: ".", the target's name, ".", kIdDigits lower-case
// hexadecimal digits and ".tmp"; hidden, and distinct from any page or
// edition name.
constexpr std::size_t kIdDigits = 12;
constexpr std::string_view kTemporarySuffix = ".tmp";

// For target "a/out.pdf" the prefix is ".out.pdf.", so a full name is 9 + 12 + 4 = 25 characters
// long.
std::string TemporaryPrefix(const std::filesystem::path& target) {
    return "." + base::PathText::Of(target.filename()) + ".";
}

bool IsTemporaryNameOf(const std::string& name, const std::string& prefix) {
    // The exact length is checked first, which keeps the digit loop below inside the name; a name
    // that matches in length but has another prefix, ending or any non-hex character between them
    // is rejected.
    if (name.size() != prefix.size() + kIdDigits + kTemporarySuffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - kTemporarySuffix.size(), kTemporarySuffix.size(),
                     kTemporarySuffix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < prefix.size() + kIdDigits; ++i)
        if (std::string_view("0123456789abcdef").find(name[i]) == std::string_view::npos)
            return false;
    return true;
}

}  // namespace

PdfOutputFile::PdfOutputFile(std::filesystem::path path) : path_(std::move(path)) {
    // O_EXCL makes the open fail when the path already exists, so an existing file is never
    // written over; O_CLOEXEC keeps the descriptor out of child processes.
    int fd =
        ::open(base::PathText::Of(path_).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) ThrowErrno(errno, "cannot create " + path_.string());
    // The object does not exist yet, so no destructor will clean up: a failed lock must close the
    // descriptor and remove the new file here before rethrowing.
    try {
        lock_ = FileWriterLock(fd, path_);
    } catch (...) {
        ::close(fd);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        throw;
    }
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        // errno is saved before close, which may change it.
        int error = errno;
        ::close(fd);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        ThrowErrno(error, "cannot open " + path_.string());
    }
}

PdfOutputFile PdfOutputFile::CreateBeside(const std::filesystem::path& target) {
    auto name =
        TemporaryPrefix(target) + NewGuidHex().substr(0, kIdDigits) + std::string(kTemporarySuffix);
    return PdfOutputFile(target.parent_path() / base::PathText::From(name));
}

void PdfOutputFile::RemoveLeftoversOf(const std::filesystem::path& target) noexcept {
    try {
        auto folder = target.parent_path();
        // A target without a folder part yields an empty parent path, which is read as the current
        // folder.
        if (folder.empty()) folder = ".";
        const auto prefix = TemporaryPrefix(target);
        std::error_code ec;
        // Iterator errors end the loop instead of throwing; the catch below absorbs anything else,
        // which keeps the noexcept promise.
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            if (IsTemporaryNameOf(base::PathText::Of(it->path().filename()), prefix))
                FileWriterLock::RemoveIfAbandoned(it->path());
        }
    } catch (...) {
        // What is left stays for the next merge.
    }
}

// The moved-from object is left with no stream and keep_ set, so its destructor neither closes nor
// removes the file this one now owns.
PdfOutputFile::PdfOutputFile(PdfOutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::exchange(other.file_, nullptr)),
      lock_(std::move(other.lock_)),
      keep_(std::exchange(other.keep_, true)) {}

PdfOutputFile::~PdfOutputFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!keep_) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

void PdfOutputFile::Truncate(std::uint64_t size) {
    if (file_ == nullptr) ThrowErrno(EBADF, "output already closed");
    // Buffered bytes are flushed first; flushed after the resize, they could land past the new
    // size. A failure that leaves errno at zero is reported as EIO.
    if (std::fflush(file_) != 0)
        ThrowErrno(errno != 0 ? errno : EIO, "cannot write " + path_.string());
    std::filesystem::resize_file(path_, size);  // through the path: 64-bit sizes on every system
}

void PdfOutputFile::Commit() {
    // file_ is cleared before anything can fail, so the stream is closed exactly once, even after
    // a flush or sync error, and a second Commit throws EBADF.
    FILE* file = std::exchange(file_, nullptr);
    if (file == nullptr) ThrowErrno(EBADF, "output already closed");
    int error = 0;
    // Only the first error is kept: a failed flush skips fsync, and fclose's error counts only
    // when nothing failed earlier.
    if (std::fflush(file) != 0 || std::ferror(file) != 0) error = errno != 0 ? errno : EIO;
    if (error == 0 && ::fsync(::fileno(file)) != 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) ThrowErrno(error, "cannot write " + path_.string());
    keep_ = true;
}

void PdfOutputFile::CommitAs(const std::filesystem::path& target) {
    Commit();
    if (auto error = FileRename::MoveOver(path_, target)) {
        keep_ = false;  // the destructor removes the orphan
        throw std::system_error(error, "cannot move " + path_.string() + " to " + target.string());
    }
    // keep_ is still true from Commit, so the destructor leaves the renamed file alone; resetting
    // the lock releases it now that the file is in place.
    path_ = target;
    lock_ = FileWriterLock();
}

}  // namespace qv::platform
