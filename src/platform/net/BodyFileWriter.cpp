/*
 * Buffers a response body and writes it to a file. Write copies into a fixed buffer of bufferSize
 * bytes and flushes whenever it fills, and Close flushes the rest and closes the file. Every
 * failure throws through Fail, which names the action, the path and the system's text for errno.
 */
#include "platform/net/BodyFileWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "platform/net/FileSpace.h"

namespace qv::platform {

BodyFileWriter::BodyFileWriter(std::string path, std::size_t bufferSize)
    : path_(std::move(path)), capacity_(bufferSize) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Fail throws out of the constructor, so no object exists and the destructor does not run.
    if (fd_ < 0) Fail("open", errno);
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);  // filled before it is written
}

BodyFileWriter::~BodyFileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void BodyFileWriter::Reserve(std::uint64_t bytes) noexcept {
    FileSpace::Reserve(fd_, bytes);
}

void BodyFileWriter::Write(const char* data, std::size_t size) {
    while (size > 0) {
        // Example: with capacity 4 and used 3, writing 6 bytes takes 1 and flushes, then takes 4
        // and flushes, then takes 1, leaving used at 1.
        std::size_t take = std::min(size, capacity_ - used_);
        std::memcpy(buffer_.get() + used_, data, take);
        used_ += take;
        data += take;
        size -= take;
        if (used_ == capacity_) Flush();
    }
}

void BodyFileWriter::Close() {
    Flush();
    // fd_ is cleared before close, so the destructor never closes the descriptor a second time,
    // even when close fails and Fail throws.
    int fd = fd_;
    fd_ = -1;
    // close reports late write errors on some file systems (NFS, quotas).
    if (::close(fd) != 0) Fail("close", errno);
}

void BodyFileWriter::Flush() {
    std::size_t done = 0;
    while (done < used_) {
        ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Fail never returns, so a negative n is never added to done.
            Fail("write", errno);
        }
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
}

void BodyFileWriter::Fail(const char* action, int error) const {
    throw std::runtime_error("Could not " + std::string(action) + " '" + path_ +
                             "': " + std::generic_category().message(error));
}

}  // namespace qv::platform
