/*
 * Reads a whole file into a SecureBuffer and writes a file from several byte spans with POSIX
 * calls, retrying reads and writes cut short by signals. ReadAll sizes its buffer from fstat,
 * reads through ReadSome and doubles the buffer while a read comes back full. WriteAll creates or
 * truncates the file and writes each part in order, in full. Failures throw
 * std::filesystem::filesystem_error carrying errno and the path.
 */
#include "platform/security/SecureFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "base/UniqueFd.h"

namespace qv::platform {

namespace {

using base::UniqueFd;

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int err) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(err, std::generic_category()));
}

int OpenFile(const std::filesystem::path& path, int flags, const char* what) {
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor out of child processes; 0666 is the mode for a new file,
        // before the umask applies.
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) Fail(what, path, errno);
    return fd;
}

// Reads up to out.size() bytes; fewer only at the end of the file.
std::size_t ReadSome(int fd, std::span<std::uint8_t> out, const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < out.size()) {
        // A short read is not the end: the loop asks again for the rest until read returns 0.
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot read file", path, errno);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

SecureBuffer SecureFile::ReadAll(const std::filesystem::path& path) {
    UniqueFd fd(OpenFile(path, O_RDONLY, "cannot open file"));
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) Fail("cannot read file", path, errno);
    // Opening a directory read-only succeeds, so it is refused here with EISDIR instead of failing
    // later in read.
    if (S_ISDIR(st.st_mode)) Fail("cannot read file", path, EISDIR);

    // The size is a hint: a file that grows or shrinks meanwhile is read to its end.
    std::size_t capacity = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
    // One byte beyond the stated size, so a read that fills the buffer means there may be more.
    // Example: a 100-byte file gets 101 bytes, reads 100 and stops; if it grew to 150, it reads
    // 101, doubles to 202, then reads 49 more.
    SecureBuffer buffer(capacity + 1);
    std::size_t length = ReadSome(fd.Get(), buffer.Span(), path);
    while (length == buffer.size()) {
        SecureBuffer larger(buffer.size() * 2);
        std::copy_n(buffer.data(), length, larger.data());
        buffer = std::move(larger);
        length += ReadSome(fd.Get(), buffer.Span().subspan(length), path);
    }
    // The result holds exactly length bytes, so the spare capacity does not go out with it.
    SecureBuffer exact(buffer.Span().first(length));
    return exact;
}

void SecureFile::WriteAll(const std::filesystem::path& path,
                          std::initializer_list<std::span<const std::uint8_t>> parts) {
    UniqueFd fd(OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, "cannot create file"));
    for (auto part : parts) {
        while (!part.empty()) {
            ssize_t n = ::write(fd.Get(), part.data(), part.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                Fail("cannot write file", path, errno);
            }
            part = part.subspan(static_cast<std::size_t>(n));
        }
    }
    // An error from close can report an earlier write that failed, so it is thrown; EINTR is taken
    // as closed.
    if (fd.Close() != 0 && errno != EINTR) Fail("cannot write file", path, errno);
}

}  // namespace qv::platform
