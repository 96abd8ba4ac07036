#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/pdf/PdfImage.h"
#include "platform/pdf/PdfOutputFile.h"

namespace qv::platform {

// Encoded page images waiting for the edition to be written, appended to a
// hidden file beside the edition (named as the edition's temporary output
// is, so that what a killed run left is removed by the next merge of that
// edition). Created on the first write, removed when this object goes.
class ScratchFile {
  public:
    explicit ScratchFile(std::filesystem::path edition) : edition_(std::move(edition)) {}

    // The edition the file is named after.
    const std::filesystem::path& Edition() const noexcept { return edition_; }
    // Where the next byte goes.
    std::uint64_t Size() const noexcept { return size_; }
    // Throws std::system_error when the file cannot be created or written.
    void Write(const void* data, std::size_t size);
    // Makes what was written readable through other handles.
    void Flush();
    // The range [from, Size()) of this file.
    FileData Since(std::uint64_t from) const;

  private:
    std::filesystem::path edition_;
    std::optional<PdfOutputFile> file_;
    std::uint64_t size_ = 0;
};

}  // namespace qv::platform
