#include "platform/pdf/PdfOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

PdfOutputFile::PdfOutputFile(std::filesystem::path path) : path_(std::move(path)) {
    int fd =
        ::open(base::PathText::Of(path_).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) ThrowErrno(errno, "cannot create " + path_.string());
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        int error = errno;
        ::close(fd);
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        ThrowErrno(error, "cannot open " + path_.string());
    }
}

PdfOutputFile PdfOutputFile::CreateBeside(const std::filesystem::path& target) {
    // Hidden and distinct from any page or edition name.
    std::string name(".");
    name += target.filename().string();
    name += '.';
    name += NewGuidHex().substr(0, 12);
    name += ".tmp";
    return PdfOutputFile(target.parent_path() / name);
}

PdfOutputFile::PdfOutputFile(PdfOutputFile&& other) noexcept
    : path_(std::move(other.path_)),
      file_(std::exchange(other.file_, nullptr)),
      keep_(std::exchange(other.keep_, true)) {}

PdfOutputFile::~PdfOutputFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!keep_) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
}

void PdfOutputFile::Commit() {
    FILE* file = std::exchange(file_, nullptr);
    if (file == nullptr) ThrowErrno(EBADF, "output already closed");
    int error = 0;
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
    path_ = target;
}

}  // namespace qv::platform
