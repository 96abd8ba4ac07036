#include "platform/net/BodyFileWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace qv::platform {

BodyFileWriter::BodyFileWriter(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail("open", errno);
}

BodyFileWriter::~BodyFileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void BodyFileWriter::Write(const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("write", errno);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void BodyFileWriter::Close() {
    int fd = fd_;
    fd_ = -1;
    // close reports late write errors on some file systems (NFS, quotas).
    if (::close(fd) != 0) Fail("close", errno);
}

void BodyFileWriter::Fail(const char* action, int error) const {
    throw std::runtime_error("Could not " + std::string(action) + " '" + path_ +
                             "': " + std::generic_category().message(error));
}

}  // namespace qv::platform
