#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>

#include "platform/security/SecureBuffer.h"

namespace qv::platform {

// Whole-file input and output for secret bytes: the data goes straight between
// the file and the caller's buffers, with no stream buffer keeping a copy.
// File-system failures are std::filesystem::filesystem_error.
class SecureFile {
  public:
    static SecureBuffer ReadAll(const std::filesystem::path& path);

    // Creates the file or truncates it, then writes the parts in order.
    static void WriteAll(const std::filesystem::path& path,
                         std::initializer_list<std::span<const std::uint8_t>> parts);
};

}  // namespace qv::platform
