#include "platform/pdf/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv::platform {
namespace {

// Owns a file descriptor.
class Fd {
  public:
    explicit Fd(int fd) noexcept : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const noexcept { return fd_; }

  private:
    int fd_;
};

}  // namespace

std::shared_ptr<Buffer> ReadFileBytes(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    auto bytes = std::make_shared<Buffer>(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes->getSize()) {
        auto n = ::read(fd.get(), bytes->getBuffer() + done, bytes->getSize() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;  // an error, or the file shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

}  // namespace qv::platform
