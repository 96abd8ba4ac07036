/*
 * Appends bytes to a file created beside the edition on the first non-empty write, counts them in
 * size_, and hands out ranges of it as FileData. Flush must come before those bytes are read
 * through another handle.
 */
#include "platform/pdf/ScratchFile.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "base/PathText.h"

namespace qv::platform {

void ScratchFile::Write(const void* data, std::size_t size) {
    // An empty write creates no file, so a scratch file that is never given bytes never exists.
    if (size == 0) return;
    if (!file_) file_.emplace(PdfOutputFile::CreateBeside(edition_));
    if (std::fwrite(data, 1, size, file_->Stream()) != size)
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                                "cannot write " + base::PathText::Of(file_->Path()));
    size_ += size;
}

void ScratchFile::Flush() {
    if (file_ && std::fflush(file_->Stream()) != 0)
        throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(),
                                "cannot write " + base::PathText::Of(file_->Path()));
}

FileData ScratchFile::Since(std::uint64_t from) const {
    FileData data;
    if (file_) data.file = file_->Path();
    // For example, with size 100 and from 40 there is one range of 60 bytes; from 100 or more
    // gives the path with no ranges.
    if (size_ > from) data.ranges.push_back({from, size_ - from});
    return data;
}

}  // namespace qv::platform
