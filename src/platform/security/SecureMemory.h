#pragma once

#include <cstddef>

namespace qv::platform {

// Clearing of secrets in memory that the optimiser may not remove.
class SecureMemory {
  public:
    static void Clear(void* data, std::size_t size) noexcept;
};

}  // namespace qv::platform
