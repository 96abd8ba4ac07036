/*
 * Appends through a ScratchFile and reads back through a separate ifstream on the same path. It
 * flushes the writer only when a read reaches past what the reader has been allowed to see.
 */
#include "platform/pdf/SpoolFile.h"

#include <cerrno>
#include <system_error>

#include "base/PathText.h"

namespace qv::platform {

void SpoolFile::Write(const void* data, std::size_t size) {
    file_.Write(data, size);
}

void SpoolFile::ReadAt(std::uint64_t offset, void* out, std::size_t length) {
    if (length == 0) return;
    const auto path = file_.Since(0).file;
    auto fail = [&] {
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                                "cannot read " + base::PathText::Of(path));
    };
    // Offset is checked first, so Size() - offset cannot wrap.
    if (offset > Size() || length > Size() - offset) fail();
    // For example, with readable_ at 100, a read of 20 bytes at 90 flushes, while a later read
    // inside the first 100 bytes does not.
    if (offset + length > readable_) {
        file_.Flush();
        readable_ = Size();
    }
    if (!reader_.is_open()) {
        reader_.open(path, std::ios::binary);
        if (!reader_) fail();
    }
    reader_.clear();
    if (!reader_.seekg(static_cast<std::streamoff>(offset)) ||
        !reader_.read(static_cast<char*>(out), static_cast<std::streamsize>(length)))
        fail();
}

}  // namespace qv::platform
