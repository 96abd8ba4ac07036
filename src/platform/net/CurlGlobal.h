#pragma once

namespace qv::platform {

// libcurl's process-wide set-up, done once before the first handle.
class CurlGlobal {
  public:
    static void EnsureInitialized();  // throws std::runtime_error when it fails
};

}  // namespace qv::platform
