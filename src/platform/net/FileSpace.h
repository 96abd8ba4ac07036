#pragma once

#include <cstdint>

namespace qv::platform {

// Room on disk set aside for a file before it is written.
class FileSpace {
  public:
    // Asks the file system to allocate bytes from the start of the open file
    // fd without changing its size: writes then fill blocks that exist, which
    // ext4 does about twice as fast as allocating while it writes. Only a
    // hint; when it fails, the writes allocate as they go.
    static void Reserve(int fd, std::uint64_t bytes) noexcept;
};

}  // namespace qv::platform
