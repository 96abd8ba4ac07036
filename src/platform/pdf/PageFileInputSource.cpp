/*
 * Implements qpdf's InputSource over a file of fixed size, keeping only a position. read, seek and
 * the line-end search each ask the shared PageFileReader for the bytes at that position.
 */
#include "platform/pdf/PageFileInputSource.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "base/PathText.h"

namespace qv::platform {

PageFileInputSource::PageFileInputSource(std::filesystem::path path,
                                         std::shared_ptr<PageFileReader> reader)
    : path_(std::move(path)), name_(base::PathText::Of(path_)), reader_(std::move(reader)) {
    // The size is taken once, here; seeks from the end and every end-of-file check use it.
    size_ = static_cast<qpdf_offset_t>(std::filesystem::file_size(path_));
}

// Returns the offset of the next CR or LF and leaves the position after the run of line ends that
// follows. For "ab\r\n\ncd" read from 0, it returns 2 and leaves the position at 5. With no line
// end, it returns the size and moves there.
qpdf_offset_t PageFileInputSource::findAndSkipNextEOL() {
    char chunk[256];  // line ends come every few dozen bytes
    for (;;) {
        if (position_ >= size_) {
            position_ = size_;
            return size_;
        }
        auto got = reader_->Read(path_, static_cast<std::uint64_t>(position_), chunk, sizeof chunk);
        if (got == 0) {
            position_ = size_;
            return size_;
        }
        std::size_t i = 0;
        while (i < got && chunk[i] != '\r' && chunk[i] != '\n') ++i;
        if (i == got) {
            position_ += static_cast<qpdf_offset_t>(got);
            continue;
        }
        const qpdf_offset_t eol = position_ + static_cast<qpdf_offset_t>(i);
        position_ = eol;
        // Skip the whole run of line ends, which may cross chunks.
        for (;;) {
            while (i < got && (chunk[i] == '\r' || chunk[i] == '\n')) {
                ++i;
                ++position_;
            }
            // The run stops at a byte that is not a line end, or at the file's end. A run reaching
            // a chunk's edge reads the next chunk to see whether it goes on.
            if (i < got || position_ >= size_) return eol;
            got = reader_->Read(path_, static_cast<std::uint64_t>(position_), chunk, sizeof chunk);
            if (got == 0) return eol;
            i = 0;
        }
    }
}

void PageFileInputSource::seek(qpdf_offset_t offset, int whence) {
    qpdf_offset_t to = offset;
    if (whence == SEEK_END)
        to = size_ + offset;
    else if (whence == SEEK_CUR)
        to = position_ + offset;
    // Seeking past the end is allowed; a read there returns 0.
    if (to < 0) throw std::runtime_error(name_ + ": seek before the beginning of the file");
    position_ = to;
}

size_t PageFileInputSource::read(char* buffer, size_t length) {
    // Set even when nothing is read, as the offset the last read began at.
    last_offset = position_;
    if (position_ >= size_ || length == 0) return 0;
    auto got = reader_->Read(path_, static_cast<std::uint64_t>(position_), buffer, length);
    position_ += static_cast<qpdf_offset_t>(got);
    return got;
}

void PageFileInputSource::unreadCh(char) {
    // Steps back without comparing ch, since the position alone decides what the next read
    // returns.
    if (position_ > 0) --position_;
}

}  // namespace qv::platform
