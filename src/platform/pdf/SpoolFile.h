#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/pdf/ScratchFile.h"

namespace qv::platform {

// Decoded rows of one page image that arrive in another order than the
// encoder takes them (an interlaced image's passes): written to a hidden
// file beside the edition, as encoded images are, and read back in pieces,
// so that an image of any size costs a few rows of memory. The file is
// removed when this object goes.
class SpoolFile {
  public:
    explicit SpoolFile(std::filesystem::path edition) : file_(std::move(edition)) {}

    std::uint64_t Size() const noexcept { return file_.Size(); }
    // Appends; throws std::system_error when the file cannot be created or
    // written (a full disk).
    void Write(const void* data, std::size_t size);
    // Exactly length bytes from offset, all of them written before; throws
    // std::system_error when they cannot be read back.
    void ReadAt(std::uint64_t offset, void* out, std::size_t length);

  private:
    ScratchFile file_;
    std::ifstream reader_;
    std::uint64_t readable_ = 0;  // what the reader may see
};

}  // namespace qv::platform
