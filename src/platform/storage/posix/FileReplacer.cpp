/*
 * Replaces a file's content in one step on POSIX. WriteOver makes an empty temporary beside the
 * target and lets the caller fill it. It then reopens the temporary to fsync it, renames it over
 * the target and fsyncs the folder. A TemporaryFileGuard deletes the temporary if any step before
 * the rename throws. CopyOver opens the source first and hands WriteOver a callback that streams
 * it in 64 KiB blocks. Errors throw std::system_error with errno.
 */
#include "platform/storage/FileReplacer.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "base/UniqueFd.h"
#include "platform/storage/TemporaryFileGuard.h"

namespace qv::platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Throw(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// A new, empty file beside target with a name no one else uses.
fs::path CreateTemporary(const fs::path& target) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device random;
    for (int tries = 0;; ++tries) {
        std::string name = "." + target.filename().string() + ".";
        // Eight hex digits come from the low 32 bits of one random value; for a target "data.bin"
        // the name is ".data.bin." plus the digits plus ".tmp".
        for (unsigned value = random(), i = 0; i < 8; ++i, value >>= 4) name += kHex[value & 15];
        name += ".tmp";
        fs::path path = target.parent_path() / name;
        // O_EXCL makes creation fail when the name exists, so the file is a new one. The
        // descriptor closes on return and the empty file stays.
        base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd) return path;
        // Only a name clash is retried, with 17 attempts in all; any other error throws at once.
        if (errno != EEXIST || tries == 16) Throw(errno, "cannot create " + path.string());
    }
}

void WriteAll(int fd, const char* data, std::size_t size, const fs::path& path) {
    while (size > 0) {
        // Partial writes move data and size forward; EINTR retries the same write.
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            Throw(errno, "cannot write " + path.string());
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

}  // namespace

void FileReplacer::WriteOver(const fs::path& target,
                             const std::function<void(const fs::path&)>& write) {
    const fs::path temporary = CreateTemporary(target);
    // The guard keeps a reference to temporary, which lives until this function ends.
    TemporaryFileGuard guard(temporary);
    write(temporary);

    // The data must be on the disk before the name points at it.
    base::UniqueFd written(::open(temporary.c_str(), O_WRONLY | O_CLOEXEC));
    if (!written) Throw(errno, "cannot write " + temporary.string());
    if (::fsync(written.Get()) != 0) Throw(errno, "cannot write " + temporary.string());
    if (written.Close() != 0) Throw(errno, "cannot write " + temporary.string());

    // Until this rename the target is untouched; any throw up to here leaves the guard to remove
    // the temporary.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        Throw(errno, "cannot replace " + target.string());
    }
    guard.Release();

    // Makes the new name itself durable; the file is in place either way.
    fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    base::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Failures here are ignored, because the new content is already in place.
    if (dir) ::fsync(dir.Get());
}

void FileReplacer::CopyOver(const fs::path& source, const fs::path& target) {
    // Opened before any temporary exists, so a missing source throws without creating one.
    base::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) Throw(errno, "cannot open " + source.string());

    WriteOver(target, [&](const fs::path& temporary) {
        // O_TRUNC empties the file even if it already holds content.
        base::UniqueFd out(::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!out) Throw(errno, "cannot write " + temporary.string());
        std::array<char, 65536> buffer;
        for (;;) {
            // Reads continue from the source's current position until read returns 0.
            ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                Throw(errno, "cannot read " + source.string());
            }
            if (got == 0) break;
            WriteAll(out.Get(), buffer.data(), static_cast<std::size_t>(got), temporary);
        }
        // Close errors are thrown so that WriteOver does not fsync and rename a file whose last
        // write failed.
        if (out.Close() != 0) Throw(errno, "cannot write " + temporary.string());
    });
}

}  // namespace qv::platform
