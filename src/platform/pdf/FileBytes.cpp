/*
 * Reads a regular file whole into a qpdf Buffer, checking its size from fstat before allocating
 * anything.
 */
#include "platform/pdf/FileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/UniqueFd.h"

namespace qv::platform {

std::shared_ptr<Buffer> ReadFileBytes(const std::string& path, std::uint64_t maxBytes) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Directories, pipes and devices are refused, since only a regular file's st_size gives its
    // length.
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > maxBytes) return nullptr;
    auto bytes = std::make_shared<Buffer>(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes->getSize()) {
        auto n = ::read(fd.Get(), bytes->getBuffer() + done, bytes->getSize() - done);
        // An interrupted read is retried and does not count as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return nullptr;  // an error, or the file shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    return bytes;
}

}  // namespace qv::platform
