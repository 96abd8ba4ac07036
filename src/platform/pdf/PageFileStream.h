#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include "platform/pdf/PageFileReader.h"

namespace qv::platform {

// A page file read front to back (and skipped forward) through the merge's
// PageFileReader, for the image decoders' read callbacks.
class PageFileStream {
  public:
    PageFileStream(std::filesystem::path path, std::uint64_t size,
                   std::shared_ptr<PageFileReader> reader)
        : path_(std::move(path)), size_(size), reader_(std::move(reader)) {}

    // Up to length bytes; fewer only at the file's end.
    std::size_t Read(void* out, std::size_t length) {
        auto got = reader_->Read(path_, position_, static_cast<char*>(out), length);
        position_ += got;
        return got;
    }
    // Up to length bytes at offset, leaving the position alone.
    std::size_t ReadAt(std::uint64_t offset, void* out, std::size_t length) {
        return reader_->Read(path_, offset, static_cast<char*>(out), length);
    }
    void Seek(std::uint64_t position) noexcept { position_ = position; }
    std::uint64_t Position() const noexcept { return position_; }
    std::uint64_t Size() const noexcept { return size_; }
    bool AtEnd() const noexcept { return position_ >= size_; }
    const std::filesystem::path& Path() const noexcept { return path_; }
    const std::shared_ptr<PageFileReader>& Reader() const noexcept { return reader_; }

  private:
    std::filesystem::path path_;
    std::uint64_t size_;
    std::shared_ptr<PageFileReader> reader_;
    std::uint64_t position_ = 0;
};

}  // namespace qv::platform
